// LicensePlateValidator: letters and digits of any script. The dialog stores the plate upper-cased.
#include "app/validators.h"
#include "validator_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = fuzz::any_text(data, size);
    const LicensePlateValidator validator;
    const bool acceptable
        = fuzz::validate_unchanged(validator, input, fuzz::cursor_of(input)) == QValidator::Acceptable;
    const QVector<uint> chars = input.toUcs4();
    const bool letters_digits
        = std::all_of(chars.begin(), chars.end(), [](uint ch) { return QChar::isLetter(ch) || QChar::isDigit(ch); });
    fuzz::check(acceptable == letters_digits, "Acceptable exactly for letters and digits", input);
    // No white space or punctuation reaches the stored, upper-cased plate.
    if (acceptable) {
        for (const uint ch : input.trimmed().toUpper().toUcs4())
            fuzz::check(QChar::isLetterOrNumber(ch) || QChar::isMark(ch), "the stored plate is letters and digits",
                        input);
    }
    return 0;
}
