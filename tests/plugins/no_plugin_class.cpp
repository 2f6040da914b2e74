// A module whose only class has no display name: nothing is registered, nothing is reported.
#include "noting_plugin.h"

namespace {
class Helper : public NotingPlugin
{
public:
    Helper(DatabaseManager*, MainWindow* w)
        : NotingPlugin(w, QStringLiteral("Helper"))
    {
    }
};
} // namespace

KORVELLA_MODULE(KorvellaPluginClass {"Helper", nullptr, &korvella::create_plugin<Helper>})
