// Start-up, in its fixed order.
#include "app/startup.h"

#include "app/features.h"
#include "app/logging.h"
#include "app/main_window.h"
#include "app/splash_screen.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <exception>

int run_application(int& argc, char** argv, const StartupHooks& hooks)
{
    setup_logging();
    settle_feature_flags();

    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setWindowIcon(QIcon(paint_application_icon()));

    SplashScreen splash;
    splash.show();
    QApplication::processEvents();

    MainWindow window;
    splash.finish(&window);
    window.show();

    if (hooks.window_ready)
        hooks.window_ready(window);
    return QApplication::exec();
}

int start_program(int& argc, char** argv, const StartupHooks& hooks)
{
    try {
        return run_application(argc, argv, hooks);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
