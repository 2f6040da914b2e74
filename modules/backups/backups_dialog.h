// The window "Резервные копии": every copy in the backups folder with its date, kind, size and check
// state, newest first, and the buttons to make a copy now, check the copies, restore one and open the folder.
#pragma once

#include "app/base_dialog.h"
#include "modules/backups/backup_files.h"
#include "modules/backups/backups_context.h"

class QLabel;
class QTableWidget;

namespace backups {

class BackupsDialog : public BaseDialog
{
public:
    BackupsDialog(BackupsContext& context, QWidget* parent = nullptr);

    // Reads the folder again and fills the table.
    void reload();
    // The buttons' actions.
    void create_copy();
    void check_copies();
    void restore_selected();
    void open_folder();

private:
    QString folder() const;
    // When the day's automatic copy is being made: says so, holds the buttons back until it is done and
    // lists the copies again. Returns whether it waited.
    bool wait_for_automatic_copy();
    void set_check_cell(int row, const std::optional<CheckResult>& check);

    BackupsContext& context_;
    QList<CopyFile> copies_;
    QLabel* status_ = nullptr;
    QTableWidget* table_ = nullptr;
};

} // namespace backups
