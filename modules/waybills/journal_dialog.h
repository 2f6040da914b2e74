// The waybill journal: the period's waybills with their filters, issuing, closing, editing, deleting and
// printing, and the way to the norms, the module's settings and the fuel report.
#pragma once

#include "app/base_dialog.h"
#include "modules/waybills/waybill_dialog.h"

#include <functional>
#include <optional>

class DatabaseManager;
class MainWindow;
class QComboBox;
class QDateEdit;
class QLabel;
class QTableWidget;

namespace waybills {

class JournalDialog : public BaseDialog
{
    Q_OBJECT
public:
    // main_window, when given, reloads its tabs and overview after a change of a vehicle's mileage.
    JournalDialog(const DatabaseManager& db, MainWindow* main_window, QWidget* parent = nullptr);

    void refresh();
    void clear_filters();
    void issue();
    void close_selected();
    void edit_selected();
    void delete_selected();
    void print_selected();
    void open_norms();
    void open_settings();
    void open_fuel_report();

    QTableWidget* table() const { return table_; }

private:
    void guarded(const std::function<void()>& action);
    std::optional<qint64> selected(const QString& pick_text) const;
    void after_mileage_change();
    // Opens the waybill dialog on a stored waybill; on OK reloads the journal (and the main window when the
    // mileage rose) and shows done in the status line.
    void run_waybill_dialog(WaybillDialog::Mode mode, qint64 id, const QString& done);

    const DatabaseManager& db_;
    MainWindow* main_window_;
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;
    QComboBox* vehicle_ = nullptr;
    QComboBox* driver_ = nullptr;
    QComboBox* status_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* summary_ = nullptr;
};

} // namespace waybills
