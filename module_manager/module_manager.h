// ModuleManager: finds the plug-in modules in the program's "modules" folder once at start-up, makes one
// plug-in object per module and puts one entry per plug-in into the menu "Подключаемые модули".
// The contract between the program and a module file is in plugin_api.h.
#pragma once

#include "module_manager/plugin_api.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QMenu;

class ModuleManager : public QObject
{
    Q_OBJECT
public:
    // Takes the main window's menu "Подключаемые модули" (or adds a menu of its own when the window has
    // none), then loads the modules. A plug-in folder that cannot be created ends start-up (throws).
    ModuleManager(MainWindow* main_window, DatabaseManager* db);
    ~ModuleManager() override;

    MainWindow* main_window = nullptr;
    DatabaseManager* db = nullptr;
    // The registered plug-in objects, in the order of registration; they live as long as the manager,
    // which lives as long as the main window.
    std::vector<std::unique_ptr<korvella::Plugin>> modules;
    QMenu* modules_menu = nullptr;

    // The plug-in folder: "modules" in the folder that holds the program.
    static QString plugin_folder();
    // The name of a module file: "module.so" ("module.dll" on Windows).
    static QString module_file_name();

    // Creates a missing plug-in folder (nothing to load then), else loads every sub-folder that holds
    // a module file, in the order the file system lists them.
    void load_modules();
    // Loads one module file by its full path and registers its plug-in. Any failure is printed as
    // "Ошибка загрузки модуля {path}: {error}" on standard output; nothing is thrown.
    void load_single_module(const QString& module_file);
    // Adds the menu entry (running the object's run()), keeps the object, then calls its on_install().
    void register_module(const QString& display_name, std::unique_ptr<korvella::Plugin> module);
    // Calls every registered plug-in's on_started(), in the order of registration; a failure is printed as
    // "Ошибка модуля {display name} при запуске: {error}" and the next plug-in goes on.
    void start_modules();

private:
    std::vector<QString> display_names_;
};

// Hooks for tests.
namespace module_manager_testing {
// Use this folder instead of the program's "modules" folder; an empty text goes back to the program's.
void set_plugin_folder(const QString& folder);
// Hand every console line to the hook instead of standard output; no hook prints again.
void set_console_hook(std::function<void(const QString&)> hook);
} // namespace module_manager_testing
