// InnValidator: 1 to 12 digits.
#include "app/validators.h"
#include "validator_check.h"

// Checks on arbitrary text that InnValidator accepts exactly up to 12 digits, after
// validate_unchanged has checked the text, cursor and state.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = fuzz::any_text(data, size);
    const InnValidator validator;
    const bool acceptable
        = fuzz::validate_unchanged(validator, input, fuzz::cursor_of(input)) == QValidator::Acceptable;
    const QVector<uint> chars = input.toUcs4();
    // all_of is true for no characters, so empty text must be Acceptable.
    const bool all_digits = std::all_of(chars.begin(), chars.end(), [](uint ch) { return QChar::isDigit(ch); });
    fuzz::check(acceptable == (all_digits && chars.size() <= 12), "Acceptable exactly for <= 12 digits", input);
    return 0;
}
