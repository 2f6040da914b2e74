// safe_float: never fails; decimal text (blanks around allowed) gives its number, any other text 0.0,
// and text never gives an infinity or NaN. A number is passed through as it is.
#include "app/formatters.h"
#include "fuzz_check.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = fuzz::any_text(data, size);
    const double from_text = safe_float(QVariant(input));
    fuzz::check(std::isfinite(from_text), "text gives a finite number", input, QString::number(from_text));
    bool ok = false;
    const double parsed = input.trimmed().toDouble(&ok);
    fuzz::check(from_text == (ok && std::isfinite(parsed) ? parsed : 0.0), "text gives its own number or 0.0", input,
                QString::number(from_text));
    const double from_bytes = safe_float(QVariant(input.toUtf8()));
    fuzz::check(std::isfinite(from_bytes), "bytes give a finite number", input);

    if (size >= sizeof(double)) {
        double value = 0;
        std::memcpy(&value, data, sizeof value);
        const double back = safe_float(QVariant(value));
        fuzz::check(std::memcmp(&back, &value, sizeof value) == 0 || (std::isnan(back) && std::isnan(value)),
                    "a number passes as it is", QString::number(value, 'g', 17));
    }
    return 0;
}
