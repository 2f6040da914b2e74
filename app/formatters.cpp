// Text formatters and value helpers.
#include "app/formatters.h"

#include "store/record.h"

#include <cmath>
#include <cstdio>

namespace {

// printf's conversion is exact on the binary value and rounds halves to even, as money needs.
QString fixed(double value, int decimals)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return QString::fromLatin1(buffer);
}

// Groups the integer part of a fixed-point text; keeps the sign and the fraction (with the given separator).
QString grouped(const QString& fixed_text, QChar decimal_separator)
{
    QString sign;
    QString body = fixed_text;
    if (body.startsWith(QLatin1Char('-'))) {
        sign = QStringLiteral("-");
        body.remove(0, 1);
    }
    const int dot = body.indexOf(QLatin1Char('.'));
    const QString integer = dot < 0 ? body : body.left(dot);
    QString out = sign + group_thousands(integer);
    if (dot >= 0)
        out += decimal_separator + body.mid(dot + 1);
    return out;
}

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
    return grouped(fixed(amount, 2), QLatin1Char(',')) + QStringLiteral(" ₽");
}

QString format_currency(const QVariant& amount)
{
    if (is_no_value(amount))
        return QStringLiteral("0,00 ₽");
    return format_currency(amount.toDouble());
}

QString format_currency_short(double amount)
{
    if (std::fabs(amount) >= 1000)
        return grouped(fixed(amount, 0), QLatin1Char('.')) + QStringLiteral(" ₽");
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
    return grouped(fixed(value, 0), QLatin1Char('.'));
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
    QString digits;
    for (const QChar ch : text) {
        if (ch.isDigit())
            digits += ch;
    }
    if (digits.size() == 11 && digits.at(0) == QLatin1Char('8'))
        digits[0] = QLatin1Char('7');
    if (digits.size() == 11 && digits.at(0) == QLatin1Char('7'))
        return QStringLiteral("+7 (%1) %2-%3-%4").arg(digits.mid(1, 3), digits.mid(4, 3), digits.mid(7, 2), digits.mid(9, 2));
    if (digits.size() == 10)
        return QStringLiteral("+7 (%1) %2-%3-%4").arg(digits.mid(0, 3), digits.mid(3, 3), digits.mid(6, 2), digits.mid(8, 2));
    return text;
}

double safe_float(const QVariant& value)
{
    if (is_no_value(value))
        return 0.0;
    if (is_number(value))
        return value.toDouble();
    if (value.userType() == QMetaType::QString || value.userType() == QMetaType::QByteArray) {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        return ok ? d : 0.0;
    }
    return 0.0;
}

bool validate_license_plate(const QString& plate)
{
    return plate.size() > 3;
}
