// The "👨 Водители" tab: the driver list and its add, edit and delete actions.
#include "app/formatters.h"
#include "app/main_window.h"
#include "app/record_tab.h"
#include "registry/driver_dialog.h"
#include "store/database_manager.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

// Builds the driver page, loads its table and connects the buttons to add, edit, delete and salary
// actions. The record actions go through a callback bundle that driver_actions makes anew for each
// call, so no action state is kept between clicks. The search field and the table are members that
// refresh_drivers reads, which is why the first refresh is the last step of setup. The callback
// for a changed record also refreshes the combo boxes and the overview.
void MainWindow::setup_drivers_tab()
{
    auto* page = new QWidget(tab_widget);
    auto* layout = new QVBoxLayout(page);
    auto* buttons = new QHBoxLayout;
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("➕ Добавить водителя"),
                                           QStringLiteral("Горячая клавиша: Ctrl+D")),
                    &QPushButton::clicked, &MainWindow::add_driver);
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("✏️ Редактировать")),
                    &QPushButton::clicked, &MainWindow::edit_driver);
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("🗑️ Удалить")), &QPushButton::clicked,
                    &MainWindow::delete_driver);
    // This button is kept in a member and given an object name, so it can be reached after setup;
    // the other buttons are only connected here.
    driver_salary_button = record_tab::add_button(buttons, QStringLiteral("💰 Расчет зарплаты"));
    driver_salary_button->setObjectName(QStringLiteral("driver_salary_button"));
    connect_guarded(driver_salary_button, &QPushButton::clicked, &MainWindow::calculate_driver_salary);
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("🔄 Обновить")), &QPushButton::clicked,
                    &MainWindow::refresh_drivers);
    // Spare width goes between the buttons and the search field, so the field ends up on the
    // right.
    buttons->addStretch();
    driver_search
        = record_tab::add_search_field(buttons, QStringLiteral("driver_search"), this, &MainWindow::refresh_drivers);
    layout->addLayout(buttons);

    // The order of these nine headers has to match the cells built in refresh_drivers. Column 1,
    // the full name, is also the one driver_actions hands to the delete question.
    drivers_table = record_tab::make_table(
        {"ID", "ФИО", "Телефон", "ВУ", "Категория", "Срок ВУ", "Медсправка", "Дата приема", "Примечания"},
        QStringLiteral("drivers_table"), page);
    layout->addWidget(drivers_table);
    record_tab::edit_on_double_click(this, drivers_table, &MainWindow::edit_driver);
    tab_widget->addTab(page, QStringLiteral("👨 Водители"));
    refresh_drivers();
}

// Replaces the table's content with what the database returns for the current search text, so the
// filter survives a reload after an action.
void MainWindow::refresh_drivers()
{
    const QList<Record> drivers = db->get_all_drivers(record_tab::search_text(driver_search));
    record_tab::Fill fill(drivers_table, drivers.size());
    for (int row = 0; row < drivers.size(); ++row) {
        const Record& d = drivers.at(row);
        // The phone is passed to format_phone as the raw stored value, while the dates and other
        // texts are shown just as the record gives them. The id is in column 0.
        const QStringList cells {QString::number(d.integer(QStringLiteral("id"))),
                                 d.text(QStringLiteral("full_name")),
                                 format_phone(d.value(QStringLiteral("phone"))),
                                 d.text(QStringLiteral("driver_license")),
                                 d.text(QStringLiteral("license_category")),
                                 d.text(QStringLiteral("license_expiry_date")),
                                 d.text(QStringLiteral("medical_certificate_expiry")),
                                 d.text(QStringLiteral("employment_date")),
                                 d.text(QStringLiteral("notes"))};
        // The bound comes from the list itself, so the loop needs no change when a column is added
        // to both the headers and the cells.
        for (int column = 0; column < cells.size(); ++column)
            record_tab::set_cell(drivers_table, row, column, cells.at(column));
    }
    // Reached for an empty list too, so a search without matches still completes the fill.
    fill.finish();
}

namespace {
// Ties the driver dialog, the reload, the delete call and the messages to this table. The window
// and table are held as plain pointers and must outlive the bundle.
record_tab::Actions driver_actions(MainWindow* window, QTableWidget* table)
{
    DatabaseManager* db = window->db;
    return {window,
            table,
            record_tab::dialog_of<DriverDialog>(db, window),
            // The overview's upcoming events list the drivers' licence and medical certificate dates.
            [window] {
                // One callback covers all three places that depend on driver data. Leaving one out
                // would let it keep showing a renamed or deleted driver until its next refresh.
                window->refresh_drivers();
                window->refresh_all_comboboxes();
                window->update_overview_stats();
            },
            [db](qint64 id) { db->delete_driver(id); },
            record_tab::cell_question(table, 1, QStringLiteral("Вы уверены, что хотите удалить водителя")),
            {QStringLiteral("Выберите водителя для редактирования"), QStringLiteral("Выберите водителя для удаления"),
             QStringLiteral("Водитель добавлен"), QStringLiteral("Водитель обновлен"),
             QStringLiteral("Водитель удален")}};
}
} // namespace

void MainWindow::add_driver()
{
    driver_actions(this, drivers_table).add();
}

void MainWindow::edit_driver()
{
    driver_actions(this, drivers_table).edit();
}

void MainWindow::delete_driver()
{
    driver_actions(this, drivers_table).remove();
}
