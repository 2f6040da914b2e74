// ModuleManager: discovery, loading and registration of the plug-in modules.
#include "module_manager/module_manager.h"

#include "app/main_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLibrary>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

QString& plugin_folder_override()
{
    static QString folder;
    return folder;
}

std::function<void(const QString&)>& console_hook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

// The few diagnostic lines of the program go to standard output, not to the log.
void print_console_line(const QString& line)
{
    if (console_hook()) {
        console_hook()(line);
        return;
    }
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

[[noreturn]] void fail(const QString& reason)
{
    throw std::runtime_error(reason.toUtf8().toStdString());
}

// The plug-in class of a module: among the classes with a display name, the first by class name in
// plain code order (byte order of UTF-8 is code-point order); equal names keep the module's order.
const KorvellaPluginClass* pick_plugin_class(const KorvellaModule& module)
{
    const KorvellaPluginClass* chosen = nullptr;
    for (int i = 0; i < module.class_count; ++i) {
        const KorvellaPluginClass& c = module.classes[i];
        if (!c.display_name)
            continue;
        const char* name = c.class_name ? c.class_name : "";
        if (!chosen || std::strcmp(name, chosen->class_name ? chosen->class_name : "") < 0)
            chosen = &c;
    }
    return chosen;
}

// A plug-in's run may throw anything; the main window's guard reports std::exception.
void run_plugin(korvella::Plugin* plugin)
{
    try {
        plugin->run();
    } catch (const std::exception&) {
        throw;
    } catch (...) {
        fail(QStringLiteral("неизвестная ошибка в подключаемом модуле"));
    }
}

} // namespace

namespace module_manager_testing {
void set_plugin_folder(const QString& folder)
{
    plugin_folder_override() = folder;
}

void set_console_hook(std::function<void(const QString&)> hook)
{
    console_hook() = std::move(hook);
}
} // namespace module_manager_testing

ModuleManager::ModuleManager(MainWindow* main_window_, DatabaseManager* db_)
    : QObject(main_window_)
    , main_window(main_window_)
    , db(db_)
{
    if (main_window->modules_menu)
        modules_menu = main_window->modules_menu;
    else
        modules_menu = main_window->menuBar()->addMenu(QStringLiteral("🧩 Подключаемые модули"));
    load_modules();
}

ModuleManager::~ModuleManager() = default;

QString ModuleManager::plugin_folder()
{
    if (!plugin_folder_override().isEmpty())
        return plugin_folder_override();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/modules");
}

QString ModuleManager::module_file_name()
{
#ifdef Q_OS_WIN
    return QStringLiteral("module.dll");
#else
    return QStringLiteral("module.so");
#endif
}

void ModuleManager::load_modules()
{
    const QString folder = plugin_folder();
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            fail(QStringLiteral("Не удалось создать папку модулей %1").arg(folder));
        return;
    }
    // The file system's own order: plug-ins appear in the menu in the order of the folder listing.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        if (!entry.isDir())
            continue;
        const QString module_file = entry.filePath() + QLatin1Char('/') + module_file_name();
        if (!QFileInfo(module_file).isFile())
            continue;
        load_single_module(module_file);
    }
}

void ModuleManager::load_single_module(const QString& module_file)
{
    try {
        QLibrary library(module_file);
        // Every symbol the module needs from the program is bound now: a missing one refuses the
        // module here instead of ending the program when the plug-in first calls it.
        library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (!library.load())
            fail(library.errorString());
        using Entry = const KorvellaModule* (*)();
        const auto entry = reinterpret_cast<Entry>(library.resolve(KORVELLA_MODULE_ENTRY));
        if (!entry)
            fail(QStringLiteral("в модуле нет функции %1").arg(QLatin1String(KORVELLA_MODULE_ENTRY)));
        const KorvellaModule* module = entry();
        if (!module)
            fail(QStringLiteral("модуль не вернул список классов"));
        if (module->api_version != korvella::plugin_api_version)
            fail(QStringLiteral("модуль собран для версии %1 интерфейса модулей, программа поддерживает версию %2")
                     .arg(module->api_version)
                     .arg(korvella::plugin_api_version));
        if (module->class_count < 0 || (module->class_count > 0 && !module->classes))
            fail(QStringLiteral("модуль вернул неверный список классов"));

        const KorvellaPluginClass* plugin_class = pick_plugin_class(*module);
        if (!plugin_class)
            return;
        const QString class_name = QString::fromUtf8(plugin_class->class_name ? plugin_class->class_name : "");
        if (!plugin_class->create)
            fail(QStringLiteral("у класса %1 нет фабрики").arg(class_name));
        std::unique_ptr<korvella::Plugin> object(plugin_class->create(db, main_window));
        if (!object)
            fail(QStringLiteral("класс %1 не создал объект").arg(class_name));
        register_module(QString::fromUtf8(plugin_class->display_name), std::move(object));
    } catch (const std::exception& e) {
        print_console_line(
            QStringLiteral("Ошибка загрузки модуля %1: %2").arg(module_file, QString::fromUtf8(e.what())));
    } catch (...) {
        print_console_line(QStringLiteral("Ошибка загрузки модуля %1: неизвестная ошибка").arg(module_file));
    }
}

void ModuleManager::register_module(const QString& display_name, std::unique_ptr<korvella::Plugin> module)
{
    QAction* action = modules_menu->addAction(display_name);
    korvella::Plugin* plugin = module.get();
    MainWindow* window = main_window;
    // A failing run is the user's action failing: a warning "Ошибка" with the reason, the program goes on.
    connect(action, &QAction::triggered, this, [window, plugin] { window->guarded([plugin] { run_plugin(plugin); }); });
    modules.push_back(std::move(module));
    display_names_.push_back(display_name);
    plugin->on_install();
}

void ModuleManager::start_modules()
{
    for (std::size_t i = 0; i < modules.size(); ++i) {
        try {
            modules[i]->on_started();
        } catch (const std::exception& e) {
            print_console_line(
                QStringLiteral("Ошибка модуля %1 при запуске: %2").arg(display_names_[i], QString::fromUtf8(e.what())));
        } catch (...) {
            print_console_line(
                QStringLiteral("Ошибка модуля %1 при запуске: неизвестная ошибка").arg(display_names_[i]));
        }
    }
}
