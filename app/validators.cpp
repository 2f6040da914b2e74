// Input validators for line edits.
#include "app/validators.h"

#include <QVector>

namespace {

// The text as characters, not UTF-16 units: a letter or digit outside the basic plane is one
// character, as the user sees it, and is judged as such.
QVector<uint> characters(const QString& text)
{
    return text.toUcs4();
}

} // namespace

QValidator::State PhoneValidator::validate(QString& input, int&) const
{
    if (input.isEmpty())
        return Acceptable;
    int digits = 0;
    for (const uint ch : characters(input)) {
        if (QChar::isDigit(ch))
            ++digits;
        else if (ch >= 0x80 || !QStringLiteral("+ -()").contains(QChar(ch)))
            return Invalid;
    }
    return digits > 11 ? Invalid : Acceptable;
}

QValidator::State InnValidator::validate(QString& input, int&) const
{
    if (input.isEmpty())
        return Acceptable;
    const QVector<uint> chars = characters(input);
    for (const uint ch : chars) {
        if (!QChar::isDigit(ch))
            return Invalid;
    }
    return chars.size() > 12 ? Invalid : Acceptable;
}

QValidator::State LicensePlateValidator::validate(QString& input, int&) const
{
    for (const uint ch : characters(input)) {
        if (!QChar::isLetter(ch) && !QChar::isDigit(ch))
            return Invalid;
    }
    return Acceptable;
}

QValidator::State VinValidator::validate(QString& input, int&) const
{
    if (input.isEmpty())
        return Acceptable;
    static const QString allowed = QStringLiteral("ABCDEFGHJKLMNPRSTUVWXYZ");
    // Each character is judged by its own capital. Upper-casing the whole text would turn one character
    // into two ("ß" into "SS", "ﬀ" into "FF"): such a VIN would pass here as Latin capitals and be stored
    // upper-cased longer than 17 characters.
    const QVector<uint> chars = characters(input);
    for (const uint ch : chars) {
        const uint upper = QChar::toUpper(ch);
        if (!QChar::isDigit(ch) && !(upper < 0x80 && allowed.contains(QChar(upper))))
            return Invalid;
    }
    return chars.size() > 17 ? Invalid : Acceptable;
}
