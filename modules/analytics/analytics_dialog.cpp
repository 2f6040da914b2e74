// The window of the per-vehicle analytics.
#include "modules/analytics/analytics_dialog.h"

#include "app/record_tab.h"
#include "app/ui_seams.h"
#include "modules/analytics/charts.h"
#include "modules/analytics/vehicle_table_model.h"
#include "store/clock.h"
#include "store/database_manager.h"

#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

using namespace QtCharts;

namespace analytics {

namespace {

// Makes a grey explanatory label. Word wrap lets the long notes under the table break over several
// lines instead of forcing the window to their full width.
QLabel* hint(const QString& text, const QString& object_name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(object_name);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #666;"));
    return label;
}

// Both charts start from this view. The minimum height of 280 stays for the monthly chart, while
// refresh_period() replaces it for the profit chart.
QChartView* chart_view(const QString& object_name, QWidget* parent)
{
    auto* view = new QChartView(parent);
    view->setObjectName(object_name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(280);
    return view;
}

// Puts a new chart into the view and lets the old one go.
void show_chart(QChartView* view, QChart* chart)
{
    // The old chart is read before setChart(), because the view takes ownership of the new chart
    // and hands the old one back to the caller. Deleting it only after the swap means the view
    // never points at a destroyed chart; without the delete every refresh would leave one chart
    // behind.
    QChart* old = view->chart();
    view->setChart(chart);
    delete old;
}

} // namespace

AnalyticsDialog::AnalyticsDialog(const DatabaseManager& db, QWidget* parent)
    : BaseDialog(parent)
    , db_(db)
{
    setWindowTitle(QStringLiteral("Аналитика по ТС"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    auto* period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("С:"), this));
    start_date_
        = record_tab::make_date_edit(record_tab::default_period_start(), QStringLiteral("analytics_start_date"), this);
    period->addWidget(start_date_);
    period->addWidget(new QLabel(QStringLiteral("По:"), this));
    end_date_ = record_tab::make_date_edit(clock_seam::today(), QStringLiteral("analytics_end_date"), this);
    period->addWidget(end_date_);
    // The quick periods differ only in text, object name and the method they call, so one loop
    // builds and connects them. The texts hold Cyrillic and are read as UTF-8, the object names
    // are plain Latin.
    const struct
    {
        const char* text;
        const char* name;
        void (AnalyticsDialog::*apply)();
    } quick[] = {{"Текущий месяц", "analytics_current_month", &AnalyticsDialog::set_current_month},
                 {"Прошлый месяц", "analytics_previous_month", &AnalyticsDialog::set_previous_month},
                 {"Текущий год", "analytics_current_year", &AnalyticsDialog::set_current_year},
                 {"Всё время", "analytics_all_time", &AnalyticsDialog::set_all_time}};
    for (const auto& q : quick) {
        QPushButton* button = record_tab::add_button(period, QString::fromUtf8(q.text));
        button->setObjectName(QString::fromLatin1(q.name));
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter pressed in a
        // date field could then click one of them.
        button->setAutoDefault(false);
        // The lambda takes a copy of the method pointer: the table is a local of the constructor
        // and is gone by the time the button is clicked.
        const auto apply = q.apply;
        connect(button, &QPushButton::clicked, this, [this, apply] { guarded([this, apply] { (this->*apply)(); }); });
    }
    period->addStretch();
    QPushButton* export_button = record_tab::add_button(period, QStringLiteral("📥 Экспорт в Excel"));
    export_button->setObjectName(QStringLiteral("analytics_export"));
    export_button->setAutoDefault(false);
    connect(export_button, &QPushButton::clicked, this, [this] { guarded([this] { export_table(); }); });
    layout->addLayout(period);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    auto* table_box = new QWidget(splitter);
    auto* table_layout = new QVBoxLayout(table_box);
    table_layout->setContentsMargins(0, 0, 0, 0);
    model_ = new VehicleTableModel(this);
    proxy_ = new VehicleSortProxy(this);
    proxy_->setSourceModel(model_);
    // Sorting reads Qt::UserRole instead of the default display role, so the order does not have
    // to follow the formatted cell text.
    proxy_->setSortRole(Qt::UserRole);
    table_ = new QTableView(table_box);
    table_->setObjectName(QStringLiteral("analytics_table"));
    table_->setModel(proxy_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setSortingEnabled(true);
    // Enabling sorting applies whatever the header indicator holds at that moment; this call then
    // sets the opening order, by plate ascending.
    table_->sortByColumn(PLATE, Qt::AscendingOrder);
    table_layout->addWidget(table_);
    table_layout->addWidget(hint(QStringLiteral("Пробег за период — разница последних показаний одометра (ТО, замена "
                                                "масла, текущий пробег ТС на сегодня) на конец и на начало периода; "
                                                "без обоих показаний — «нет данных»."),
                                 QStringLiteral("analytics_km_rule"), table_box));
    table_layout->addWidget(
        hint(QStringLiteral("Итоги доходов и расходов совпадают с обзором за тот же период, кроме "
                            "налогов и инфраструктуры: они не относятся к ТС и в таблицу не входят. "
                            "Техобслуживание показано отдельно и, как в обзоре, не вычитается из "
                            "прибыли (его работы и запчасти обычно записаны и в расходах)."),
             QStringLiteral("analytics_totals_note"), table_box));

    auto* charts = new QWidget(splitter);
    auto* charts_layout = new QHBoxLayout(charts);
    charts_layout->setContentsMargins(0, 0, 0, 0);
    // The profit chart grows with the fleet, a row per plate, and scrolls inside its area.
    auto* profit_scroll = new QScrollArea(charts);
    profit_scroll->setObjectName(QStringLiteral("analytics_profit_scroll"));
    // The area stretches the chart to its own size but not below the chart's minimum height. That
    // minimum, set in refresh_period(), is what makes the scroll bar appear.
    profit_scroll->setWidgetResizable(true);
    profit_scroll->setFrameShape(QFrame::NoFrame);
    profit_chart_ = chart_view(QStringLiteral("analytics_profit_chart"), profit_scroll);
    profit_scroll->setWidget(profit_chart_);
    charts_layout->addWidget(profit_scroll, 1);
    auto* monthly_box = new QWidget(charts);
    auto* monthly_layout = new QVBoxLayout(monthly_box);
    monthly_layout->setContentsMargins(0, 0, 0, 0);
    auto* vehicle_row = new QHBoxLayout;
    vehicle_row->addWidget(new QLabel(QStringLiteral("ТС:"), monthly_box));
    month_vehicle_ = new QComboBox(monthly_box);
    month_vehicle_->setObjectName(QStringLiteral("analytics_monthly_vehicle"));
    // Filled before its signal is connected: a change of index during filling would otherwise call
    // refresh_months() while monthly_chart_ has not been made yet.
    record_tab::fill_vehicle_filter(month_vehicle_, db_.get_all_vehicles(), QStringLiteral("Весь парк"));
    vehicle_row->addWidget(month_vehicle_);
    vehicle_row->addStretch();
    monthly_layout->addLayout(vehicle_row);
    monthly_chart_ = chart_view(QStringLiteral("analytics_monthly_chart"), monthly_box);
    monthly_layout->addWidget(monthly_chart_, 1);
    charts_layout->addWidget(monthly_box, 1);
    // The two boxes entered the splitter by being created as its children, so index 0 is the table
    // and index 1 the charts. Equal factors share extra height evenly.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    // The Close button has the reject role, so its click arrives as rejected().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The first fill runs before the connections below and outside guarded(). An exception here
    // leaves the constructor and passes through VehicleAnalytics::run() to the main window's
    // guard, so the window is not shown half filled.
    refresh_period();
    refresh_months();
    // Every change of a date recomputes, as on the overview; a quick period sets both dates at once.
    connect(start_date_, &QDateEdit::dateChanged, this, [this] { guarded([this] { refresh_period(); }); });
    connect(end_date_, &QDateEdit::dateChanged, this, [this] { guarded([this] { refresh_period(); }); });
    // QOverload picks the int form, since Qt 5 also has a currentIndexChanged signal with a text.
    connect(month_vehicle_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { guarded([this] { refresh_months(); }); });
    resize(1400, 900);
}

// Button and field handlers run their work through here, because an exception must not travel out
// of a slot into Qt's event loop. The window stays open after the warning.
void AnalyticsDialog::guarded(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        ui::warning(this, QStringLiteral("Ошибка"), error_text(e));
    }
}

// With the signals live, moving from 1–15 March to February would first compute 1 February to 15
// March, then the right period. Blocked, the two fields change silently and one explicit refresh
// follows, which also runs when neither date differs from before. The blockers release the signals
// on return, also when the refresh throws.
void AnalyticsDialog::set_period(const QDate& start, const QDate& end)
{
    const QSignalBlocker block_start(start_date_);
    const QSignalBlocker block_end(end_date_);
    start_date_->setDate(start);
    end_date_->setDate(end);
    refresh_period();
}

void AnalyticsDialog::set_current_month()
{
    const QDate today = clock_seam::today();
    // The period ends today, not on the last day of the month; on the 1st it is a single day.
    set_period(QDate(today.year(), today.month(), 1), today);
}

void AnalyticsDialog::set_previous_month()
{
    // Going to the 1st before stepping back a month avoids day clamping and crosses the year: 10
    // January 2025 gives 1 December 2024. The end is the day before the next month's 1st, so for
    // any day of March 2024 the period is 1 to 29 February.
    const QDate first = QDate(clock_seam::today().year(), clock_seam::today().month(), 1).addMonths(-1);
    set_period(first, first.addMonths(1).addDays(-1));
}

void AnalyticsDialog::set_current_year()
{
    const QDate today = clock_seam::today();
    set_period(QDate(today.year(), 1, 1), today);
}

void AnalyticsDialog::set_all_time()
{
    const QDate today = clock_seam::today();
    // When no first record date is found, the period shrinks to today alone.
    set_period(first_record_date(db_).value_or(today), today);
}

// One set of figures feeds both the table and the profit chart, so the two cannot disagree about
// the period. Today is passed besides the two dates, since the current mileage counts as a reading
// of today.
void AnalyticsDialog::refresh_period()
{
    const PeriodFigures figures = period_figures(db_, start_date_->date(), end_date_->date(), clock_seam::today());
    model_->set_figures(figures);
    // Column widths are measured from the cell contents, so this follows the new figures.
    table_->resizeColumnsToContents();
    profit_chart_->setMinimumHeight(profit_chart_height(figures.vehicles.size()));
    show_chart(profit_chart_, make_profit_chart(figures.vehicles));
}

// The months are counted from today and not from the date fields, which is why a change of period
// leaves this chart alone and only the vehicle choice redraws it.
void AnalyticsDialog::refresh_months()
{
    const QVariant vehicle = record_tab::current_data(month_vehicle_);
    show_chart(monthly_chart_,
               make_monthly_chart(monthly_figures(db_, clock_seam::today(), vehicle), month_vehicle_->currentText()));
}

} // namespace analytics
