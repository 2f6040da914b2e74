// The "💸 Расходы" tab: the expenses ledger with its filters and table (no totals line).
#include "app/main_window.h"
#include "app/record_tab.h"
#include "finance/expense_dialog.h"
#include "finance/ledger_tab.h"
#include "store/database_manager.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

// Builds the expenses page once and keeps its widgets in window fields, which the later methods
// read back. Filters, search, row limit and the refresh button all lead to refresh_expenses, which
// queries the database and refills the table. Adding, editing and deleting go through a
// record_tab::Actions built for each call, whose refresh callback reloads the table and then the
// overview figures. The widgets must exist before the first refresh.
void MainWindow::setup_expenses_tab()
{
    auto* page = new QWidget(tab_widget);
    auto* layout = new QVBoxLayout(page);

    ledger_tab::Filters filters;
    layout->addWidget(ledger_tab::make_filter_box(QStringLiteral("expense"), db->get_expense_categories_with_all(),
                                                  db->get_all_vehicles(), filters));
    // The local Filters goes away with this method; the fields keep its widgets within reach of
    // refreshing and clearing.
    expense_start_date = filters.start;
    expense_end_date = filters.end;
    expense_category_filter = filters.category;
    expense_vehicle_filter = filters.vehicle;
    expense_rows = new ledger_tab::RowLimit(QStringLiteral("expense"), 100, page);
    // Qt runs slots in the order they were connected, so the reset has to be connected before the
    // refresh, or the query would still use the old limit.
    connect(filters.apply, &QPushButton::clicked, expense_rows, &ledger_tab::RowLimit::reset);
    connect(filters.clear, &QPushButton::clicked, expense_rows, &ledger_tab::RowLimit::reset);
    connect_guarded(filters.apply, &QPushButton::clicked, &MainWindow::refresh_expenses);
    connect_guarded(filters.clear, &QPushButton::clicked, &MainWindow::clear_expense_filters);
    // Showing all rows goes straight to the refresh with no reset connected, as a reset would undo
    // the widened limit.
    connect_guarded(expense_rows, &ledger_tab::RowLimit::show_all_requested, &MainWindow::refresh_expenses);

    ledger_tab::Buttons buttons;
    QHBoxLayout* button_row = ledger_tab::make_buttons(QStringLiteral("➕ Добавить расход"),
                                                       QStringLiteral("Горячая клавиша: Ctrl+E"), buttons);
    button_row->addWidget(expense_rows);
    expense_search = record_tab::add_search_field(button_row, QStringLiteral("expense_search"), this,
                                                  &MainWindow::refresh_expenses);
    layout->addLayout(button_row);
    connect_guarded(buttons.add, &QPushButton::clicked, &MainWindow::add_expense);
    connect_guarded(buttons.edit, &QPushButton::clicked, &MainWindow::edit_expense);
    connect_guarded(buttons.remove, &QPushButton::clicked, &MainWindow::delete_expense);
    connect_guarded(buttons.refresh, &QPushButton::clicked, &MainWindow::refresh_expenses);

    // The column order is relied on elsewhere: refresh_expenses fills the cells in this order, and
    // the delete question reads the amount from index 4.
    expenses_table = record_tab::make_table({QStringLiteral("ID"), QStringLiteral("Дата"), QStringLiteral("Категория"),
                                             QStringLiteral("ТС"), QStringLiteral("Сумма"), QStringLiteral("Описание")},
                                            QStringLiteral("expenses_table"));
    layout->addWidget(expenses_table);
    record_tab::edit_on_double_click(this, expenses_table, &MainWindow::edit_expense);

    // Reads the filter, limit, search and table fields, so it comes after all of them are set.
    refresh_expenses();
    tab_widget->addTab(page, QStringLiteral("💸 Расходы"));
}

void MainWindow::refresh_expenses()
{
    const ledger_tab::Filters filters {expense_start_date, expense_end_date, expense_category_filter,
                                       expense_vehicle_filter};
    const QList<Record> expenses
        = db->get_expenses(filters.start_text(), filters.end_text(), filters.vehicle_id(), filters.category_text(),
                           expense_rows->limit(), record_tab::search_text(expense_search));
    QList<QStringList> rows;
    for (const Record& expense : expenses) {
        // Category and licence plate fill columns 2 and 3; entry_cells provides the cells around
        // them.
        rows << ledger_tab::entry_cells(
            expense, {expense.text(QStringLiteral("category")), expense.text(QStringLiteral("license_plate"))});
    }
    ledger_tab::fill_table(expenses_table, rows);
    // The count query runs only when may_cut reports that the limit may have hidden rows;
    // otherwise the loaded size is already the total. With 100 rows loaded and 250 matching,
    // update receives 100 and 250. Both queries must take the same filters and search text, or the
    // two numbers would not describe the same selection.
    const qint64 selected = !expense_rows->may_cut(expenses.size())
        ? expenses.size()
        : db->get_expenses_totals(filters.start_text(), filters.end_text(), filters.vehicle_id(),
                                  filters.category_text(), record_tab::search_text(expense_search))
              .integer(QStringLiteral("count"));
    expense_rows->update(expenses.size(), selected);
}

void MainWindow::clear_expense_filters()
{
    // Search and filters are emptied before the one explicit reload. The row limit is not touched
    // here: the clear button resets it through its own connection.
    record_tab::clear_search(expense_search);
    // The temporary Filters refers to the same widgets as the fields, so resetting it changes what
    // the user sees.
    ledger_tab::Filters {expense_start_date, expense_end_date, expense_category_filter, expense_vehicle_filter}.reset();
    refresh_expenses();
}

namespace {
record_tab::Actions expense_actions(MainWindow* window, QTableWidget* table)
{
    DatabaseManager* db = window->db;
    // The values are positional, so their order must follow the members of Actions. Deletion
    // captures only db, while the refresh callback needs the window, because an expense change
    // also affects the overview.
    return {window,
            table,
            record_tab::dialog_of<ExpenseDialog>(db, window),
            [window] {
                window->refresh_expenses();
                window->update_overview_stats();
            },
            [db](qint64 id) { db->delete_expense(id); },
            record_tab::cell_question(table, 4, QStringLiteral("Вы уверены, что хотите удалить расход на сумму")),
            {QStringLiteral("Выберите расход для редактирования"), QStringLiteral("Выберите расход для удаления"),
             QStringLiteral("Расход добавлен"), QStringLiteral("Расход обновлен"), QStringLiteral("Расход удален")}};
}
} // namespace

void MainWindow::add_expense()
{
    // The window and table are passed afresh on each call, so no Actions object is kept between
    // operations.
    expense_actions(this, expenses_table).add();
}

void MainWindow::edit_expense()
{
    expense_actions(this, expenses_table).edit();
}

void MainWindow::delete_expense()
{
    expense_actions(this, expenses_table).remove();
}
