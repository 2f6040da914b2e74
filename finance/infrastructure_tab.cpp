// The "🏗️ Инфраструктура" tab: expenses on the yard, the buildings and the office staff, with the
// type filter, totals by type, rows coloured by type and sorting by the column headers.
#include "app/formatters.h"
#include "app/main_window.h"
#include "app/record_tab.h"
#include "app/ui_seams.h"
#include "finance/infrastructure_category_dialog.h"
#include "finance/infrastructure_expense_dialog.h"
#include "finance/ledger_tab.h"
#include "store/clock.h"
#include "store/database_manager.h"
#include "store/filters.h"
#include "store/infra_category_type.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Builds the infrastructure expenses page and handles its filters, totals, sorting and record
// actions. The setup stores the widgets in window members and ends with a first refresh; each
// later refresh reads the filters, refills the table with coloured items and recomputes the total
// and the breakdown by type. While filling, it sums the listed rows, and it turns to the store for
// figures when the row limit may have cut the list. Adding, editing and deleting expenses share
// one action bundle, while new articles have a dialog of their own and leave the overview figures
// alone.
const int kAmountColumn = 4;
// Both indexes count from 0 and must match the header list in the setup and the cell order used by
// the refresh: ID, date, type, article, amount, description. Moving a column means changing them
// too.
const int kDescriptionColumn = 5;

// A money cell that shows the formatted amount but sorts by the amount itself, so that a click on
// "Сумма" puts 50,00 ₽ before 1 500,00 ₽ rather than ordering the texts digit by digit.
class AmountItem : public QTableWidgetItem
{
public:
    AmountItem(const QString& text, double amount)
        : QTableWidgetItem(text)
        , amount_(amount)
    {
    }

    // The table calls this when it sorts a column. The other cell may be a plain item, so the cast
    // is checked and the comparison falls back to the base class when it fails.
    bool operator<(const QTableWidgetItem& other) const override
    {
        if (const auto* amount = dynamic_cast<const AmountItem*>(&other))
            return amount_ < amount->amount_;
        return QTableWidgetItem::operator<(other);
    }

private:
    // Fixed at construction and not tied to the cell's text. A changed amount needs a new item,
    // which the refresh creates for each row it fills.
    double amount_;
};

// Compares with the codes of the three known types; a code that matches none of them gets black.
QColor type_colour(const QString& code)
{
    if (code == InfraCategoryType::PURCHASE.code())
        return QColor(QStringLiteral("#2196F3"));
    if (code == InfraCategoryType::SALARY.code())
        return QColor(QStringLiteral("#4CAF50"));
    if (code == InfraCategoryType::BUILDING.code())
        return QColor(QStringLiteral("#FF9800"));
    return QColor(QStringLiteral("#000000"));
}
} // namespace

void MainWindow::setup_infrastructure_tab()
{
    auto* page = new QWidget(tab_widget);
    auto* layout = new QVBoxLayout(page);

    auto* title = new QLabel(QStringLiteral("🏢 Расходы на содержание внутренней инфраструктуры"));
    title->setObjectName(QStringLiteral("infrastructure_title_label"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: #1976D2; "
                                        "background-color: #E3F2FD; padding: 10px; border-radius: 5px; margin: 5px;"));
    layout->addWidget(title);

    auto* filter_box = new QGroupBox(QStringLiteral("Фильтры"));
    auto* grid = new QGridLayout(filter_box);
    grid->addWidget(new QLabel(QStringLiteral("С:")), 0, 0);
    infrastructure_start_date
        = record_tab::make_date_edit(record_tab::default_period_start(), QStringLiteral("infrastructure_start_date"));
    grid->addWidget(infrastructure_start_date, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("По:")), 0, 2);
    infrastructure_end_date
        = record_tab::make_date_edit(clock_seam::today(), QStringLiteral("infrastructure_end_date"));
    grid->addWidget(infrastructure_end_date, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Вид затрат:")), 1, 0);
    infrastructure_type_filter = new QComboBox;
    infrastructure_type_filter->setObjectName(QStringLiteral("infrastructure_type_filter"));
    // In each pair the first part is the code kept as item data and the second the visible text.
    // Clearing the filters selects index 0, so the first pair has to be the choice that sets no
    // type condition.
    for (const auto& type : InfraCategoryType::get_all_for_combo())
        infrastructure_type_filter->addItem(type.second, type.first);
    grid->addWidget(infrastructure_type_filter, 1, 1);
    auto* apply = new QPushButton(QStringLiteral("Применить фильтры"));
    grid->addWidget(apply, 1, 2);
    auto* clear = new QPushButton(QStringLiteral("Очистить"));
    grid->addWidget(clear, 1, 3);
    // Column 4 holds no widget. It takes up the spare width, so the inputs in columns 0 to 3 stay
    // together on the left.
    grid->setColumnStretch(4, 1);
    infrastructure_rows = new ledger_tab::RowLimit(QStringLiteral("infrastructure"), 1000, page);
    // Connected before the refresh and clear handlers, because Qt calls direct connections in the
    // order they were made: the query must see the row limit already reset.
    connect(apply, &QPushButton::clicked, infrastructure_rows, &ledger_tab::RowLimit::reset);
    connect(clear, &QPushButton::clicked, infrastructure_rows, &ledger_tab::RowLimit::reset);
    connect_guarded(apply, &QPushButton::clicked, &MainWindow::refresh_infrastructure);
    connect_guarded(clear, &QPushButton::clicked, &MainWindow::clear_infrastructure_filters);
    connect_guarded(infrastructure_rows, &ledger_tab::RowLimit::show_all_requested,
                    &MainWindow::refresh_infrastructure);
    layout->addWidget(filter_box);

    auto* totals_box = new QGroupBox(QStringLiteral("Итоги за период"));
    auto* totals = new QVBoxLayout(totals_box);
    infrastructure_total_label = new QLabel(QStringLiteral("Общая сумма: 0,00 ₽"));
    infrastructure_total_label->setObjectName(QStringLiteral("infrastructure_total_label"));
    infrastructure_total_label->setAlignment(Qt::AlignCenter);
    infrastructure_total_label->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold; color: #1976D2; "
                                                             "background-color: #E8F5E9; padding: 10px; "
                                                             "border-radius: 5px;"));
    totals->addWidget(infrastructure_total_label);
    infrastructure_summary_label = new QLabel(QStringLiteral("По видам затрат: загрузка..."));
    infrastructure_summary_label->setObjectName(QStringLiteral("infrastructure_summary_label"));
    infrastructure_summary_label->setStyleSheet(
        QStringLiteral("background-color: #F5F5F5; padding: 5px; border-radius: 3px;"));
    totals->addWidget(infrastructure_summary_label);
    // On a line of its own: the button row of this tab is full.
    totals->addWidget(infrastructure_rows, 0, Qt::AlignRight);
    layout->addWidget(totals_box);

    auto* buttons = new QHBoxLayout;
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("➕ Добавить расход")), &QPushButton::clicked,
                    &MainWindow::add_infrastructure_expense);
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("✏️ Редактировать")),
                    &QPushButton::clicked, &MainWindow::edit_infrastructure_expense);
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("🗑️ Удалить")), &QPushButton::clicked,
                    &MainWindow::delete_infrastructure_expense);
    buttons->addStretch();
    // Ties each button caption to the cost type its new article will belong to, so one loop can
    // create and connect all three.
    const std::pair<const char*, InfraCategoryType> new_article_buttons[] = {
        {"➕ Новая покупка", InfraCategoryType::PURCHASE},
        {"➕ Новая должность", InfraCategoryType::SALARY},
        {"➕ Новый расход", InfraCategoryType::BUILDING},
    };
    for (const auto& b : new_article_buttons) {
        // The lambda outlives both the array and the loop, so it captures this copy of the code by
        // value. Capturing b by reference would leave the click handler with a dangling reference.
        const QString code = b.second.code();
        // The handler needs an argument, the code, so a lambda calls it through guarded instead of
        // using connect_guarded with a plain member function as the other buttons do.
        connect(record_tab::add_button(buttons, QString::fromUtf8(b.first)), &QPushButton::clicked, this,
                [this, code] { guarded([this, code] { add_infrastructure_category(code); }); });
    }
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("🔄 Обновить")), &QPushButton::clicked,
                    &MainWindow::refresh_infrastructure);
    infrastructure_search = record_tab::add_search_field(buttons, QStringLiteral("infrastructure_search"), this,
                                                         &MainWindow::refresh_infrastructure);
    layout->addLayout(buttons);

    infrastructure_table = record_tab::make_table({QStringLiteral("ID"), QStringLiteral("Дата"),
                                                   QStringLiteral("Вид затрат"), QStringLiteral("Статья расходов"),
                                                   QStringLiteral("Сумма"), QStringLiteral("Описание")},
                                                  QStringLiteral("infrastructure_table"));
    // No column is sorted until the user clicks a header: the rows keep the store's order (latest first).
    infrastructure_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Turning sorting on sorts at once by the header's current indicator. That is why the
    // indicator is set to -1 first: no column is chosen, and the store's order stands.
    infrastructure_table->setSortingEnabled(true);
    layout->addWidget(infrastructure_table);
    record_tab::edit_on_double_click(this, infrastructure_table, &MainWindow::edit_infrastructure_expense);

    tab_widget->addTab(page, QStringLiteral("🏗️ Инфраструктура"));
    // Runs after the table, labels, search field and row limit exist, since it uses them all. It
    // replaces the placeholder texts of the two labels.
    refresh_infrastructure();
}

void MainWindow::refresh_infrastructure()
{
    // Only the two dates are given here. This tab has no vehicle filter, and its type is read from
    // its own combo on the next line, so only the date accessors of the struct are used.
    const ledger_tab::Filters filters {infrastructure_start_date, infrastructure_end_date};
    const QString type = infrastructure_type_filter->currentData().toString();
    const QString search = record_tab::search_text(infrastructure_search);
    const QList<Record> expenses = db->get_infrastructure_expenses(filters.start_text(), filters.end_text(), type,
                                                                   QVariant(), infrastructure_rows->limit(), search);

    // The fill suspends sorting, so that each row holds the cells of one expense, and sorts again by the
    // column and direction the user chose last.
    record_tab::Fill fill(infrastructure_table, expenses.size());
    double total = 0.0;
    // Per type display name, in the order in which each type first appears in the rows.
    QList<QPair<QString, double>> per_type;
    // One pass fills the table and adds up the amounts. The number r is both the index in the list
    // and the table row, which holds only while sorting is suspended.
    for (int r = 0; r < expenses.size(); ++r) {
        const Record& expense = expenses[r];
        const QString code = expense.text(QStringLiteral("category_type"));
        const QString type_name = InfraCategoryType::get_display_name(code);
        const double amount = expense.number(QStringLiteral("amount"));
        const QStringList cells
            = ledger_tab::entry_cells(expense, {type_name, expense.text(QStringLiteral("category_name"))});
        const QColor colour = type_colour(code);
        for (int col = 0; col < cells.size(); ++col) {
            // The amount cell gets the sortable item and the others plain ones. setItem hands
            // ownership to the table, so nothing is deleted here.
            auto* item = col == kAmountColumn ? new AmountItem(cells[col], amount) : new QTableWidgetItem(cells[col]);
            item->setForeground(colour);
            // Clears just the editable bit and leaves the other flags as they were, so cells can
            // still be selected but not typed into.
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            infrastructure_table->setItem(r, col, item);
        }
        total += amount;
        // A linear search keeps the order of first appearance, which a sorted map would lose. Rows
        // of 100 for purchases, 200 for salaries and 50 for purchases give purchases 150, salaries
        // 200 and a total of 350.
        auto it = std::find_if(per_type.begin(), per_type.end(), [&](const auto& p) { return p.first == type_name; });
        if (it == per_type.end())
            per_type.append({type_name, amount});
        else
            it->second += amount;
    }
    // Called once every cell is in place, as sorting during the fill could move a half-filled row
    // and put its remaining cells into another one.
    fill.finish();

    // The figures cover every expense the filters select; with rows left out of the table they come
    // from the store, not from the rows listed.
    const Record totals = infrastructure_rows->may_cut(expenses.size())
        ? db->get_infrastructure_totals(filters.start_text(), filters.end_text(), type, search)
        : Record {{QStringLiteral("count"), qint64(expenses.size())}, {QStringLiteral("total"), total}};
    // When nothing can have been cut, this is simply the number of rows just listed, taken from
    // the record built above without another query.
    const qint64 selected = totals.integer(QStringLiteral("count"));
    infrastructure_rows->update(expenses.size(), selected);
    // Decides by the real counts. If the store reports 1000 selected and 1000 are listed, the sums
    // from the loop are complete and stay; with 1200 selected and 1000 listed, the loop missed 200
    // expenses and its total is replaced.
    if (expenses.size() < selected) {
        total = totals.number(QStringLiteral("total"));
        per_type.clear();
        for (const Record& group : db->get_infrastructure_summary(filters.start_text(), filters.end_text())) {
            if (means_no_condition(type) || group.text(QStringLiteral("category_type")) == type)
                per_type.append({group.text(QStringLiteral("type_name")), group.number(QStringLiteral("total"))});
        }
    }
    infrastructure_total_label->setText(QStringLiteral("ИТОГО: ") + format_currency(total));
    QString summary = QStringLiteral("По видам затрат: ");
    for (const auto& type_total : per_type)
        summary += QStringLiteral("%1: %2  ").arg(type_total.first, format_currency(type_total.second));
    infrastructure_summary_label->setText(summary);
}

// Resets the widgets first and refreshes once at the end, because the refresh takes its conditions
// from them. The start date is computed again on each call, and today's date is read afresh, so a
// window left open overnight gets the new day.
void MainWindow::clear_infrastructure_filters()
{
    record_tab::clear_search(infrastructure_search);
    infrastructure_start_date->setDate(record_tab::default_period_start());
    infrastructure_end_date->setDate(clock_seam::today());
    infrastructure_type_filter->setCurrentIndex(0);
    refresh_infrastructure();
}

// The dialog writes the article itself before it reports acceptance, so only the display is left
// to update here. Cancelling returns early, with no refresh and no status message.
void MainWindow::add_infrastructure_category(const QString& category_type)
{
    InfrastructureCategoryDialog dialog(db, category_type, this);
    if (ui::exec_dialog(dialog) != QDialog::Accepted)
        return;
    // No money changed: the overview stays as it is.
    refresh_infrastructure();
    show_status(QStringLiteral("Новая позиция добавлена"));
}

namespace {
// Gathers what the shared add, edit and remove steps need for expenses: the dialog, the callback
// that refreshes this tab and then the overview, the delete call, the question and the messages.
// The lambdas hold plain pointers, so the window, table and manager must exist while the bundle is
// in use.
record_tab::Actions infrastructure_actions(MainWindow* window, QTableWidget* table)
{
    DatabaseManager* db = window->db;
    return {window,
            table,
            record_tab::dialog_of<InfrastructureExpenseDialog>(db, window),
            [window] {
                window->refresh_infrastructure();
                window->update_overview_stats();
            },
            [db](qint64 id) { db->delete_infrastructure_expense(id); },
            [table] {
                // Reads the table when the question is asked, so it describes the row that is
                // current at that moment. The description is cut to 30 characters to keep the
                // message short, and both values are inserted in one pass, so a %1 inside the
                // description stays as it is.
                return QStringLiteral("Вы уверены, что хотите удалить расход на сумму %1\n(%2...) ?")
                    .arg(record_tab::current_text(table, kAmountColumn),
                         record_tab::current_text(table, kDescriptionColumn).left(30));
            },
            {QStringLiteral("Выберите расход для редактирования"), QStringLiteral("Выберите расход для удаления"),
             QStringLiteral("Расход добавлен"), QStringLiteral("Расход обновлен"), QStringLiteral("Расход удален")}};
}
} // namespace

// The bundle is a temporary that lasts until the end of the statement; the edit and delete
// handlers below build their own in the same way.
void MainWindow::add_infrastructure_expense()
{
    infrastructure_actions(this, infrastructure_table).add();
}

void MainWindow::edit_infrastructure_expense()
{
    infrastructure_actions(this, infrastructure_table).edit();
}

void MainWindow::delete_infrastructure_expense()
{
    infrastructure_actions(this, infrastructure_table).remove();
}
