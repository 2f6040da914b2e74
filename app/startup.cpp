// Start-up, in its fixed order.
#include "app/startup.h"

#include "app/features.h"
#include "app/logging.h"
#include "app/main_window.h"
#include "app/splash_screen.h"
#include "app/ui_seams.h"
#include "store/connection.h"
#include "store/database_manager.h"
#include "store/server_session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

// Started while the program's libraries are initialised, before main().
const QElapsedTimer since_process_start = [] {
    QElapsedTimer t;
    t.start();
    return t;
}();

} // namespace

void report_startup_moment(const char* moment)
{
    static const bool wanted = qEnvironmentVariableIsSet("KORVELLA_STARTUP_TIMING");
    if (!wanted)
        return;
    std::fprintf(stderr, "korvella: %s after %.1f ms\n", moment, since_process_start.nsecsElapsed() / 1e6);
    std::fflush(stderr);
}

void use_russian_locale()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

void register_program_fonts(const QString& folder)
{
    const QString fonts
        = (folder.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/fonts") : folder)
        + QLatin1Char('/');
    // Only the glyphs the colour emoji font lacks: the toolkit falls back to it for those alone.
    QFontDatabase::addApplicationFont(fonts + QStringLiteral("korvella_symbols.ttf"));
    // The program's pictograms, the colour font's own pictures in a form that costs a copy to load: tried
    // right after the interface's font, before the desktop's fall-backs. It holds only pictograms that
    // the interface's font lacks, so it takes no glyph from it or from the fonts the desktop tries first.
    if (QFontDatabase::addApplicationFont(fonts + QStringLiteral("korvella_emoji.ttf")) != -1)
        QFont::insertSubstitution(QGuiApplication::font().family(), QStringLiteral("Korvella Emoji"));
}

namespace {

// The application object with the program's style and icon.
std::unique_ptr<QApplication> make_application(int& argc, char** argv)
{
    auto app = std::make_unique<QApplication>(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setWindowIcon(QIcon(paint_application_icon()));
    return app;
}

// The start-up's steps; the application object is made into `app`, which belongs to the caller, so that
// a failure after it leaves the object (and its connection to the display) for the failure's box.
int run_steps(int& argc, char** argv, const StartupHooks& hooks, std::unique_ptr<QApplication>& app)
{
    setup_logging();
    settle_feature_flags();

    app = make_application(argc, argv);
    // The whole interface is Russian, so the toolkit's own texts (standard buttons such as OK and
    // Cancel, the calendar pop-up) are too, whatever the system's language.
    use_russian_locale();
    QTranslator toolkit_texts;
    if (toolkit_texts.load(QStringLiteral("qtbase_ru"), QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&toolkit_texts);
    register_program_fonts();

    // A server that wants a password which neither ~/.pgpass nor PGPASSWORD gives: asked here, kept in memory.
    ServerSession::set_password_prompt([](const QString& host, const QString& user) {
        return ui::get_password(nullptr, QStringLiteral("Пароль для сервера"),
                                QStringLiteral("Пароль пользователя %1 на сервере %2:").arg(user, host));
    });

    SplashScreen splash;
    splash.show();
    QApplication::processEvents();

    MainWindow window;
    splash.finish(&window);
    window.show();

    if (hooks.window_ready)
        hooks.window_ready(window);
    QTimer::singleShot(0, [] { report_startup_moment("window"); });
    return QApplication::exec();
}

} // namespace

int run_application(int& argc, char** argv, const StartupHooks& hooks)
{
    std::unique_ptr<QApplication> app;
    return run_steps(argc, argv, hooks, app);
}

bool display_available()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return false;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Without a display the toolkit cannot even build its application object: it would abort.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

namespace {

void show_startup_failure(int& argc, char** argv, const QString& reason, const StartupHooks& hooks,
                          std::unique_ptr<QApplication>& app)
{
    if (!hooks.failure_box_on_any_platform && !display_available())
        return;
    // The start-up's own application object when the failure came after it: a second one would have
    // to connect to the display again, which a display server does not always allow at once.
    if (!app)
        app = make_application(argc, argv);
    ui::warning(nullptr, QStringLiteral("Ошибка"), reason);
}

// The server named on the command line: "--server URI" or "--server=URI" (taken out of the arguments
// before the toolkit sees them).
void take_server_argument(int& argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        int taken = 0;
        QString uri;
        if (arg == "--server" && i + 1 < argc) {
            uri = QString::fromLocal8Bit(argv[i + 1]);
            taken = 2;
        } else if (arg.startsWith("--server=")) {
            uri = QString::fromLocal8Bit(arg.mid(9));
            taken = 1;
        }
        if (!taken)
            continue;
        DatabaseManager::set_server_uri(uri);
        for (int j = i; j + taken < argc; ++j)
            argv[j] = argv[j + taken];
        argc -= taken;
        argv[argc] = nullptr;
        return;
    }
}

} // namespace

int start_program(int& argc, char** argv, const StartupHooks& hooks)
{
    // One application object for the whole start, the failure's box included.
    std::unique_ptr<QApplication> app;
    try {
        take_server_argument(argc, argv);
        return run_steps(argc, argv, hooks, app);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::fflush(stderr);
        // An unreachable server says so in its own words; any other failure is one of the start.
        const QString reason = dynamic_cast<const ServerUnreachable*>(&e)
            ? QString::fromUtf8(e.what())
            : QStringLiteral("Не удалось запустить программу: %1").arg(QString::fromUtf8(e.what()));
        try {
            show_startup_failure(argc, argv, reason, hooks, app);
        } catch (...) {
            // The status and the line above already tell the failure.
        }
        return 1;
    }
}
