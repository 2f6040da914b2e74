// The category list of a setting: one name per comma-separated piece, each trimmed. The settings dialog
// shows the names joined by ", " and stores what the user leaves there: reading that back gives the
// same names.
#include "fuzz_check.h"
#include "store/categories.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = fuzz::any_text(data, size);
    const QStringList names = categories::parse(input);
    fuzz::check(names.size() == input.count(QLatin1Char(',')) + 1, "one name per comma-separated piece", input);
    for (const QString& name : names) {
        fuzz::check(!name.contains(QLatin1Char(',')), "a name holds no comma", input, name);
        fuzz::check(name == name.trimmed(), "a name is trimmed", input, name);
    }
    fuzz::check(categories::parse(names.join(QStringLiteral(", "))) == names, "the shown list reads back the same",
                input, names.join(QStringLiteral(" | ")));
    const QStringList with_all = categories::with_all(names);
    fuzz::check(with_all.size() == names.size() + 1 && with_all.first() == categories::all_text()
                    && with_all.mid(1) == names,
                "\"Все\" heads the list", input);
    return 0;
}
