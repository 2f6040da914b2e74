// format_phone: "+7 (999) 123-45-67" from 10 digits or 11 beginning with 7 or 8, else the text unchanged.
#include "app/formatters.h"
#include "fuzz_check.h"

#include <QRegularExpression>

// Turns the fuzzer's bytes into text, formats it and, if the result differs from the input, checks
// its shape, the number of digits taken and their order. An unchanged text ends the run at once,
// with nothing checked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = fuzz::any_text(data, size);
    const QString out = format_phone(QVariant(input));
    if (out == input)
        return 0;
    static const QRegularExpression shape(QStringLiteral("^\\+7 \\((\\d{3})\\) (\\d{3})-(\\d{2})-(\\d{2})$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = shape.match(out);
    fuzz::check(m.hasMatch(), "a changed phone has the +7 shape", input, out);
    QVector<uint> digits;
    for (const uint ch : input.toUcs4()) {
        if (QChar::isDigit(ch))
            digits << ch;
    }
    fuzz::check(digits.size() == 10 || (digits.size() == 11 && (digits[0] == '7' || digits[0] == '8')),
                "only 10 digits, or 11 from 7 or 8, are formatted", input, out);
    const QString shown = m.captured(1) + m.captured(2) + m.captured(3) + m.captured(4);
    // Of 11 digits the leading 7 or 8 is dropped, since the shape shows it as +7: 89991234567
    // leaves 9991234567.
    const QVector<uint> tail = digits.mid(digits.size() - 10);
    fuzz::check(shown == QString::fromUcs4(tail.constData(), tail.size()), "the digits keep their order", input, out);
    return 0;
}
