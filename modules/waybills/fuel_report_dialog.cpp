// The fuel report window and its workbook.
#include "modules/waybills/fuel_report_dialog.h"

#include "app/features.h"
#include "app/formatters.h"
#include "app/record_tab.h"
#include "app/ui_seams.h"
#include "export/save_location.h"
#include "export/xlsx_workbook.h"
#include "modules/waybills/fuel_norm.h"
#include "store/clock.h"
#include "store/database_manager.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>

using namespace QtCharts;

namespace waybills {

namespace {

// The order is shared with cells(), while shown() and fill() pick formats and colours by column
// index. Moving a column means changing all four.
QStringList headers(const QString& first)
{
    return {first,
            QStringLiteral("Путевых листов"),
            QStringLiteral("Пробег, км"),
            QStringLiteral("По норме, л"),
            QStringLiteral("Факт, л"),
            QStringLiteral("Отклонение, л"),
            QStringLiteral("Отклонение, %"),
            QStringLiteral("Факт, л/100 км")};
}

// The figures of one row as workbook cells: numbers rounded as shown, no value where none applies.
QVariantList cells(const QString& name, const FuelSums& s)
{
    // The same rounding as litres(), so the workbook's number and the text on screen agree.
    const auto two = [](double v) { return std::round(v * 100.0) / 100.0; };
    const auto pct = s.deviation_pct();
    const auto per = s.per_100km();
    // The percentage and the litres per 100 km can be absent; an invalid QVariant keeps that apart
    // from a real zero and is shown as a dash.
    return {name,
            s.waybills,
            s.km,
            two(s.norm),
            two(s.actual),
            two(s.deviation()),
            pct ? QVariant(two(*pct)) : QVariant(),
            per ? QVariant(two(*per)) : QVariant()};
}

QString shown(const QVariant& v, int column)
{
    if (!v.isValid())
        return QStringLiteral("—");
    if (column == 0)
        return v.toString();
    if (column <= 2)
        return format_mileage(v.toDouble());
    QString t = litres_text(v.toDouble());
    if ((column == 5 || column == 6) && v.toDouble() > 0)
        t.prepend(QLatin1Char('+'));
    return t;
}

void fill(QTableWidget* table, const QList<QVariantList>& rows)
{
    // rows[0] are the headers; the table has no hidden id column.
    table->setRowCount(rows.size() - 1);
    // Starts at 1 to pass over the headers, hence r - 1 for the table's row. The list must hold at
    // least the header row.
    for (int r = 1; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            auto* item = new QTableWidgetItem(shown(rows[r][c], c));
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            item->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
            // The last row is taken for the total, so vehicle_rows() and month_rows() must both
            // end with one.
            if (r == rows.size() - 1) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold); // the fleet's or the period's total
            }
            // Red marks an overspend in litres only; savings and the percentage column keep the
            // normal colour.
            if (c == 5 && rows[r][c].toDouble() > 0)
                item->setForeground(QColor("#C62828"));
            // The table takes ownership of the item and deletes the one it replaces, so a refill
            // needs no clearing first.
            table->setItem(r - 1, c, item);
        }
    }
    table->resizeColumnsToContents();
}

// Makes the table empty, with its columns fixed by the header; fill() later changes only the rows.
// The parent owns it.
QTableWidget* new_table(const QStringList& header, const QString& name, QWidget* parent)
{
    auto* table = new QTableWidget(0, header.size(), parent);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(header);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// Builds a new chart from the vehicles' figures each time. It has no parent, so the caller must
// hand it to a view or delete it.
QChart* make_chart(const FuelReport& report)
{
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("Расход топлива по норме и фактически, л"));
    chart->setAnimationOptions(QChart::NoAnimation);
    auto* norm = new QBarSet(QStringLiteral("По норме"));
    norm->setColor(QColor("#2196F3"));
    auto* actual = new QBarSet(QStringLiteral("Фактически"));
    actual->setColor(QColor("#FF9800"));
    QStringList plates;
    double top = 0;
    // Both bar sets and the plates grow in the same pass, because the axis matches a label to its
    // bars by position alone.
    for (const VehicleFuel& v : report.vehicles) {
        *norm << v.sums.norm;
        *actual << v.sums.actual;
        plates << v.plate;
        top = std::max({top, v.sums.norm, v.sums.actual});
    }
    auto* series = new QBarSeries;
    series->append(norm);
    series->append(actual);
    // The series must be in the chart before an axis is attached to it, and each axis must be
    // added to the chart before attachAxis().
    chart->addSeries(series);
    auto* x = new QBarCategoryAxis;
    x->append(plates);
    // Labels stand upright from the 13th plate on and shrink from the 25th, to fit a large fleet.
    x->setLabelsAngle(plates.size() > 12 ? -90 : 0);
    QFont small = x->labelsFont();
    small.setPointSizeF(plates.size() > 24 ? 7.0 : 8.5);
    x->setLabelsFont(small);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto* y = new QValueAxis;
    // Leaves 5 % above the tallest bar, 210 for a top of 200, before the limits are moved to round
    // numbers. With no fuel at all the axis still gets a range, 0 to 100.
    y->setRange(0, top > 0 ? top * 1.05 : 100);
    y->applyNiceNumbers();
    y->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

} // namespace

// The rows go to both the screen and the workbook: headers first, then the vehicles, then the
// fleet's total taken from the report and not added up again.
QList<QVariantList> FuelReportDialog::vehicle_rows(const FuelReport& report)
{
    QList<QVariantList> rows;
    QVariantList header;
    for (const QString& h : headers(QStringLiteral("ТС")))
        header << h;
    rows << header;
    for (const VehicleFuel& v : report.vehicles)
        rows << cells(v.plate + (v.model.isEmpty() ? QString() : QStringLiteral(" (") + v.model + QLatin1Char(')')),
                      v.sums);
    rows << cells(QStringLiteral("Весь парк"), report.fleet);
    return rows;
}

// The total is added up from the months and not taken from report.fleet, because the months may
// belong to one chosen vehicle while the fleet's figures cover all.
QList<QVariantList> FuelReportDialog::month_rows(const FuelReport& report)
{
    QList<QVariantList> rows;
    QVariantList header;
    for (const QString& h : headers(QStringLiteral("Месяц")))
        header << h;
    rows << header;
    FuelSums total;
    for (const MonthFuel& m : report.months) {
        rows << cells(month_name(m.month), m.sums);
        total.add(m.sums);
    }
    rows << cells(QStringLiteral("Итого"), total);
    return rows;
}

FuelReportDialog::FuelReportDialog(const DatabaseManager& db, QWidget* parent)
    : BaseDialog(parent)
    , db_(db)
{
    setWindowTitle(QStringLiteral("📊 Отчёт по топливу"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    // The period opens as the current year up to today.
    const QDate today = clock_seam::today();
    top->addWidget(new QLabel(QStringLiteral("С:"), this));
    from_ = record_tab::make_date_edit(QDate(today.year(), 1, 1), QStringLiteral("fuel_report_start_date"), this);
    top->addWidget(from_);
    top->addWidget(new QLabel(QStringLiteral("По:"), this));
    to_ = record_tab::make_date_edit(today, QStringLiteral("fuel_report_end_date"), this);
    top->addWidget(to_);
    top->addWidget(new QLabel(QStringLiteral("Помесячно:"), this));
    vehicle_ = new QComboBox(this);
    vehicle_->setObjectName(QStringLiteral("fuel_report_vehicle"));
    record_tab::fill_vehicle_filter(vehicle_, db_.get_all_vehicles(), QStringLiteral("Весь парк"));
    top->addWidget(vehicle_);
    QPushButton* apply = record_tab::add_button(top, QStringLiteral("Применить"));
    apply->setObjectName(QStringLiteral("fuel_report_apply"));
    top->addStretch();
    QPushButton* export_button = record_tab::add_button(top, QStringLiteral("📥 Экспорт в Excel"));
    export_button->setObjectName(QStringLiteral("fuel_report_export"));
    // Keeps Enter in the dialog from starting an export.
    export_button->setAutoDefault(false);
    layout->addLayout(top);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    auto* tables = new QTabWidget(splitter);
    tables->setObjectName(QStringLiteral("fuel_report_tabs"));
    vehicles_table_ = new_table(headers(QStringLiteral("ТС")), QStringLiteral("fuel_report_vehicles"), tables);
    months_table_ = new_table(headers(QStringLiteral("Месяц")), QStringLiteral("fuel_report_months"), tables);
    tables->addTab(vehicles_table_, QStringLiteral("По ТС и по парку"));
    tables->addTab(months_table_, QStringLiteral("По месяцам"));
    chart_ = new QChartView(splitter);
    chart_->setObjectName(QStringLiteral("fuel_report_chart"));
    chart_->setRenderHint(QPainter::Antialiasing);
    chart_->setMinimumHeight(300);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);
    layout->addWidget(new QLabel(QStringLiteral("По закрытым путевым листам, датированным в периоде. Отклонение — "
                                                "фактический расход минус расход по норме (плюс — перерасход)."),
                                 this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Wraps an action so that its exception is shown as a message. The inner lambda copies the
    // pointer to the action, since it runs long after the constructor has returned.
    const auto guarded = [this](void (FuelReportDialog::*action)()) {
        return [this, action] {
            try {
                (this->*action)();
            } catch (const std::exception& e) {
                ui::warning(this, QStringLiteral("Ошибка"), error_text(e));
            }
        };
    };
    connect(apply, &QPushButton::clicked, this, guarded(&FuelReportDialog::refresh));
    connect(export_button, &QPushButton::clicked, this, guarded(&FuelReportDialog::export_report));
    // Choosing a vehicle refreshes at once, while changed dates wait for the apply button. The
    // connection is made after the list was filled and the tables and chart exist, so filling it
    // cannot start a refresh too early.
    connect(vehicle_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, guarded(&FuelReportDialog::refresh));
    resize(1300, 720);
    // The first load runs through the same wrapper, so a failed query gives a message and a window
    // without figures, not an exception out of the constructor.
    guarded (&FuelReportDialog::refresh)();
}

void FuelReportDialog::refresh()
{
    // The months follow the chosen vehicle. When one is chosen, a second query reads the whole
    // fleet, and its vehicles and total replace those of the first; the months are left alone.
    report_ = fuel_report(db_, from_->date(), to_->date(), record_tab::current_data(vehicle_));
    // The per-vehicle table is the fleet's whatever the monthly choice.
    const FuelReport fleet
        = is_no_value(record_tab::current_data(vehicle_)) ? report_ : fuel_report(db_, from_->date(), to_->date());
    report_.vehicles = fleet.vehicles;
    report_.fleet = fleet.fleet;
    fill(vehicles_table_, vehicle_rows(report_));
    fill(months_table_, month_rows(report_));
    // setChart() gives the previous chart back to the caller, so it is deleted here, after the
    // view has let go of it. Otherwise each refresh would leave one behind.
    QChart* old = chart_->chart();
    chart_->setChart(make_chart(report_));
    delete old;
}

// Exports report_ as the last refresh left it, without a new query, so the workbook holds the
// figures on screen even if the dates were edited since.
void FuelReportDialog::export_report()
{
    if (!EXCEL_AVAILABLE) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Библиотека libxlsxwriter не установлена"));
        return;
    }
    const QString path = save_location::ask(
        this, QStringLiteral("Сохранить отчёт"),
        QStringLiteral("топливо_%1.xlsx").arg(clock_seam::today().toString(QStringLiteral("yyyyMMdd"))),
        QStringLiteral("Excel файлы (*.xlsx)"), QStringLiteral(".xlsx"));
    // An empty path means the choice was cancelled, so nothing is written or reported.
    if (path.isEmpty())
        return;
    // The period comes from the report and not from the date fields, to match the exported
    // figures.
    const QString period = QStringLiteral("за период с %1 по %2")
                               .arg(report_.from.toString(QStringLiteral("dd.MM.yyyy")),
                                    report_.to.toString(QStringLiteral("dd.MM.yyyy")));
    XlsxWorkbook workbook(QStringLiteral("Топливо по ТС"));
    workbook.append_row({QStringLiteral("Расход топлива по ТС ") + period});
    workbook.append_row({});
    // The rows carry numbers, not the formatted texts of the screen, so they can be calculated
    // with in the workbook.
    for (const QVariantList& row : vehicle_rows(report_))
        workbook.append_row(row);
    // Rows go to the sheet added last, so the first sheet must be complete by now.
    workbook.add_sheet(QStringLiteral("Топливо по месяцам"));
    workbook.append_row({QStringLiteral("Расход топлива по месяцам (%1) ").arg(vehicle_->currentText()) + period});
    workbook.append_row({});
    for (const QVariantList& row : month_rows(report_))
        workbook.append_row(row);
    // Caught here rather than in the button's wrapper to say that the export failed; the return
    // keeps the success message from following.
    try {
        workbook.save(path);
    } catch (const std::exception& e) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Ошибка при экспорте: %1").arg(error_text(e)));
        return;
    }
    ui::information(this, QStringLiteral("Успех"), QStringLiteral("Данные экспортированы в %1").arg(path));
}

} // namespace waybills
