// A plug-in for the test of the installed program: once the window is up it prints what a user would
// see of it (the window, the entries of the plug-in menu), answers the start-up notice if one is open,
// and closes the window through "❌ Выход", as a user would.
#include "app/main_window.h"
#include "module_manager/plugin_api.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSplashScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

void print_line(const QString& text)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

class InstallProbe : public korvella::Plugin
{
public:
    static constexpr const char* display_name = "Проверка установки";

    InstallProbe(DatabaseManager*, MainWindow* window)
        : window_(window)
    {
    }

    void run() override { }

    void on_install() override
    {
        auto* timer = new QTimer(window_);
        timer->setInterval(100);
        QObject::connect(timer, &QTimer::timeout, window_, [this, timer] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                print_line(QStringLiteral("install probe: notice closed: ") + modal->windowTitle());
                modal->close();
                return;
            }
            // The window counts as up once start-up is over: the splash screen gone and the program's own
            // event loop running (a slow start may let the timer fire earlier, inside the window's
            // construction, where closing the window would be undone by the start-up showing it).
            if (!window_->isVisible() || QThread::currentThread()->loopLevel() < 1)
                return;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (qobject_cast<QSplashScreen*>(w) && w->isVisible())
                    return;
            }
            timer->stop();
            print_line(QStringLiteral("install probe: window shown: ") + window_->windowTitle());
            for (QAction* action : window_->modules_menu->actions())
                print_line(QStringLiteral("install probe: plug-in entry: ") + action->text());
            for (QAction* action : window_->findChild<QMenu*>(QStringLiteral("file_menu"))->actions()) {
                if (action->text() == QStringLiteral("❌ Выход"))
                    action->trigger();
            }
        });
        timer->start();
    }

private:
    MainWindow* window_;
};

} // namespace

KORVELLA_MODULE(KORVELLA_PLUGIN_CLASS(InstallProbe))
