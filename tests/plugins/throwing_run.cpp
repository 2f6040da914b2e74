// A plug-in whose run fails: first with a described failure, then with something that is no
// std::exception at all.
#include "noting_plugin.h"

#include <stdexcept>

namespace {
class Faulty : public NotingPlugin
{
public:
    static constexpr const char* display_name = "Сбойный";
    Faulty(DatabaseManager*, MainWindow* w)
        : NotingPlugin(w, QStringLiteral("Faulty"))
    {
    }
    void run() override
    {
        NotingPlugin::run();
        if (++runs_ == 1)
            throw std::runtime_error("сбой при расчете маршрута");
        throw 42;
    }

private:
    int runs_ = 0;
};
} // namespace

KORVELLA_MODULE(KORVELLA_PLUGIN_CLASS(Faulty))
