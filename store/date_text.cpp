// Reading the calendar date of a stored Date text.
#include "store/date_text.h"

namespace {

// The value of `count` ASCII digits from `from`, or -1 when one of them is no ASCII digit.
int digits_value(const QString& text, int from, int count)
{
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const QChar ch = text.at(i);
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return -1;
        value = value * 10 + (ch.unicode() - '0');
    }
    return value;
}

} // namespace

QDate date_of_text(const QString& text)
{
    if (text.size() < 10 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-'))
        return QDate();
    if (text.size() > 10 && text.at(10) != QLatin1Char(' ') && text.at(10) != QLatin1Char('T'))
        return QDate();
    const int year = digits_value(text, 0, 4);
    const int month = digits_value(text, 5, 2);
    const int day = digits_value(text, 8, 2);
    if (year < 0 || month < 0 || day < 0 || !QDate::isValid(year, month, day))
        return QDate();
    return QDate(year, month, day);
}
