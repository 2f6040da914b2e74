// format_currency, format_currency_short and format_mileage on any double: a readable text of the
// value's shape, a sign only on a non-zero amount, the marks for infinities and NaN.
#include "app/formatters.h"
#include "fuzz_check.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// The number a grouped text stands for (spaces dropped, the comma read as the decimal point).
double read_back(QString text)
{
    // The unit goes first, then the grouping spaces, then the comma becomes the point strtod
    // expects: "1 234,50 ₽" becomes "1234.50" and reads as 1234.5.
    text.remove(QStringLiteral(" ₽"));
    text.remove(QLatin1Char(' '));
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    return std::strtod(text.toLatin1().constData(), nullptr);
}

void check_close(double value, double shown, double step, const QString& input, const QString& out)
{
    // Rounding to the shown step, plus the double's own spacing for very large values.
    const double allowed = step / 2 * (1 + 1e-9) + std::fabs(value) * 1e-15;
    fuzz::check(std::fabs(shown - value) <= allowed, "the text reads back as the value", input, out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    double value = 0;
    if (size < sizeof value)
        return 0;
    // Copied bytewise because the input need not be aligned for a double. Any bit pattern may come
    // out, so NaN and the infinities must leave before the shape and closeness checks, which they
    // would fail.
    std::memcpy(&value, data, sizeof value);
    // Seventeen significant digits identify a double exactly, so a reported input can be
    // reproduced.
    const QString input = QString::number(value, 'g', 17);

    const QString money = format_currency(value);
    const QString mileage = format_mileage(value);
    const QString short_money = format_currency_short(value);
    fuzz::check(format_currency(QVariant(value)) == money, "the value form gives the same text", input, money);
    fuzz::check(format_mileage(QVariant(value)) == mileage, "the value form gives the same text", input, mileage);

    if (std::isnan(value)) {
        fuzz::check(money == QStringLiteral("— ₽") && mileage == QStringLiteral("—")
                        && short_money == QStringLiteral("— ₽"),
                    "NaN shows the dash", input, money + " | " + mileage + " | " + short_money);
        return 0;
    }
    if (std::isinf(value)) {
        const QString mark = value > 0 ? QStringLiteral("∞") : QStringLiteral("-∞");
        fuzz::check(money == mark + " ₽" && mileage == mark && short_money == mark + " ₽",
                    "an infinity shows the infinity sign", input, money + " | " + mileage);
        return 0;
    }

    static const QRegularExpression money_shape(QStringLiteral("^-?\\d{1,3}( \\d{3})*,\\d\\d ₽$"));
    static const QRegularExpression mileage_shape(QStringLiteral("^-?\\d{1,3}( \\d{3})*$"));
    // Either a grouped whole number, as "1 234 ₽", or up to four ungrouped digits with a point and
    // two decimals, as "1234.56 ₽".
    static const QRegularExpression short_shape(QStringLiteral("^(-?\\d{1,3}( \\d{3})*|-?\\d{1,4}\\.\\d\\d) ₽$"));
    fuzz::check(money_shape.match(money).hasMatch(), "money has the grouped shape", input, money);
    fuzz::check(mileage_shape.match(mileage).hasMatch(), "mileage has the grouped shape", input, mileage);
    fuzz::check(short_shape.match(short_money).hasMatch(), "short money has its shape", input, short_money);
    for (const QString& text : {money, mileage, short_money}) {
        // A small negative amount can round to zero: -0.001 must give "0,00 ₽", not "-0,00 ₽".
        const bool negative = text.startsWith(QLatin1Char('-'));
        fuzz::check(!negative || text.contains(QRegularExpression(QStringLiteral("[1-9]"))),
                    "a text of zero carries no sign", input, text);
    }
    // Money may be off by half a hundredth, mileage by half a unit, so 12.5 passes as 12 or 13.
    // The short form is held only to its shape and sign.
    check_close(value, read_back(money), 0.01, input, money);
    check_close(value, read_back(mileage), 1, input, mileage);
    return 0;
}
