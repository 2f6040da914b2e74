// Text formatters and value helpers.
#include "app/formatters.h"

#include "store/record.h"

#include <QVector>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace {

// The conversion is exact on the binary value and rounds halves to even, as money needs. It ignores
// the process's C locale on purpose: the toolkit switches that to the user's (on a Russian desktop the
// decimal mark becomes a comma), and the grouping below expects a point.
// The largest double has 309 integer digits: the buffer holds it with its sign and two decimals.
// A value that rounds to zero is written without a sign ("0.00", never "-0.00").
QString fixed(double value, int decimals)
{
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    QString text = QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
    if (text.startsWith(QLatin1Char('-')) && std::none_of(text.cbegin(), text.cend(), [](QChar c) {
            return c >= QLatin1Char('1') && c <= QLatin1Char('9');
        }))
        text.remove(0, 1);
    return text;
}

// What stands for a number that is no amount: infinities (an overflowing sum, a value a plug-in stored)
// and NaN. The screens show a mark instead of the C library's "inf" and "nan".
std::optional<QString> non_finite_text(double value)
{
    if (std::isnan(value))
        return QStringLiteral("—");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("∞") : QStringLiteral("-∞");
    return std::nullopt;
}

// The fixed-point text of a finite value grouped in threes (plain spaces), with the given decimal
// separator and suffix: the same text as grouping fixed(value, decimals), built in one buffer. The
// tables show thousands of amounts per fill, so this is written for speed: one conversion, one string.
QString grouped_fixed(double value, int decimals, QChar decimal_separator, QLatin1String suffix_latin,
                      QChar suffix_last = QChar())
{
    char digits[512];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    const char* begin = digits;
    const char* const end = result.ptr;
    bool negative = false;
    if (begin < end && *begin == '-') {
        ++begin;
        // A value that rounds to zero is written without a sign.
        negative = std::any_of(begin, end, [](char c) { return c >= '1' && c <= '9'; });
    }
    const char* dot = std::find(begin, end, '.');
    const int integer_digits = static_cast<int>(dot - begin);
    const int groups = integer_digits > 0 ? (integer_digits - 1) / 3 : 0;
    const int length = (negative ? 1 : 0) + integer_digits + groups + static_cast<int>(end - dot) + suffix_latin.size()
        + (suffix_last.isNull() ? 0 : 1);
    QString out(length, Qt::Uninitialized);
    QChar* o = out.data();
    if (negative)
        *o++ = QLatin1Char('-');
    for (int i = 0; i < integer_digits; ++i) {
        if (i > 0 && (integer_digits - i) % 3 == 0)
            *o++ = QLatin1Char(' ');
        *o++ = QLatin1Char(begin[i]);
    }
    if (dot != end) {
        *o++ = decimal_separator;
        for (const char* c = dot + 1; c != end; ++c)
            *o++ = QLatin1Char(*c);
    }
    for (const char c : suffix_latin)
        *o++ = QLatin1Char(c);
    if (!suffix_last.isNull())
        *o++ = suffix_last;
    return out;
}

constexpr QChar kRouble(0x20BD);

bool is_number(const QVariant& v)
{
    switch (v.userType()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace

QString group_thousands(const QString& digits)
{
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(' ');
        out += digits.at(i);
    }
    return out;
}

QString format_currency(double amount)
{
    if (const auto mark = non_finite_text(amount))
        return *mark + QStringLiteral(" ₽");
    return grouped_fixed(amount, 2, QLatin1Char(','), QLatin1String(" "), kRouble);
}

QString format_currency(const QVariant& amount)
{
    if (is_no_value(amount))
        return QStringLiteral("0,00 ₽");
    return format_currency(amount.toDouble());
}

QString format_currency_short(double amount)
{
    if (const auto mark = non_finite_text(amount))
        return *mark + QStringLiteral(" ₽");
    if (std::fabs(amount) >= 1000)
        return grouped_fixed(amount, 0, QLatin1Char('.'), QLatin1String(" "), kRouble);
    return fixed(amount, 2) + QStringLiteral(" ₽");
}

QString format_currency_short(const QVariant& amount)
{
    if (is_no_value(amount))
        return QStringLiteral("0 ₽");
    return format_currency_short(amount.toDouble());
}

QString format_mileage(double value)
{
    if (const auto mark = non_finite_text(value))
        return *mark;
    // A reading that rounds to zero is "0", never "-0".
    return grouped_fixed(value, 0, QLatin1Char('.'), QLatin1String());
}

QString format_mileage(const QVariant& value)
{
    if (is_no_value(value))
        return QString();
    return format_mileage(value.toDouble());
}

QString format_phone(const QVariant& phone)
{
    if (is_no_value(phone))
        return QString();
    const QString text = phone.toString();
    if (text.isEmpty())
        return QString();
    // Counted as characters, so that a digit outside the basic plane is one digit.
    QVector<uint> digits;
    for (const uint ch : text.toUcs4()) {
        if (QChar::isDigit(ch))
            digits << ch;
    }
    const auto part = [&digits](int from, int count) { return QString::fromUcs4(digits.constData() + from, count); };
    if (digits.size() == 11 && digits.at(0) == '8')
        digits[0] = '7';
    if (digits.size() == 11 && digits.at(0) == '7')
        return QStringLiteral("+7 (%1) %2-%3-%4").arg(part(1, 3), part(4, 3), part(7, 2), part(9, 2));
    if (digits.size() == 10)
        return QStringLiteral("+7 (%1) %2-%3-%4").arg(part(0, 3), part(3, 3), part(6, 2), part(8, 2));
    return text;
}

double safe_float(const QVariant& value)
{
    if (is_no_value(value))
        return 0.0;
    if (is_number(value))
        return value.toDouble();
    if (value.userType() == QMetaType::QString || value.userType() == QMetaType::QByteArray) {
        // "inf", "nan" and a number too large for a double read as numbers to the toolkit, but they are no
        // decimal number: 0.0, as for any other text.
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        return ok && std::isfinite(d) ? d : 0.0;
    }
    return 0.0;
}

bool validate_license_plate(const QString& plate)
{
    return plate.size() > 3;
}
