// A module built for another version of the contract: refused before its factory is called.
#include "noting_plugin.h"

namespace {
class Future : public NotingPlugin
{
public:
    static constexpr const char* display_name = "Из будущего";
    Future(DatabaseManager*, MainWindow* w)
        : NotingPlugin(w, QStringLiteral("Future"))
    {
    }
};
} // namespace

extern "C" Q_DECL_EXPORT const KorvellaModule* korvella_module_classes()
{
    static const KorvellaPluginClass classes[] = {KORVELLA_PLUGIN_CLASS(Future)};
    static const KorvellaModule module {korvella::plugin_api_version + 1, 1, classes};
    return &module;
}
