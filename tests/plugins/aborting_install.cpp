// A plug-in that ends the process in its on_install, as a plug-in with a fatal fault does: the next start
// turns it off.
#include "noting_plugin.h"

#include <cstdlib>

namespace {
class Aborting : public NotingPlugin
{
public:
    static constexpr const char* display_name = "Аварийный";
    Aborting(DatabaseManager*, MainWindow* w)
        : NotingPlugin(w, QStringLiteral("Aborting"))
    {
    }
    void on_install() override { std::abort(); }
};
} // namespace

KORVELLA_MODULE(KORVELLA_PLUGIN_CLASS(Aborting))
