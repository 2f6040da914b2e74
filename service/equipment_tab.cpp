// The equipment tab of the main window: the purchase list with its status, category and vehicle filters.
#include "app/formatters.h"
#include "app/main_window.h"
#include "app/record_tab.h"
#include "service/equipment_dialog.h"
#include "store/database_manager.h"
#include "store/equipment_types.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

// Builds the equipment page and keeps its table in step with the store. The filter and search
// widgets are themselves the filter state: refresh_equipment reads them afresh on each call, so
// they must exist and be filled before the first refresh. The category list is reloaded
// separately, as it comes from the stored items. Adding, editing and deleting share one path
// through equipment_actions, which joins the common record actions to this table, its dialog and
// its messages.
void MainWindow::setup_equipment_tab()
{
    auto* page = new QWidget(tab_widget);
    auto* layout = new QVBoxLayout(page);

    auto* filters = new QGroupBox(QStringLiteral("Фильтры"), page);
    auto* filter_rows = new QVBoxLayout(filters);
    auto* first_row = new QHBoxLayout();
    first_row->addWidget(new QLabel(QStringLiteral("Статус:"), filters));
    equipment_status_filter = new QComboBox(filters);
    equipment_status_filter->setObjectName(QStringLiteral("equipment_status_filter"));
    // This entry has no special handling: refresh_equipment passes its text to the store as the
    // status, so the wording must stay one that the store reads as no filter. It also has to stay
    // at index 0, where clear_equipment_filters returns.
    equipment_status_filter->addItem(QStringLiteral("Все"));
    equipment_status_filter->addItems(EquipmentStatus::get_all());
    first_row->addWidget(equipment_status_filter);
    first_row->addWidget(new QLabel(QStringLiteral("Категория:"), filters));
    equipment_category_filter = new QComboBox(filters);
    equipment_category_filter->setObjectName(QStringLiteral("equipment_category_filter"));
    // The same text is put back by refresh_equipment_categories after it empties the list. The two
    // must agree, because the text itself is handed to the store.
    equipment_category_filter->addItem(QStringLiteral("Все категории"));
    first_row->addWidget(equipment_category_filter);
    first_row->addWidget(new QLabel(QStringLiteral("ТС:"), filters));
    equipment_vehicle_filter = new QComboBox(filters);
    equipment_vehicle_filter->setObjectName(QStringLiteral("equipment_vehicle_filter"));
    equipment_vehicle_filter->addItem(QStringLiteral("Все ТС"));
    first_row->addWidget(equipment_vehicle_filter);
    first_row->addStretch();
    filter_rows->addLayout(first_row);

    auto* second_row = new QHBoxLayout();
    // The filter lists are not connected to a refresh here, so a new choice reaches the table when
    // this button, or anything else that calls refresh_equipment, is used.
    connect_guarded(record_tab::add_button(second_row, QStringLiteral("Применить фильтры")), &QPushButton::clicked,
                    &MainWindow::refresh_equipment);
    connect_guarded(record_tab::add_button(second_row, QStringLiteral("Очистить фильтры")), &QPushButton::clicked,
                    &MainWindow::clear_equipment_filters);
    // Rereads only the category list; the rows in the table stay as they are.
    connect_guarded(record_tab::add_button(second_row, QStringLiteral("Обновить категории")), &QPushButton::clicked,
                    &MainWindow::refresh_equipment_categories);
    second_row->addStretch();
    filter_rows->addLayout(second_row);
    layout->addWidget(filters);

    auto* buttons = new QHBoxLayout();
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("➕ Требуется приобрести")), &QPushButton::clicked,
                    &MainWindow::add_equipment);
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("✏️ Редактировать")),
                    &QPushButton::clicked, &MainWindow::edit_equipment);
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("🗑️ Удалить")), &QPushButton::clicked,
                    &MainWindow::delete_equipment);
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("🔄 Обновить")), &QPushButton::clicked,
                    &MainWindow::refresh_equipment);
    buttons->addStretch();
    equipment_search = record_tab::add_search_field(buttons, QStringLiteral("equipment_search"), this,
                                                    &MainWindow::refresh_equipment);
    layout->addLayout(buttons);

    // The order of the headings is tied to the column numbers in refresh_equipment. Column 1 is
    // also read for the delete question, so moving the name means changing all three places.
    equipment_table = record_tab::make_table(
        {QStringLiteral("ID"), QStringLiteral("Наименование"), QStringLiteral("ТС"), QStringLiteral("Статус"),
         QStringLiteral("Приоритет"), QStringLiteral("Цена"), QStringLiteral("Примечания")},
        QStringLiteral("equipment_table"), page);
    layout->addWidget(equipment_table);
    record_tab::edit_on_double_click(this, equipment_table, &MainWindow::edit_equipment);

    // The filters are filled first because refresh_equipment reads the current choice of each one.
    record_tab::fill_vehicle_filter(equipment_vehicle_filter, db->get_all_vehicles(), QStringLiteral("Все ТС"));
    refresh_equipment_categories();
    refresh_equipment();

    tab_widget->addTab(page, QStringLiteral("📦 Требуется"));
}

void MainWindow::refresh_equipment()
{
    // Status and category travel as the shown text, the vehicle as the data behind its entry. The
    // store is read before the table is touched, so a failure here leaves the earlier rows in
    // place.
    const QList<Record> items
        = db->get_equipment(equipment_status_filter->currentText(), record_tab::current_data(equipment_vehicle_filter),
                            equipment_category_filter->currentText(), record_tab::search_text(equipment_search));
    // The row count is given before the first cell is set, and finish() is called after the last
    // one. Cells written outside this pair would miss whatever the helper does around a fill.
    record_tab::Fill fill(equipment_table, items.size());
    for (int row = 0; row < items.size(); ++row) {
        const Record& r = items.at(row);
        record_tab::set_cell(equipment_table, row, 0, r.text(QStringLiteral("id")));
        record_tab::set_cell(equipment_table, row, 1, r.text(QStringLiteral("item_name")));
        record_tab::set_cell(equipment_table, row, 2, r.text(QStringLiteral("license_plate")));
        record_tab::set_cell(equipment_table, row, 3, r.text(QStringLiteral("status")));
        // The stored priority is a number; the table shows its name, the same wording family as
        // the dialog's picker uses.
        record_tab::set_cell(equipment_table, row, 4,
                             EquipmentPriority::get_display_name(r.value(QStringLiteral("priority"))));
        record_tab::set_cell(equipment_table, row, 5, format_currency(r.value(QStringLiteral("price"))));
        record_tab::set_cell(equipment_table, row, 6, r.text(QStringLiteral("notes")));
    }
    fill.finish();
}

void MainWindow::refresh_equipment_categories()
{
    // Read before the list is emptied, so a store failure leaves the filter with its entries and
    // its choice.
    const QStringList categories = db->get_equipment_categories();
    // Saved as text because clear() drops the selection, and an index could point to another
    // category once the list has changed.
    const QString chosen = equipment_category_filter->currentText();
    equipment_category_filter->clear();
    equipment_category_filter->addItem(QStringLiteral("Все категории"));
    // The store's list is used from its second entry on, since the line above already fills the
    // first place. Of three entries two are added; an empty list adds none.
    equipment_category_filter->addItems(categories.mid(1));
    // A category that no longer exists takes the filter back to "Все категории".
    record_tab::select_by_text(equipment_category_filter, chosen);
}

// Puts the search and all three filters back before the one closing refresh, so that refresh reads
// no leftover condition. Index 0 is the entry for everything in each list.
void MainWindow::clear_equipment_filters()
{
    record_tab::clear_search(equipment_search);
    equipment_status_filter->setCurrentIndex(0);
    equipment_category_filter->setCurrentIndex(0);
    equipment_vehicle_filter->setCurrentIndex(0);
    refresh_equipment();
}

namespace {
// The bundle is made anew for each action and used within the same statement. Its functions hold
// plain pointers to the window, table and store, so it should not be kept beyond their lifetime.
record_tab::Actions equipment_actions(MainWindow* window, QTableWidget* table)
{
    DatabaseManager* db = window->db;
    return {window,
            table,
            record_tab::dialog_of<EquipmentDialog>(db, window),
            // An item's first word is its category: a change may bring a new one or take one away.
            [window] {
                window->refresh_equipment();
                window->refresh_equipment_categories();
            },
            [db](qint64 id) { db->delete_equipment(id); },
            [table] {
                // Reads the name from column 1 of the current row at the moment the question is
                // put together, so it names the row selected then.
                return QStringLiteral("Вы уверены, что хотите удалить '%1'?").arg(record_tab::current_text(table, 1));
            },
            {QStringLiteral("Выберите оборудование для редактирования"),
             QStringLiteral("Выберите оборудование для удаления"), QStringLiteral("Оборудование добавлено"),
             QStringLiteral("Оборудование обновлено"), QStringLiteral("Оборудование удалено")}};
}
} // namespace

void MainWindow::add_equipment()
{
    equipment_actions(this, equipment_table).add();
}

// Serves both the edit button and a double click in the table.
void MainWindow::edit_equipment()
{
    equipment_actions(this, equipment_table).edit();
}

void MainWindow::delete_equipment()
{
    equipment_actions(this, equipment_table).remove();
}
