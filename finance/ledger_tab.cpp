// What the ledger tabs share.
#include "finance/ledger_tab.h"

#include "app/formatters.h"
#include "app/record_tab.h"
#include "store/clock.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ledger_tab {

namespace {
// Builds the filter boxes and button rows of the ledger tabs, limits how many rows a tab lists and
// turns records into table cells. The make functions return a box or row for the caller to place
// and hand its widgets back through the out structure, so that the caller can connect them and
// read the filters later. A tab passes limit() to its query, fills the table from entry_cells
// through fill_table, then calls update() with the counts so that the note fits the table.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

void add_date_range(QHBoxLayout* row, const QString& prefix, Filters& out)
{
    row->addWidget(new QLabel(QStringLiteral("С:")));
    out.start = record_tab::make_date_edit(record_tab::default_period_start(), prefix + QStringLiteral("_start_date"));
    row->addWidget(out.start);
    row->addWidget(new QLabel(QStringLiteral("По:")));
    out.end = record_tab::make_date_edit(clock_seam::today(), prefix + QStringLiteral("_end_date"));
    row->addWidget(out.end);
}

void add_apply_and_clear(QHBoxLayout* row, Filters& out)
{
    out.apply = record_tab::add_button(row, QStringLiteral("Применить"));
    out.clear = record_tab::add_button(row, QStringLiteral("Очистить"));
}
} // namespace

// The start widget must be set before this is called; of the input widgets only the two lists may
// be null. 5 March 2024 gives "2024-03-05", a form in which text order is also date order.
QString Filters::start_text() const
{
    return start->date().toString(kDateFormat);
}

QString Filters::end_text() const
{
    return end->date().toString(kDateFormat);
}

QString Filters::category_text() const
{
    return category ? category->currentText() : QString();
}

QVariant Filters::vehicle_id() const
{
    return vehicle ? record_tab::current_data(vehicle) : QVariant();
}

// Const because it changes the widgets and not the pointers, so it also works on a temporary
// Filters made of just the two dates. It leaves the listing to the caller, who refreshes
// afterwards.
void Filters::reset() const
{
    start->setDate(record_tab::default_period_start());
    end->setDate(clock_seam::today());
    for (QComboBox* list : {category, vehicle}) {
        // A ledger filtered by date alone leaves both lists null.
        if (list)
            list->setCurrentIndex(0);
    }
}

QGroupBox* make_filter_box(const QString& prefix, const QStringList& categories_with_all, const QList<Record>& vehicles,
                           Filters& out)
{
    auto* box = new QGroupBox(QStringLiteral("Фильтры"));
    auto* rows = new QVBoxLayout(box);

    auto* dates = new QHBoxLayout;
    add_date_range(dates, prefix, out);
    dates->addStretch();
    rows->addLayout(dates);

    auto* lists = new QHBoxLayout;
    lists->addWidget(new QLabel(QStringLiteral("Категория:")));
    out.category = new QComboBox;
    out.category->setObjectName(prefix + QStringLiteral("_category_filter"));
    out.category->addItems(categories_with_all);
    lists->addWidget(out.category);
    lists->addWidget(new QLabel(QStringLiteral("ТС:")));
    out.vehicle = new QComboBox;
    out.vehicle->setObjectName(prefix + QStringLiteral("_vehicle_filter"));
    record_tab::fill_vehicle_filter(out.vehicle, vehicles, QStringLiteral("Все"));
    lists->addWidget(out.vehicle);
    add_apply_and_clear(lists, out);
    lists->addStretch();
    rows->addLayout(lists);
    return box;
}

QGroupBox* make_date_filter_box(const QString& prefix, Filters& out)
{
    auto* box = new QGroupBox(QStringLiteral("Фильтры по дате"));
    auto* row = new QHBoxLayout(box);
    add_date_range(row, prefix, out);
    add_apply_and_clear(row, out);
    row->addStretch();
    return box;
}

QHBoxLayout* make_buttons(const QString& add_text, const QString& tooltip, Buttons& out)
{
    auto* row = new QHBoxLayout;
    out.add = record_tab::add_button(row, add_text, tooltip);
    out.edit = record_tab::add_button(row, QStringLiteral("✏️ Редактировать"));
    out.remove = record_tab::add_button(row, QStringLiteral("🗑️ Удалить"));
    out.refresh = record_tab::add_button(row, QStringLiteral("🔄 Обновить"));
    row->addStretch();
    return row;
}

// The row stays out of sight until update() first finds that rows were left out.
RowLimit::RowLimit(const QString& prefix, int limit, QWidget* parent)
    : QWidget(parent)
    , limit_(limit)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    note_ = new QLabel(this);
    note_->setObjectName(prefix + QStringLiteral("_rows_note"));
    show_all_ = new QPushButton(QStringLiteral("Показать все"), this);
    show_all_->setObjectName(prefix + QStringLiteral("_show_all"));
    row->addWidget(note_);
    row->addWidget(show_all_);
    connect(show_all_, &QPushButton::clicked, this, [this] {
        // Set before the signal: a directly connected refresh reads limit() during the emit and
        // must already get 0.
        all_ = true;
        emit show_all_requested();
    });
    // An explicit hide, so that showing the parent later does not bring the row up with it.
    setVisible(false);
}

void RowLimit::update(int shown, qint64 selected)
{
    const QString text = note(shown, selected);
    note_->setText(text);
    // Hidden, not merely empty: the button row then looks as it always did.
    setVisible(!text.isEmpty());
}

QString RowLimit::note(int shown, qint64 selected)
{
    // The selected count may come from a second query, so a count below the rows shown is treated
    // as complete too. 40 shown of 40 gives no text; 100 shown of 1046 gives the note.
    if (shown >= selected)
        return QString();
    return QStringLiteral("показаны %1 последних из %2").arg(format_mileage(shown), format_mileage(double(selected)));
}

// The order has to match the headers of the tab's table. With one own column the row has five
// cells: id, date, own column, amount, description.
QStringList entry_cells(const Record& entry, const QStringList& own_columns)
{
    QStringList cells {entry.text(QStringLiteral("id")), entry.text(QStringLiteral("date"))};
    cells << own_columns;
    cells << format_currency(entry.value(QStringLiteral("amount"))) << entry.text(QStringLiteral("description"));
    return cells;
}

// Each row is walked by its own length, so the caller must supply as many cells as the table has
// columns. finish() comes after the last cell because the columns are fitted to the texts.
void fill_table(QTableWidget* table, const QList<QStringList>& rows)
{
    record_tab::Fill fill(table, rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        for (int col = 0; col < rows[r].size(); ++col)
            record_tab::set_cell(table, r, col, rows[r][col]);
    }
    fill.finish();
}

} // namespace ledger_tab
