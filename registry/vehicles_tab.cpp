// The "🚚 ТС" tab: the vehicle list and its add, edit and delete actions.
#include "app/formatters.h"
#include "app/main_window.h"
#include "app/record_tab.h"
#include "registry/vehicle_dialog.h"
#include "store/database_manager.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

// Builds the vehicle page, fills its table from the database and routes the user's actions to
// shared record-tab code. A click or a double-click reaches a MainWindow slot, which builds a set
// of actions through vehicle_actions and runs one of them. Those actions bring together the
// dialog, the delete call, the messages and a callback that refreshes the views showing vehicles.
// The search field and table are window members shared by these methods, so setup has to run
// before the others.
void MainWindow::setup_vehicles_tab()
{
    auto* page = new QWidget(tab_widget);
    auto* layout = new QVBoxLayout(page);
    auto* buttons = new QHBoxLayout;
    connect_guarded(
        record_tab::add_button(buttons, QStringLiteral("➕ Добавить ТС"), QStringLiteral("Горячая клавиша: Ctrl+N")),
        &QPushButton::clicked, &MainWindow::add_vehicle);
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("✏️ Редактировать")),
                    &QPushButton::clicked, &MainWindow::edit_vehicle);
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("🗑️ Удалить")), &QPushButton::clicked,
                    &MainWindow::delete_vehicle);
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("🔄 Обновить")), &QPushButton::clicked,
                    &MainWindow::refresh_vehicles);
    buttons->addStretch();
    vehicle_search
        = record_tab::add_search_field(buttons, QStringLiteral("vehicle_search"), this, &MainWindow::refresh_vehicles);
    // The button row was created without a parent; adding it here hands its ownership to the
    // page's layout.
    layout->addLayout(buttons);

    // These 13 headers pair by position with the cells built in refresh_vehicles, so a column
    // added or moved here must change there too. The delete question also reads column 1, the
    // plate, by number.
    vehicles_table = record_tab::make_table({"ID", "Госномер", "VIN", "Марка", "Модель", "Год", "Категория", "Водитель",
                                             "Пробег", "ОСАГО до", "Техосмотр до", "Платон до", "Калибровка"},
                                            QStringLiteral("vehicles_table"), page);
    layout->addWidget(vehicles_table);
    record_tab::edit_on_double_click(this, vehicles_table, &MainWindow::edit_vehicle);
    tab_widget->addTab(page, QStringLiteral("🚚 ТС"));
    // The first fill comes last because it reads vehicle_search and writes into vehicles_table,
    // which must both be set by then.
    refresh_vehicles();
}

void MainWindow::refresh_vehicles()
{
    const QList<Record> vehicles = db->get_all_vehicles(record_tab::search_text(vehicle_search));
    record_tab::Fill fill(vehicles_table, vehicles.size());
    for (int row = 0; row < vehicles.size(); ++row) {
        const Record& v = vehicles.at(row);
        // A null year becomes an empty cell, so an unknown year is not shown as a number.
        const QString year
            = v.is_null(QStringLiteral("year")) ? QString() : QString::number(v.integer(QStringLiteral("year")));
        const QStringList cells {QString::number(v.integer(QStringLiteral("id"))),
                                 v.text(QStringLiteral("license_plate")),
                                 v.text(QStringLiteral("vin")),
                                 v.text(QStringLiteral("brand")),
                                 v.text(QStringLiteral("model")),
                                 year,
                                 v.text(QStringLiteral("category")),
                                 v.text(QStringLiteral("driver_name")),
                                 format_mileage(v.value(QStringLiteral("current_mileage"))),
                                 v.text(QStringLiteral("osago_date")),
                                 v.text(QStringLiteral("inspection_date")),
                                 v.text(QStringLiteral("platon_device_date")),
                                 v.text(QStringLiteral("tachograph_date"))};
        for (int column = 0; column < cells.size(); ++column)
            record_tab::set_cell(vehicles_table, row, column, cells.at(column));
    }
    fill.finish();
}

namespace {
// The lambdas capture the window and database pointers by value, so they do not depend on this
// function's locals after it returns.
record_tab::Actions vehicle_actions(MainWindow* window, QTableWidget* table)
{
    DatabaseManager* db = window->db;
    // The values are matched by position. The five closing texts are all strings, so swapping two
    // would still compile but show the wrong message: first the two prompts to select a row, then
    // the added, updated and deleted notices.
    return {window,
            table,
            record_tab::dialog_of<VehicleDialog>(db, window),
            // A vehicle shows in its table, in the assignments, in every vehicle filter and in the overview.
            [window] {
                // The table is read again with the text still in the search field, so the user's
                // filter stays applied after a change.
                window->refresh_vehicles();
                window->refresh_assignments();
                window->refresh_all_comboboxes();
                window->update_overview_stats();
            },
            [db](qint64 id) { db->delete_vehicle(id); },
            record_tab::cell_question(table, 1, QStringLiteral("Вы уверены, что хотите удалить ТС")),
            {QStringLiteral("Выберите ТС для редактирования"), QStringLiteral("Выберите ТС для удаления"),
             QStringLiteral("ТС добавлено"), QStringLiteral("ТС обновлено"), QStringLiteral("ТС удалено")}};
}
} // namespace

void MainWindow::add_vehicle()
{
    vehicle_actions(this, vehicles_table).add();
}

// Reached from both the edit button and a double-click in the table.
void MainWindow::edit_vehicle()
{
    vehicle_actions(this, vehicles_table).edit();
}

void MainWindow::delete_vehicle()
{
    vehicle_actions(this, vehicles_table).remove();
}
