// The category of a purchase-list item, the first word of its name. The item's own category must find
// it again: the category filter is a prefix of the stored (trimmed) name.
#include "fuzz_check.h"
#include "store/equipment_types.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = fuzz::any_text(data, size);
    const QString stored = input.trimmed();
    const QString category = equipment_category(stored);
    for (const QChar c : category)
        fuzz::check(!c.isSpace(), "a category holds no white space", input, category);
    if (category.isEmpty()) {
        fuzz::check(stored.isEmpty(), "only a name of blanks has no category", input);
        return 0;
    }
    fuzz::check(stored.startsWith(category), "the name begins with its category", input, category);
    fuzz::check(stored.size() == category.size() || stored.at(category.size()).isSpace()
                    || stored.at(category.size()).isLowSurrogate(),
                "the category is the whole first word", input, category);
    fuzz::check(equipment_category(category) == category, "a category is its own category", input, category);
    return 0;
}
