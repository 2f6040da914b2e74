// The text rules of the report layout.
#include "reports/report_text.h"

#include "store/record.h"

#include <QVector>

#include <cmath>

namespace pdf_reports {

namespace {

// Counts characters, not UTF-16 units, so a pictogram is never split in two.
QString first_code_points(const QString& text, int n, bool* cut)
{
    // UCS-4 gives one element per code point, so size() and n count the same thing. With n = 3, a
    // text of two letters and one pictogram is not cut.
    const QVector<uint> points = text.toUcs4();
    *cut = points.size() > n;
    if (!*cut)
        return text;
    return QString::fromUcs4(points.constData(), n);
}

// Takes bare digits, so callers keep the sign and fraction out. Going from the right keeps the
// positions still to come valid: "1234567" gets its separator at 4, then at 1, giving "1,234,567".
QString grouped(QString digits, QChar separator)
{
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, separator);
    return digits;
}

// Text that does not parse, NaN and infinity count as 0, like no value, so the number forms have
// only finite values to print.
double number_of(const QVariant& value)
{
    if (is_no_value(value))
        return 0.0;
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0.0;
}

} // namespace

QString cut_at(const QString& text, int n)
{
    bool cut = false;
    const QString head = first_code_points(text, n, &cut);
    return cut ? head + QStringLiteral("...") : head;
}

QString first_chars(const QString& text, int n)
{
    bool cut = false;
    return first_code_points(text, n, &cut);
}

QString money_form(const QVariant& amount)
{
    // The sign is left off until the end: -1234.5 becomes "1234.50", then "1,234.50 ₽", then
    // "-1,234.50 ₽".
    QString fixed = QString::number(std::fabs(number_of(amount)), 'f', 2);
    const int point = fixed.indexOf(QLatin1Char('.'));
    const QString whole = grouped(fixed.left(point), QLatin1Char(','));
    const QString text = whole + fixed.mid(point) + QStringLiteral(" ₽");
    // A negative amount that rounds to zero is shown as zero, without a sign.
    const bool negative = number_of(amount) < 0 && fixed != QStringLiteral("0.00");
    return negative ? QStringLiteral("-") + text : text;
}

QString mileage_form(const QVariant& kilometres)
{
    if (is_no_value(kilometres))
        return QString();
    // Dropping the fraction first also settles the sign: -1234.9 gives "-1 234 км", while -0.5
    // gives "0 км".
    const double whole = std::trunc(number_of(kilometres));
    const QString digits = QString::number(std::fabs(whole), 'f', 0);
    return (whole < 0 ? QStringLiteral("-") : QString()) + grouped(digits, QLatin1Char(' ')) + QStringLiteral(" км");
}

QString day_and_month(const QString& date)
{
    return date.size() <= 5 ? date : date.mid(5);
}

QString value_text(const QVariant& value)
{
    if (is_no_value(value))
        return QString();
    // Fifteen significant digits hide binary rounding noise: a sum of 0.1 and 0.2 reads "0.3".
    if (value.type() == QVariant::Double || value.userType() == QMetaType::Float)
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

} // namespace pdf_reports
