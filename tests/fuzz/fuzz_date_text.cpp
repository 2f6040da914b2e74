// Reading a stored Date text that may carry a time of day: exactly the dates of the calendar, written
// "yyyy-MM-dd", alone or before a space or a "T".
#include "fuzz_check.h"
#include "store/date_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Any text at all.
    const QString input = fuzz::any_text(data, size);
    const QDate date = date_of_text(input);
    if (date.isValid()) {
        fuzz::check(input.left(10) == date.toString(QStringLiteral("yyyy-MM-dd")), "the text begins with the date",
                    input);
        fuzz::check(input.size() == 10 || input.at(10) == QLatin1Char(' ') || input.at(10) == QLatin1Char('T'),
                    "only a time follows the date", input);
    }

    // A date written from numbers, with or without a time after it.
    if (size < 4)
        return 0;
    const int year = (data[0] << 8 | data[1]) % 10000;
    const int month = data[2] % 14;
    const int day = data[3] % 33;
    const QString suffix = fuzz::text_of(data + 4, size - 4);
    const QString text = QString::asprintf("%04d-%02d-%02d", year, month, day) + suffix;
    const bool time_follows = suffix.isEmpty() || suffix.at(0) == QLatin1Char(' ') || suffix.at(0) == QLatin1Char('T');
    const QDate read = date_of_text(text);
    fuzz::check(read.isValid() == (QDate::isValid(year, month, day) && time_follows), "every calendar day is read",
                text);
    fuzz::check(!read.isValid() || read == QDate(year, month, day), "the date read is the one written", text);
    return 0;
}
