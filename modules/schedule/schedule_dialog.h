// The window of the service schedule: every job of every vehicle (or of one) and the registry's document
// dates, sorted by when they fall due and coloured by state, with each vehicle's kilometres per day; the
// jobs are added, edited, deleted, made from templates and marked done through the maintenance log.
#pragma once

#include "app/base_dialog.h"
#include "modules/schedule/schedule_list.h"
#include "store/record.h"

#include <functional>
#include <optional>

class DatabaseManager;
class MainWindow;
class QCheckBox;
class QComboBox;
class QLabel;
class QTableWidget;

namespace schedule {

// The report data record of the printed list: the rows in their order, coloured by state, landscape.
Record print_data(const QList<Row>& rows);

class ScheduleDialog : public BaseDialog
{
    Q_OBJECT
public:
    // main_window opens the maintenance dialog for "Отметить выполненным"; without one that button is off.
    ScheduleDialog(const DatabaseManager& db, MainWindow* main_window, QWidget* parent = nullptr);

    // The list as the table shows it (after the vehicle filter and the documents switch).
    const QList<Row>& shown_rows() const { return shown_; }

    void refresh();
    void add_item();
    void edit_item();
    void delete_item();
    void apply_template();
    void mark_done();
    void export_list();
    void print_list();

private:
    void guarded(const std::function<void()>& action);
    // The job of the current row; without one (or on a document's row) a warning, and none.
    std::optional<Row> picked_job(const QString& pick_text);
    void fill_table();
    // Makes the row of that job current again after a reload (the rows move as their dates change).
    void select_job(qint64 item_id);

    const DatabaseManager& db_;
    MainWindow* main_window_;
    ScheduleList list_;
    QList<Row> shown_;
    QComboBox* vehicle_filter_ = nullptr;
    QCheckBox* show_documents_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* summary_ = nullptr;
};

} // namespace schedule
