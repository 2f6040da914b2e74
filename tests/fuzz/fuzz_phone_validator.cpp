// PhoneValidator: digits of any script and "+ -()", at most 11 digits.
#include "app/validators.h"
#include "validator_check.h"

// Runs PhoneValidator on arbitrary text through validate_unchanged, then compares its answer with
// the rule worked out here from the characters.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = fuzz::any_text(data, size);
    const PhoneValidator validator;
    const bool acceptable
        = fuzz::validate_unchanged(validator, input, fuzz::cursor_of(input)) == QValidator::Acceptable;
    int digits = 0;
    bool only_allowed = true;
    for (const uint ch : input.toUcs4()) {
        // Digits are counted apart from the signs: "+7 (999) 123-45-67" has 18 characters but 11
        // digits.
        if (QChar::isDigit(ch))
            ++digits;
        else if (ch != '+' && ch != ' ' && ch != '-' && ch != '(' && ch != ')')
            only_allowed = false;
    }
    fuzz::check(acceptable == (only_allowed && digits <= 11), "Acceptable exactly for allowed characters, <= 11 digits",
                input);
    return 0;
}
