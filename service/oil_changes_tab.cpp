// The oil-change tab of the main window: the log table with each change highlighted by the due rule.
#include "app/formatters.h"
#include "app/main_window.h"
#include "app/record_tab.h"
#include "service/oil_change_dialog.h"
#include "store/database_manager.h"
#include "store/oil_change_state.h"

#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Builds the oil-change page, lists the changes and colours the rows by their state. A refresh
// reads the records and the vehicles' odometers, then works out which rows have a later change of
// the same vehicle among those read. Such rows turn grey and name the date of that later change;
// the others are judged by oil_change_state, and paint_row colours those that are due or soon due.
// Setup creates the widgets the refresh depends on, so it runs first. Adding, editing and deleting
// share one record_tab::Actions recipe, which refreshes the table and the overview.
void paint_row(QTableWidget* table, int row, const QColor& background, const QColor& text)
{
    for (int column = 0; column < table->columnCount(); ++column) {
        // QTableWidget returns null for a cell that was never given an item; such a cell is passed
        // over.
        if (QTableWidgetItem* item = table->item(row, column)) {
            item->setBackground(QBrush(background));
            item->setForeground(QBrush(text));
        }
    }
}

} // namespace

void MainWindow::setup_oil_changes_tab()
{
    // Owned by tab_widget at once, so a store failure before addTab does not leave the page
    // without an owner.
    auto* page = new QWidget(tab_widget);
    auto* layout = new QVBoxLayout(page);

    auto* filters = new QGroupBox(QStringLiteral("Фильтры"), page);
    auto* filter_row = new QHBoxLayout(filters);
    filter_row->addWidget(new QLabel(QStringLiteral("ТС:"), filters));
    oil_changes_vehicle_filter = new QComboBox(filters);
    oil_changes_vehicle_filter->setObjectName(QStringLiteral("oil_changes_vehicle_filter"));
    // Index 0 is the entry clear_oil_changes_filters goes back to.
    oil_changes_vehicle_filter->addItem(QStringLiteral("Все"));
    filter_row->addWidget(oil_changes_vehicle_filter);
    connect_guarded(record_tab::add_button(filter_row, QStringLiteral("Применить")), &QPushButton::clicked,
                    &MainWindow::refresh_oil_changes);
    connect_guarded(record_tab::add_button(filter_row, QStringLiteral("Очистить")), &QPushButton::clicked,
                    &MainWindow::clear_oil_changes_filters);
    filter_row->addStretch();
    layout->addWidget(filters);

    auto* buttons = new QHBoxLayout();
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("➕ Добавить замену моторного масла")),
                    &QPushButton::clicked, &MainWindow::add_oil_change);
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("✏️ Редактировать")),
                    &QPushButton::clicked, &MainWindow::edit_oil_change);
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("🗑️ Удалить")), &QPushButton::clicked,
                    &MainWindow::delete_oil_change);
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("🔄 Обновить")), &QPushButton::clicked,
                    &MainWindow::refresh_oil_changes);
    buttons->addStretch();
    oil_changes_search = record_tab::add_search_field(buttons, QStringLiteral("oil_changes_search"), this,
                                                      &MainWindow::refresh_oil_changes);
    layout->addLayout(buttons);

    oil_changes_table = record_tab::make_table(
        {QStringLiteral("ID"), QStringLiteral("ТС"), QStringLiteral("Дата замены"), QStringLiteral("Пробег"),
         QStringLiteral("Следующая замена через"), QStringLiteral("Исполнитель"), QStringLiteral("Примечания")},
        QStringLiteral("oil_changes_table"), page);
    layout->addWidget(oil_changes_table);
    record_tab::edit_on_double_click(this, oil_changes_table, &MainWindow::edit_oil_change);

    record_tab::fill_vehicle_filter(oil_changes_vehicle_filter, db->get_all_vehicles(), QStringLiteral("Все"));
    // Needs the filter, the search field and the table, so it stays below their creation. The tab
    // is added only once this first fill has succeeded.
    refresh_oil_changes();

    tab_widget->addTab(page, QStringLiteral("🛢️ Замена моторного масла"));
}

void MainWindow::refresh_oil_changes()
{
    const QList<Record> records = db->get_oil_changes(record_tab::current_data(oil_changes_vehicle_filter), 100,
                                                      record_tab::search_text(oil_changes_search));
    // Only active vehicles are judged; a deactivated vehicle's changes are listed without colour.
    QHash<qint64, qint64> current_mileage;
    for (const Record& v : db->get_all_vehicles())
        current_mileage.insert(v.integer(QStringLiteral("id")), v.integer(QStringLiteral("current_mileage")));

    // A change with a later one of the same vehicle is done with: it reads "Заменено {date of the next
    // change}" in grey instead of an oil state. Only each vehicle's latest change (the latest date; of one
    // day, the one recorded last) is judged. Rows come latest first, so the later changes of a vehicle
    // are listed above its older ones.
    QHash<int, QString> replaced_on;
    {
        // Groups row numbers rather than records, so that replaced_on can later be looked up by
        // table row. Row n of the table is records.at(n) throughout this method.
        QHash<qint64, QList<int>> rows_of_vehicle;
        for (int row = 0; row < records.size(); ++row)
            rows_of_vehicle[records.at(row).integer(QStringLiteral("vehicle_id"))].append(row);
        for (QList<int>& rows : rows_of_vehicle) {
            // Sorts each vehicle's rows latest first. Dates are compared as text, which matches
            // calendar order for "yyyy-MM-dd": "2024-03-05" sorts above "2024-02-28". On equal
            // dates the higher id comes first, and two equal elements compare false both ways, as
            // std::sort requires.
            std::sort(rows.begin(), rows.end(), [&records](int a, int b) {
                const QString date_a = records.at(a).text(QStringLiteral("date"));
                const QString date_b = records.at(b).text(QStringLiteral("date"));
                if (date_a != date_b)
                    return date_a > date_b;
                return records.at(a).integer(QStringLiteral("id")) > records.at(b).integer(QStringLiteral("id"));
            });
            // Starts at 1 because the row at 0 is the latest and must stay out of replaced_on.
            // Each other row takes the date of its neighbour above: for changes on 2024-05-10,
            // 2024-02-01 and 2023-11-20, the second reads "Заменено 10.05.2024" and the third
            // "Заменено 01.02.2024".
            for (int i = 1; i < rows.size(); ++i) {
                const QString next_date = records.at(rows.at(i - 1)).text(QStringLiteral("date"));
                // Only the first ten characters are parsed, so "2024-05-10 08:30" still gives
                // 10.05.2024. If they are no valid date, the stored text is shown unchanged.
                const QDate parsed = QDate::fromString(next_date.left(10), QStringLiteral("yyyy-MM-dd"));
                replaced_on.insert(
                    rows.at(i),
                    QStringLiteral("Заменено ")
                        + (parsed.isValid() ? parsed.toString(QStringLiteral("dd.MM.yyyy")) : next_date));
            }
        }
    }

    // Opened with the row count before any cell is written; finish() closes it after the loop,
    // which the rows left early by continue reach as well.
    record_tab::Fill fill(oil_changes_table, records.size());
    for (int row = 0; row < records.size(); ++row) {
        const Record& r = records.at(row);
        record_tab::set_cell(oil_changes_table, row, 0, r.text(QStringLiteral("id")));
        record_tab::set_cell(oil_changes_table, row, 1, r.text(QStringLiteral("license_plate")));
        record_tab::set_cell(oil_changes_table, row, 2, r.text(QStringLiteral("date")));
        record_tab::set_cell(oil_changes_table, row, 3, format_mileage(r.value(QStringLiteral("mileage"))));
        // The interval, not the planned odometer reading.
        record_tab::set_cell(oil_changes_table, row, 4, format_mileage(r.value(QStringLiteral("next_change_km"))));
        record_tab::set_cell(oil_changes_table, row, 5, r.text(QStringLiteral("executor")));
        record_tab::set_cell(oil_changes_table, row, 6, r.text(QStringLiteral("notes")));

        // Tested before the vehicle lookup, so an older change is greyed even when its vehicle is
        // not among the active ones.
        if (const auto replaced = replaced_on.constFind(row); replaced != replaced_on.constEnd()) {
            // Writes over the interval put in this column a few lines up: for a replaced change
            // the cell tells when it was replaced.
            record_tab::set_cell(oil_changes_table, row, 4, replaced.value());
            // Uses each item without a null check, which holds only while every column of the
            // header list gets a cell above. A new column needs its set_cell call before this
            // loop.
            for (int column = 0; column < oil_changes_table->columnCount(); ++column)
                oil_changes_table->item(row, column)->setForeground(QBrush(QColor(QStringLiteral("#808080"))));
            continue;
        }
        const auto vehicle = current_mileage.constFind(r.integer(QStringLiteral("vehicle_id")));
        // No odometer to judge by, so the row keeps the table's normal look.
        if (vehicle == current_mileage.constEnd())
            continue;
        // The vehicle's latest change, judged by its planned mileage.
        switch (oil_change_state(r, vehicle.value())) {
        case OilChangeState::DUE:
            // The colours are set on the cell items, so painting has to come after the row's cells
            // are filled.
            paint_row(oil_changes_table, row, QColor(QStringLiteral("#FFE5E5")), QColor(QStringLiteral("#FF0000")));
            break;
        case OilChangeState::SOON:
            paint_row(oil_changes_table, row, QColor(QStringLiteral("#FFF3E0")), QColor(QStringLiteral("#FFA500")));
            break;
        case OilChangeState::NORMAL:
            break;
        }
    }
    fill.finish();
}

void MainWindow::clear_oil_changes_filters()
{
    // The search text and the vehicle choice are both reset before the explicit refresh, so its
    // query runs without them.
    record_tab::clear_search(oil_changes_search);
    oil_changes_vehicle_filter->setCurrentIndex(0);
    refresh_oil_changes();
}

namespace {
record_tab::Actions oil_change_actions(MainWindow* window, QTableWidget* table)
{
    DatabaseManager* db = window->db;
    // Filled by position; the messages run: nothing chosen for editing, nothing chosen for
    // deletion, added, updated, deleted. The refresh callback reloads the whole table instead of
    // one row, since adding, moving or deleting a change can alter which other row of that vehicle
    // is the latest.
    return {window,
            table,
            record_tab::dialog_of<OilChangeDialog>(db, window),
            // The overview lists every vehicle's oil state from its latest change.
            [window] {
                window->refresh_oil_changes();
                window->update_overview_stats();
            },
            [db](qint64 id) { db->delete_oil_change(id); },
            [] { return QStringLiteral("Вы уверены, что хотите удалить запись о замене масла?"); },
            {QStringLiteral("Выберите замену масла для редактирования"),
             QStringLiteral("Выберите замену масла для удаления"), QStringLiteral("Замена масла добавлена"),
             QStringLiteral("Замена масла обновлена"), QStringLiteral("Замена масла удалена")}};
}
} // namespace

void MainWindow::add_oil_change()
{
    oil_change_actions(this, oil_changes_table).add();
}

void MainWindow::edit_oil_change()
{
    // Also reached by a double click on a table row, connected in setup_oil_changes_tab.
    oil_change_actions(this, oil_changes_table).edit();
}

void MainWindow::delete_oil_change()
{
    oil_change_actions(this, oil_changes_table).remove();
}
