// The "💼 Налоги" tab: the taxes ledger, filtered by date only, with its table (no totals line).
#include "app/main_window.h"
#include "app/record_tab.h"
#include "finance/ledger_tab.h"
#include "finance/tax_dialog.h"
#include "store/database_manager.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

// Builds the taxes tab and keeps its table in step with the store. The setup must run first, since
// it creates the widgets that the other methods read. Applying or clearing the filters, showing
// all rows and refreshing lead to refresh_taxes, which reads the dates, search text and row limit,
// queries the store and refills the table. Adding, editing and deleting share one description of
// the work, tax_actions, which lists the taxes again through its refresh step.
void MainWindow::setup_taxes_tab()
{
    auto* page = new QWidget(tab_widget);
    auto* layout = new QVBoxLayout(page);

    // A local is enough: the dates are kept in members, and the two buttons are needed only for
    // the connections below.
    ledger_tab::Filters filters;
    layout->addWidget(ledger_tab::make_date_filter_box(QStringLiteral("tax"), filters));
    tax_start_date = filters.start;
    tax_end_date = filters.end;
    tax_rows = new ledger_tab::RowLimit(QStringLiteral("tax"), 100, page);
    // Connected before the refreshes, because Qt calls slots in the order of connection: the limit
    // is then back at 100 when the rows are read. The other way round, the first "Применить" after
    // "Показать все" would still list every row.
    connect(filters.apply, &QPushButton::clicked, tax_rows, &ledger_tab::RowLimit::reset);
    connect(filters.clear, &QPushButton::clicked, tax_rows, &ledger_tab::RowLimit::reset);
    connect_guarded(filters.apply, &QPushButton::clicked, &MainWindow::refresh_taxes);
    connect_guarded(filters.clear, &QPushButton::clicked, &MainWindow::clear_tax_filters);
    connect_guarded(tax_rows, &ledger_tab::RowLimit::show_all_requested, &MainWindow::refresh_taxes);

    auto* info = new QLabel(QStringLiteral("💡 Налоги автоматически учитываются в расходах и влияют на рентабельность"));
    info->setObjectName(QStringLiteral("tax_info_label"));
    info->setAlignment(Qt::AlignCenter);
    info->setStyleSheet(
        QStringLiteral("background-color: #FFF3CD; border: 1px solid #FFECB5; border-radius: 5px; padding: 10px;"));
    layout->addWidget(info);

    ledger_tab::Buttons buttons;
    QHBoxLayout* button_row = ledger_tab::make_buttons(QStringLiteral("➕ Добавить налог"),
                                                       QStringLiteral("Горячая клавиша: Ctrl+T"), buttons);
    // Goes in after the stretch that ends the row, so the note and the search field stand to the
    // right of it.
    button_row->addWidget(tax_rows);
    tax_search
        = record_tab::add_search_field(button_row, QStringLiteral("tax_search"), this, &MainWindow::refresh_taxes);
    layout->addLayout(button_row);
    connect_guarded(buttons.add, &QPushButton::clicked, &MainWindow::add_tax);
    connect_guarded(buttons.edit, &QPushButton::clicked, &MainWindow::edit_tax);
    connect_guarded(buttons.remove, &QPushButton::clicked, &MainWindow::delete_tax);
    // Has no reset of the row limit, so after "Показать все" this button goes on listing every
    // row.
    connect_guarded(buttons.refresh, &QPushButton::clicked, &MainWindow::refresh_taxes);

    // The columns follow entry_cells with one column of the ledger's own. The amount must stay at
    // index 3, where the delete question reads it.
    taxes_table
        = record_tab::make_table({QStringLiteral("ID"), QStringLiteral("Дата уплаты"), QStringLiteral("Вид налога"),
                                  QStringLiteral("Сумма"), QStringLiteral("Описание")},
                                 QStringLiteral("taxes_table"));
    layout->addWidget(taxes_table);
    record_tab::edit_on_double_click(this, taxes_table, &MainWindow::edit_tax);

    // Must come after the dates, the row limit, the search field and the table have been created,
    // since it uses them all.
    refresh_taxes();
    tab_widget->addTab(page, QStringLiteral("💼 Налоги"));
}

void MainWindow::refresh_taxes()
{
    // The members not given here stay null, which stands for a ledger without category and vehicle
    // lists.
    const ledger_tab::Filters filters {tax_start_date, tax_end_date};
    QList<QStringList> rows;
    const QList<Record> taxes = db->get_taxes(filters.start_text(), filters.end_text(), tax_rows->limit(),
                                              record_tab::search_text(tax_search));
    for (const Record& tax : taxes)
        rows << ledger_tab::entry_cells(tax, {tax.text(QStringLiteral("tax_type"))});
    ledger_tab::fill_table(taxes_table, rows);
    // The store is asked for a count only when the listing reached the limit. With a limit of 100,
    // 40 rows are the whole selection, but 100 rows may be a part of 1046. The count must use the
    // same dates and search text as the listing, or the note would compare two different
    // selections.
    const qint64 selected = !tax_rows->may_cut(taxes.size())
        ? taxes.size()
        : db->get_taxes_totals(filters.start_text(), filters.end_text(), record_tab::search_text(tax_search))
              .integer(QStringLiteral("count"));
    tax_rows->update(taxes.size(), selected);
}

// The row limit is not touched here: the "Очистить" button resets it through its earlier
// connection. The search and the dates are reset before the single refresh that reads them.
void MainWindow::clear_tax_filters()
{
    record_tab::clear_search(tax_search);
    ledger_tab::Filters {tax_start_date, tax_end_date}.reset();
    refresh_taxes();
}

namespace {
// Built anew for each action. The lambdas copy the pointers, so they do not depend on this
// function's locals after it returns.
record_tab::Actions tax_actions(MainWindow* window, QTableWidget* table)
{
    DatabaseManager* db = window->db;
    return {window,
            table,
            record_tab::dialog_of<TaxDialog>(db, window),
            [window] {
                // Taxes count as expenses, so the overview figures are brought up to date along
                // with the table.
                window->refresh_taxes();
                window->update_overview_stats();
            },
            [db](qint64 id) { db->delete_tax(id); },
            record_tab::cell_question(table, 3, QStringLiteral("Вы уверены, что хотите удалить налог на сумму")),
            {QStringLiteral("Выберите налог для редактирования"), QStringLiteral("Выберите налог для удаления"),
             QStringLiteral("Налог добавлен"), QStringLiteral("Налог обновлен"), QStringLiteral("Налог удален")}};
}
} // namespace

void MainWindow::add_tax()
{
    tax_actions(this, taxes_table).add();
}

void MainWindow::edit_tax()
{
    tax_actions(this, taxes_table).edit();
}

void MainWindow::delete_tax()
{
    tax_actions(this, taxes_table).remove();
}
