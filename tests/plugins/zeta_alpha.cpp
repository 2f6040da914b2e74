// A module with several classes: only Alpha is the plug-in class (first by name among those with a
// display name; "aardvark" sorts after the upper-case names, Abacus has no display name).
#include "noting_plugin.h"

namespace {
#define NOTING_CLASS(Name, Display)                                                                                    \
    class Name : public NotingPlugin                                                                                   \
    {                                                                                                                  \
    public:                                                                                                            \
        static constexpr const char* display_name = Display;                                                           \
        Name(DatabaseManager*, MainWindow* w)                                                                          \
            : NotingPlugin(w, QStringLiteral(#Name))                                                                   \
        {                                                                                                              \
        }                                                                                                              \
    };
NOTING_CLASS(Zeta, "Зета")
NOTING_CLASS(aardvark, "Трубкозуб")
NOTING_CLASS(Alpha, "Альфа")
class Abacus : public NotingPlugin
{
public:
    Abacus(DatabaseManager*, MainWindow* w)
        : NotingPlugin(w, QStringLiteral("Abacus"))
    {
    }
};
} // namespace

KORVELLA_MODULE(KORVELLA_PLUGIN_CLASS(Zeta), KORVELLA_PLUGIN_CLASS(aardvark),
                KorvellaPluginClass {"Abacus", nullptr, &korvella::create_plugin<Abacus>}, KORVELLA_PLUGIN_CLASS(Alpha))
