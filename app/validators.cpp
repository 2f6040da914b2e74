// Input validators for line edits.
#include "app/validators.h"

QValidator::State PhoneValidator::validate(QString& input, int&) const
{
    if (input.isEmpty())
        return Acceptable;
    int digits = 0;
    for (const QChar ch : input) {
        if (ch.isDigit())
            ++digits;
        else if (!QStringLiteral("+ -()").contains(ch))
            return Invalid;
    }
    return digits > 11 ? Invalid : Acceptable;
}

QValidator::State InnValidator::validate(QString& input, int&) const
{
    if (input.isEmpty())
        return Acceptable;
    for (const QChar ch : input) {
        if (!ch.isDigit())
            return Invalid;
    }
    return input.size() > 12 ? Invalid : Acceptable;
}

QValidator::State LicensePlateValidator::validate(QString& input, int&) const
{
    for (const QChar ch : input) {
        if (!ch.isLetterOrNumber() || (ch.isNumber() && !ch.isDigit()))
            return Invalid;
    }
    return Acceptable;
}

QValidator::State VinValidator::validate(QString& input, int&) const
{
    if (input.isEmpty())
        return Acceptable;
    static const QString allowed = QStringLiteral("ABCDEFGHJKLMNPRSTUVWXYZ");
    for (const QChar ch : input.toUpper()) {
        if (!ch.isDigit() && !allowed.contains(ch))
            return Invalid;
    }
    return input.size() > 17 ? Invalid : Acceptable;
}
