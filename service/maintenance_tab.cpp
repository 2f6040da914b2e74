// The maintenance tab of the main window: filters by work type and vehicle, the log table, and its actions.
#include "app/formatters.h"
#include "app/main_window.h"
#include "app/record_tab.h"
#include "app/ui_seams.h"
#include "service/maintenance_dialog.h"
#include "store/database_manager.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

// Builds the maintenance page, fills its table from the store and runs the record actions. Setup
// creates the filters, search field and table that refresh_maintenance reads and writes, so it has
// to run before the other methods. Every refresh queries the store again with the current filter
// choices and search text. Adding, editing and deleting from the buttons go through a
// record_tab::Actions value, while a prefilled add drives the dialog itself and then repeats the
// same refreshes.
void MainWindow::setup_maintenance_tab()
{
    // The page is a child of tab_widget from the start, so it has an owner even if a store read
    // below throws before addTab is reached.
    auto* page = new QWidget(tab_widget);
    auto* layout = new QVBoxLayout(page);

    auto* filters = new QGroupBox(QStringLiteral("Фильтры"), page);
    auto* filter_row = new QHBoxLayout(filters);
    filter_row->addWidget(new QLabel(QStringLiteral("Тип работ:"), filters));
    // Unlike the vehicle filter it gets no "Все" entry here. Whatever get_maintenance_work_types
    // lists first becomes index 0, the entry that clearing the filters selects.
    maintenance_work_type_filter = new QComboBox(filters);
    maintenance_work_type_filter->setObjectName(QStringLiteral("maintenance_work_type_filter"));
    filter_row->addWidget(maintenance_work_type_filter);
    filter_row->addWidget(new QLabel(QStringLiteral("ТС:"), filters));
    maintenance_vehicle_filter = new QComboBox(filters);
    maintenance_vehicle_filter->setObjectName(QStringLiteral("maintenance_vehicle_filter"));
    maintenance_vehicle_filter->addItem(QStringLiteral("Все"));
    filter_row->addWidget(maintenance_vehicle_filter);
    // Neither combo box has a signal connected here: a new choice takes effect at the next
    // refresh, which this button requests.
    connect_guarded(record_tab::add_button(filter_row, QStringLiteral("Применить")), &QPushButton::clicked,
                    &MainWindow::refresh_maintenance);
    connect_guarded(record_tab::add_button(filter_row, QStringLiteral("Очистить")), &QPushButton::clicked,
                    &MainWindow::clear_maintenance_filters);
    filter_row->addStretch();
    layout->addWidget(filters);

    // Made without a parent; addLayout below hands the row to the page's layout, which then owns
    // it.
    auto* buttons = new QHBoxLayout();
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("➕ Добавить ТО")), &QPushButton::clicked,
                    &MainWindow::add_maintenance);
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("✏️ Редактировать")),
                    &QPushButton::clicked, &MainWindow::edit_maintenance);
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("🗑️ Удалить")), &QPushButton::clicked,
                    &MainWindow::delete_maintenance);
    // The same slot as "Применить": it queries again under the current filters and search, and
    // does not refill the two pickers.
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("🔄 Обновить")), &QPushButton::clicked,
                    &MainWindow::refresh_maintenance);
    buttons->addStretch();
    maintenance_search = record_tab::add_search_field(buttons, QStringLiteral("maintenance_search"), this,
                                                      &MainWindow::refresh_maintenance);
    layout->addLayout(buttons);

    maintenance_table = record_tab::make_table({QStringLiteral("ID"), QStringLiteral("Дата"), QStringLiteral("ТС"),
                                                QStringLiteral("Пробег"), QStringLiteral("Вид работ"),
                                                QStringLiteral("Исполнитель"), QStringLiteral("Стоимость работ"),
                                                QStringLiteral("Стоимость запчастей"), QStringLiteral("Примечания")},
                                               QStringLiteral("maintenance_table"), page);
    layout->addWidget(maintenance_table);
    record_tab::edit_on_double_click(this, maintenance_table, &MainWindow::edit_maintenance);

    // The work types are read once: a new one reaches the filter at the next start of the program.
    maintenance_work_type_filter->addItems(db->get_maintenance_work_types());
    record_tab::fill_vehicle_filter(maintenance_vehicle_filter, db->get_all_vehicles(), QStringLiteral("Все"));
    // Stays after the widgets are made and the filters filled, because the refresh reads both
    // filters and the search field and writes to the table.
    refresh_maintenance();

    tab_widget->addTab(page, QStringLiteral("🔧 Техобслуживание"));
}

void MainWindow::refresh_maintenance()
{
    // The vehicle is passed as the data of the chosen entry, the work type as its visible text.
    // Changing a work type's wording in the combo box would therefore change the query.
    const QList<Record> records = db->get_maintenance(record_tab::current_data(maintenance_vehicle_filter),
                                                      maintenance_work_type_filter->currentText(), 100,
                                                      record_tab::search_text(maintenance_search));
    // Takes the row count before the first cell is written and is closed by finish() after the
    // last, so cell writes belong between the two.
    record_tab::Fill fill(maintenance_table, records.size());
    for (int row = 0; row < records.size(); ++row) {
        const Record& r = records.at(row);
        // The column numbers follow the header list in setup_maintenance_tab; moving a column
        // means changing both places.
        record_tab::set_cell(maintenance_table, row, 0, r.text(QStringLiteral("id")));
        record_tab::set_cell(maintenance_table, row, 1, r.text(QStringLiteral("date")));
        record_tab::set_cell(maintenance_table, row, 2, r.text(QStringLiteral("license_plate")));
        record_tab::set_cell(maintenance_table, row, 3, format_mileage(r.value(QStringLiteral("mileage"))));
        record_tab::set_cell(maintenance_table, row, 4, r.text(QStringLiteral("work_type")));
        record_tab::set_cell(maintenance_table, row, 5, r.text(QStringLiteral("executor")));
        record_tab::set_cell(maintenance_table, row, 6, format_currency(r.value(QStringLiteral("work_cost"))));
        record_tab::set_cell(maintenance_table, row, 7, format_currency(r.value(QStringLiteral("parts_cost"))));
        record_tab::set_cell(maintenance_table, row, 8, r.text(QStringLiteral("notes")));
    }
    fill.finish();
}

void MainWindow::clear_maintenance_filters()
{
    // All three inputs are reset before the explicit refresh, so that query carries none of the
    // old choices.
    record_tab::clear_search(maintenance_search);
    maintenance_work_type_filter->setCurrentIndex(0);
    maintenance_vehicle_filter->setCurrentIndex(0);
    refresh_maintenance();
}

namespace {
record_tab::Actions maintenance_actions(MainWindow* window, QTableWidget* table)
{
    DatabaseManager* db = window->db;
    // The fields are filled by position, and so are the five messages: nothing chosen for editing,
    // nothing chosen for deletion, added, updated, deleted. The lambdas hold plain pointers to the
    // window and its database; the callers build this value for one action and drop it afterwards.
    return {window,
            table,
            record_tab::dialog_of<MaintenanceDialog>(db, window),
            // The recent operations of the overview list maintenance too.
            [window] {
                window->refresh_maintenance();
                window->update_overview_stats();
            },
            [db](qint64 id) { db->delete_maintenance(id); },
            [] { return QStringLiteral("Вы уверены, что хотите удалить запись о техобслуживании?"); },
            {QStringLiteral("Выберите ТО для редактирования"), QStringLiteral("Выберите ТО для удаления"),
             QStringLiteral("ТО добавлено"), QStringLiteral("ТО обновлено"), QStringLiteral("ТО удалено")}};
}
} // namespace

void MainWindow::add_maintenance()
{
    maintenance_actions(this, maintenance_table).add();
}

bool MainWindow::add_maintenance_prefilled(const Record& fields)
{
    // Without an id the dialog opens for a new record. It saves in its own accept(), so nothing is
    // written to the store here.
    MaintenanceDialog dialog(db, this);
    dialog.prefill(fields);
    if (ui::exec_dialog(dialog) != QDialog::Accepted)
        return false;
    // Repeats what the refresh callback of maintenance_actions does, as this path does not use it.
    // A cancelled dialog has already returned false with the table untouched.
    refresh_maintenance();
    update_overview_stats();
    show_status(QStringLiteral("ТО добавлено"));
    return true;
}

void MainWindow::edit_maintenance()
{
    maintenance_actions(this, maintenance_table).edit();
}

void MainWindow::delete_maintenance()
{
    maintenance_actions(this, maintenance_table).remove();
}
