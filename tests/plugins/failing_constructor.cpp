// A plug-in whose constructor fails: the module is refused with the console line.
#include "noting_plugin.h"

#include <stdexcept>

namespace {
class Broken : public korvella::Plugin
{
public:
    static constexpr const char* display_name = "Сломанный";
    Broken(DatabaseManager*, MainWindow*) { throw std::runtime_error("нет связи с сервером путевых листов"); }
    void run() override { }
};
} // namespace

KORVELLA_MODULE(KORVELLA_PLUGIN_CLASS(Broken))
