// The "💰 Доходы" tab: the incomes ledger with its filters, summary line and table.
#include "app/formatters.h"
#include "app/main_window.h"
#include "app/record_tab.h"
#include "finance/income_dialog.h"
#include "finance/ledger_tab.h"
#include "store/database_manager.h"
#include "store/filters.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

// Builds the incomes page and keeps its table and summary line current. The setup stores the
// filter, search, row limit, summary and table widgets in window members; refresh_incomes reads
// its conditions back from them, queries the store and rewrites both table and summary. Adding,
// editing and deleting go through one action bundle, whose callback refreshes this page and then
// the overview figures. The setup has to run first, because the handlers use those members without
// checking them.
void MainWindow::setup_incomes_tab()
{
    auto* page = new QWidget(tab_widget);
    auto* layout = new QVBoxLayout(page);

    // make_filter_box fills this local struct with the widgets it creates. The struct is gone when
    // the setup returns, so the four inputs that later refreshes read are copied into members; the
    // two buttons are needed only for the connections below.
    ledger_tab::Filters filters;
    layout->addWidget(ledger_tab::make_filter_box(QStringLiteral("income"), db->get_income_categories_with_all(),
                                                  db->get_all_vehicles(), filters));
    income_start_date = filters.start;
    income_end_date = filters.end;
    income_category_filter = filters.category;
    income_vehicle_filter = filters.vehicle;
    income_rows = new ledger_tab::RowLimit(QStringLiteral("income"), 100, page);
    // Qt calls directly connected slots in the order of connection, so the row limit is reset
    // before the refresh connected below reads it. The other way round, the query would still run
    // with the old limit.
    connect(filters.apply, &QPushButton::clicked, income_rows, &ledger_tab::RowLimit::reset);
    connect(filters.clear, &QPushButton::clicked, income_rows, &ledger_tab::RowLimit::reset);
    connect_guarded(filters.apply, &QPushButton::clicked, &MainWindow::refresh_incomes);
    connect_guarded(filters.clear, &QPushButton::clicked, &MainWindow::clear_income_filters);
    // Goes straight to the refresh with no reset in between, so that a limit the user has just
    // lifted is not put back.
    connect_guarded(income_rows, &ledger_tab::RowLimit::show_all_requested, &MainWindow::refresh_incomes);

    auto* summary_box = new QGroupBox(QStringLiteral("Итоги по доходам"));
    auto* summary_layout = new QVBoxLayout(summary_box);
    income_summary_label = new QLabel(QStringLiteral("Загрузка..."));
    income_summary_label->setObjectName(QStringLiteral("income_summary_label"));
    income_summary_label->setStyleSheet(QStringLiteral("background-color: #E8F5E9; padding: 5px; border-radius: 3px;"));
    // One figure per income type: a long list of types wraps instead of running past the window's edge.
    income_summary_label->setWordWrap(true);
    summary_layout->addWidget(income_summary_label);
    layout->addWidget(summary_box);

    ledger_tab::Buttons buttons;
    QHBoxLayout* button_row = ledger_tab::make_buttons(QStringLiteral("➕ Добавить доход"),
                                                       QStringLiteral("Горячая клавиша: Ctrl+I"), buttons);
    button_row->addWidget(income_rows);
    income_search
        = record_tab::add_search_field(button_row, QStringLiteral("income_search"), this, &MainWindow::refresh_incomes);
    layout->addLayout(button_row);
    connect_guarded(buttons.add, &QPushButton::clicked, &MainWindow::add_income);
    connect_guarded(buttons.edit, &QPushButton::clicked, &MainWindow::edit_income);
    connect_guarded(buttons.remove, &QPushButton::clicked, &MainWindow::delete_income);
    connect_guarded(buttons.refresh, &QPushButton::clicked, &MainWindow::refresh_incomes);

    incomes_table = record_tab::make_table({QStringLiteral("ID"), QStringLiteral("Дата"), QStringLiteral("Тип дохода"),
                                            QStringLiteral("ТС"), QStringLiteral("Сумма"), QStringLiteral("Описание")},
                                           QStringLiteral("incomes_table"));
    layout->addWidget(incomes_table);
    record_tab::edit_on_double_click(this, incomes_table, &MainWindow::edit_income);

    // Needs the widgets made above: it reads the filters, the search field and the row limit, and
    // writes to the table and the label. This first fill replaces the loading text.
    refresh_incomes();
    tab_widget->addTab(page, QStringLiteral("💰 Доходы"));
}

void MainWindow::refresh_incomes()
{
    // Wraps the stored pointers again so that the struct's accessors read what the widgets hold
    // now. The values go by position: start, end, category, vehicle.
    const ledger_tab::Filters filters {income_start_date, income_end_date, income_category_filter,
                                       income_vehicle_filter};
    const QString search = record_tab::search_text(income_search);
    const QList<Record> incomes = db->get_incomes(filters.start_text(), filters.end_text(), filters.vehicle_id(),
                                                  filters.category_text(), income_rows->limit(), search);
    QList<QStringList> rows;
    for (const Record& income : incomes) {
        rows << ledger_tab::entry_cells(
            income, {income.text(QStringLiteral("income_type")), income.text(QStringLiteral("license_plate"))});
    }
    ledger_tab::fill_table(incomes_table, rows);

    // "Всего" is what every income the filters select adds up to, not only the latest rows listed; the
    // categories cover the whole period, whatever the other filters. Without a vehicle or category the
    // categories' figures add up to it, and no further pass over the ledger is needed.
    const QList<Record> groups = db->get_incomes_summary(filters.start_text(), filters.end_text());
    qint64 selected = 0;
    double total = 0.0;
    // With no vehicle, category or search text, the groups already hold every selected income.
    // Groups of 2 incomes for 300 and 1 income for 200 give selected = 3 and total = 500.
    if (means_no_condition(filters.vehicle_id()) && means_no_condition(filters.category_text()) && search.isEmpty()) {
        for (const Record& group : groups) {
            selected += group.integer(QStringLiteral("count"));
            total += group.number(QStringLiteral("total"));
        }
    } else if (!income_rows->may_cut(incomes.size())) {
        // Every selected income is listed: the listing itself is the total.
        selected = incomes.size();
        for (const Record& income : incomes)
            total += income.number(QStringLiteral("amount"));
    } else {
        // Reached when a condition besides the dates is set and the row limit may have left
        // incomes out, so the listed rows cannot be summed. The store gets the same five
        // conditions as the listing, but no limit.
        const Record totals = db->get_incomes_totals(filters.start_text(), filters.end_text(), filters.vehicle_id(),
                                                     filters.category_text(), search);
        selected = totals.integer(QStringLiteral("count"));
        total = totals.number(QStringLiteral("total"));
    }
    income_rows->update(incomes.size(), selected);
    QString summary = QStringLiteral("Всего: %1 | ").arg(format_currency(total));
    // The note brings its own separator, so an empty one leaves no blank section between two bars.
    if (const QString note = ledger_tab::RowLimit::note(incomes.size(), selected); !note.isEmpty())
        summary += note + QStringLiteral(" | ");
    for (const Record& group : groups) {
        // The three-argument arg replaces all markers in one pass, so a category name that itself
        // contains %2 is shown as typed. Chained calls would substitute inside the name.
        summary += QStringLiteral("%1: %2 (%3 шт.) ")
                       .arg(group.text(QStringLiteral("category")),
                            format_currency(group.value(QStringLiteral("total"))), group.text(QStringLiteral("count")));
    }
    income_summary_label->setText(summary);
}

// Puts the inputs back before refreshing, since the refresh takes its conditions from them. The
// temporary Filters holds the real widget pointers, so its reset acts on the page itself. The row
// limit is reset by its own connection to the same button.
void MainWindow::clear_income_filters()
{
    record_tab::clear_search(income_search);
    ledger_tab::Filters {income_start_date, income_end_date, income_category_filter, income_vehicle_filter}.reset();
    refresh_incomes();
}

namespace {
// Gathers what the shared add, edit and remove steps need for incomes. The messages go by
// position: the two prompts to select a row, then added, updated and deleted. Index 4 in the
// question is the amount column, counted from 0 in the table's headers.
record_tab::Actions income_actions(MainWindow* window, QTableWidget* table)
{
    DatabaseManager* db = window->db;
    return {window,
            table,
            record_tab::dialog_of<IncomeDialog>(db, window),
            [window] {
                window->refresh_incomes();
                window->update_overview_stats();
            },
            [db](qint64 id) { db->delete_income(id); },
            record_tab::cell_question(table, 4, QStringLiteral("Вы уверены, что хотите удалить доход на сумму")),
            {QStringLiteral("Выберите доход для редактирования"), QStringLiteral("Выберите доход для удаления"),
             QStringLiteral("Доход добавлен"), QStringLiteral("Доход обновлен"), QStringLiteral("Доход удален")}};
}
} // namespace

void MainWindow::add_income()
{
    income_actions(this, incomes_table).add();
}

void MainWindow::edit_income()
{
    income_actions(this, incomes_table).edit();
}

void MainWindow::delete_income()
{
    income_actions(this, incomes_table).remove();
}
