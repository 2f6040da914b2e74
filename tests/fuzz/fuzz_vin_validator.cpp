// VinValidator: digits and the Latin capitals without I, O and Q, at most 17. The dialog stores the VIN
// trimmed and upper-cased: what it stores from an accepted text must keep the same rules.
#include "app/validators.h"
#include "validator_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = fuzz::any_text(data, size);
    const VinValidator validator;
    const bool acceptable
        = fuzz::validate_unchanged(validator, input, fuzz::cursor_of(input)) == QValidator::Acceptable;
    if (acceptable) {
        const QString stored = input.trimmed().toUpper();
        const QVector<uint> chars = stored.toUcs4();
        fuzz::check(chars.size() <= 17, "the stored VIN has at most 17 characters", input, stored);
        for (const uint ch : chars) {
            const bool latin = ch >= 'A' && ch <= 'Z' && ch != 'I' && ch != 'O' && ch != 'Q';
            fuzz::check(latin || QChar::isDigit(ch), "the stored VIN is digits and allowed capitals", input, stored);
        }
    }
    // Plain ASCII text against the rule as written.
    if (!input.isEmpty() && std::all_of(input.begin(), input.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        bool allowed = input.size() <= 17;
        for (const QChar c : input) {
            const char up = static_cast<char>(c.toUpper().unicode());
            allowed = allowed && ((up >= '0' && up <= '9') || (up >= 'A' && up <= 'Z' && !std::strchr("IOQ", up)));
        }
        fuzz::check(acceptable == allowed, "ASCII text: Acceptable exactly by the VIN rule", input);
    }
    return 0;
}
