// The analytics' charts. The value axes are category axes with labels of our own at round amounts,
// since Qt's value axis cannot group thousands with spaces or write the rouble sign.
#include "modules/analytics/charts.h"

#include "app/formatters.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QCursor>
#include <QFont>
#include <QHorizontalStackedBarSeries>
#include <QToolTip>

#include <algorithm>
#include <cmath>

using namespace QtCharts;

namespace analytics {

namespace {

const QColor profit_colour("#4CAF50");
const QColor loss_colour("#F44336");
const QColor cost_colour("#FF9800");
const QColor balance_colour("#2196F3");

// A step of 1, 2 or 5 times a power of ten that splits the range into about that many parts.
double round_step(double range, int parts)
{
    if (range <= 0)
        return 1.0;
    const double raw = range / parts;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0}) {
        if (raw <= factor * power)
            return factor * power;
    }
    return 10.0 * power;
}

// An amount on a money axis in the program's form, in whole roubles: "2 000 000 ₽", "-500 ₽".
QString money_label(double value)
{
    return format_mileage(value) + QStringLiteral(" ₽");
}

// Qt Charts cuts an axis label to the room of its category or tick ("янв 2026" to "ян…", a plate to "…"):
// the labels are set in this size, and the charts give each label the room it needs.
constexpr qreal kLabelPoints = 8.0;

void small_labels(QAbstractAxis* axis)
{
    QFont font = axis->labelsFont();
    font.setPointSizeF(kLabelPoints);
    axis->setLabelsFont(font);
}

// A money axis over [low, high] (0 always inside) with labels at round amounts, in about `parts` steps.
QCategoryAxis* money_axis(double low, double high, int parts = 5)
{
    low = std::min(low, 0.0);
    high = std::max(high, 0.0);
    if (low == high)
        high = 1000.0;
    const double step = round_step(high - low, parts);
    const double first = std::floor(low / step) * step;
    const double last = std::ceil(high / step) * step;
    auto* axis = new QCategoryAxis;
    small_labels(axis);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setStartValue(first);
    for (int i = 0; first + i * step <= last + step / 2; ++i) {
        const double value = first + i * step;
        axis->append(money_label(std::abs(value) < step / 2 ? 0.0 : value), value);
    }
    axis->setRange(first, last);
    return axis;
}

QBarSet* bar_set(const QString& name, const QColor& colour)
{
    auto* set = new QBarSet(name);
    set->setColor(colour);
    set->setBorderColor(colour.darker(120));
    return set;
}

void show_tooltip(bool hovered, const QString& text)
{
    if (hovered)
        QToolTip::showText(QCursor::pos(), text);
    else
        QToolTip::hideText();
}

QChart* new_chart(const QString& title)
{
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

} // namespace

QString month_label(const QDate& month, bool short_year)
{
    static const char* const names[]
        = {"янв", "фев", "мар", "апр", "май", "июн", "июл", "авг", "сен", "окт", "ноя", "дек"};
    const QString year = short_year ? QStringLiteral("%1").arg(month.year() % 100, 2, 10, QLatin1Char('0'))
                                    : QString::number(month.year());
    return QString::fromUtf8(names[month.month() - 1]) + QLatin1Char(' ') + year;
}

int profit_chart_height(int vehicles)
{
    // A row of 30 px per plate (room for its label), and the title, the money axis and the legend.
    return std::max(280, 30 * vehicles + 140);
}

QChart* make_profit_chart(const QList<VehicleFigures>& vehicles)
{
    QChart* chart = new_chart(QStringLiteral("Прибыль по ТС за период"));
    // Horizontal bars, one row per vehicle with its plate beside it, the first vehicle at the top: a fleet
    // of fifty is a tall chart that scrolls. Two stacked sets, one of them 0 in every bar: a bar is green
    // or red as a whole.
    auto* series = new QHorizontalStackedBarSeries;
    QBarSet* profits = bar_set(QStringLiteral("Прибыль"), profit_colour);
    QBarSet* losses = bar_set(QStringLiteral("Убыток"), loss_colour);
    QStringList plates;
    double low = 0.0;
    double high = 0.0;
    // The category axis runs upwards: the list goes in reversed.
    for (auto it = vehicles.crbegin(); it != vehicles.crend(); ++it) {
        const VehicleFigures& v = *it;
        const double profit = v.profit();
        *profits << (profit >= 0 ? profit : 0.0);
        *losses << (profit < 0 ? profit : 0.0);
        plates << v.plate;
        low = std::min(low, profit);
        high = std::max(high, profit);
    }
    series->append(profits);
    series->append(losses);
    chart->addSeries(series);
    QObject::connect(series, &QHorizontalStackedBarSeries::hovered, chart,
                     [vehicles](bool status, int index, QBarSet*) {
                         if (index >= 0 && index < vehicles.size()) {
                             const VehicleFigures& v = vehicles.at(vehicles.size() - 1 - index);
                             show_tooltip(status,
                                          QStringLiteral("%1 (%2)\nПрибыль: %3\nДоходы: %4\nРасходы: %5")
                                              .arg(v.plate, v.model, format_currency(v.profit()),
                                                   format_currency(v.income), format_currency(v.expense)));
                         }
                     });

    auto* y = new QBarCategoryAxis;
    y->append(plates);
    small_labels(y);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    // Three steps: each amount under the bars has the room of a third of the chart's width.
    QCategoryAxis* x = money_axis(low, high, 3);
    x->setTitleText(QStringLiteral("Прибыль"));
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    return chart;
}

QChart* make_monthly_chart(const QList<MonthFigures>& months, const QString& whose)
{
    QChart* chart = new_chart(QStringLiteral("Последние 12 месяцев: %1").arg(whose));
    auto* series = new QBarSeries;
    QBarSet* incomes = bar_set(QStringLiteral("Доходы"), profit_colour);
    QBarSet* costs = bar_set(QStringLiteral("Расходы"), cost_colour);
    QBarSet* profits = bar_set(QStringLiteral("Прибыль"), balance_colour);
    QStringList labels;
    double low = 0.0;
    double high = 0.0;
    for (const MonthFigures& m : months) {
        *incomes << m.income;
        *costs << m.expense;
        *profits << m.profit();
        labels << month_label(m.month);
        low = std::min({low, m.income, m.expense, m.profit()});
        high = std::max({high, m.income, m.expense, m.profit()});
    }
    series->append(incomes);
    series->append(costs);
    series->append(profits);
    chart->addSeries(series);
    QObject::connect(series, &QBarSeries::hovered, chart, [months](bool status, int index, QBarSet* set) {
        if (index >= 0 && index < months.size())
            show_tooltip(status,
                         QStringLiteral("%1\n%2: %3")
                             .arg(month_label(months.at(index).month), set->label(), format_currency(set->at(index))));
    });

    auto* x = new QBarCategoryAxis;
    x->append(labels);
    // Upright, "янв 2026" keeps its year on a narrow chart instead of shrinking to "ян…".
    x->setLabelsAngle(-90);
    small_labels(x);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    QCategoryAxis* y = money_axis(low, high);
    y->setTitleText(QStringLiteral("Сумма"));
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    return chart;
}

} // namespace analytics
