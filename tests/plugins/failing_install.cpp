// A plug-in whose on_install fails after its menu entry was added: the entry stays and works. Its
// on_started, once the window is complete, fails too: a console line, and the program goes on.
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
    void on_started() override
    {
        note(window_, QStringLiteral("started Installer"));
        throw std::runtime_error("журнал не прочитан");
    }
};
} // namespace

KORVELLA_MODULE(KORVELLA_PLUGIN_CLASS(Installer))
