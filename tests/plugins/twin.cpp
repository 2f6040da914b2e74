// Built twice (TWIN_NAME twin_a and twin_b): two plug-ins with the same display name.
#include "noting_plugin.h"

namespace {
class Twin : public NotingPlugin
{
public:
    static constexpr const char* display_name = "Двойник";
    Twin(DatabaseManager*, MainWindow* w)
        : NotingPlugin(w, QStringLiteral(TWIN_NAME))
    {
    }
};
} // namespace

KORVELLA_MODULE(KORVELLA_PLUGIN_CLASS(Twin))
