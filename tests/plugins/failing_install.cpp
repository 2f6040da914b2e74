// A plug-in whose on_install fails after its menu entry was added: the entry stays and works.
#include "noting_plugin.h"

#include <stdexcept>

namespace {
class Installer : public NotingPlugin
{
public:
    static constexpr const char* display_name = "Установщик";
    Installer(DatabaseManager*, MainWindow* w)
        : NotingPlugin(w, QStringLiteral("Installer"))
    {
    }
    void on_install() override
    {
        note(window_, QStringLiteral("install Installer"));
        throw std::runtime_error("не удалось подготовить шаблоны");
    }
};
} // namespace

KORVELLA_MODULE(KORVELLA_PLUGIN_CLASS(Installer))
