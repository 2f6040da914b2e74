// The plug-in contract: what a module file in the program's "modules" folder offers, and what the
// program offers it. Plug-in authors include this header (and the program's headers whose operations
// they call); nothing else is needed.
//
// A module is one folder under "modules" beside the program, holding the module file "module.so"
// ("module.dll" on Windows): a shared library built against this header. The program loads it once
// at start-up and never unloads it.
//
// The module file exports one C function, korvella_module_classes(), that lists the module's classes
// by name. A class whose display name is set is a plug-in class; the program takes the first of them
// in plain code order of the class names (upper case before lower case) and ignores the rest. Its
// factory is called once with the data store and the main window, in this order; the object it makes
// lives until the program ends. The display name becomes the text of the object's entry in the menu
// "Подключаемые модули"; choosing the entry calls run(). Right after the entry has been added the
// program calls on_install() once. Once the main window is complete and its start-up notice of
// important events has been closed, the program calls on_started() once (version 2): the place for a
// module's own start-up box, which must come after the program's notice, not before it.
//
// A failure is a thrown exception (std::exception, with the reason in what() as UTF-8):
// - in the factory or on_install(): the program prints "Ошибка загрузки модуля {path}: {reason}"
//   on standard output and goes on (after a failed on_install() the entry stays and works);
// - in run(): the program shows a warning "Ошибка" with the reason and goes on;
// - in on_started(): the program prints "Ошибка модуля {menu text} при запуске: {reason}" on standard
//   output and goes on.
// A module file is checked before it is loaded: it must be a shared library of the machine's kind whose
// loadable segments lie inside the file (a copy cut short is refused with the console line above). While
// a module loads, is constructed and runs on_install(), the program keeps a marker in the user's "logs"
// folder; a start that ended there (a crash, an abort) turns that module off at the next start, which
// says so in the log and in a box offering to try it again. Installing a new copy of the module file
// (another size or time) turns it on again by itself.
//
// The store and the main window: the plug-in may call any public operation of DatabaseManager
// (store/database_manager.h) and MainWindow (app/main_window.h), and the program's shared helpers
// (app/ui_seams.h, app/record_tab.h, app/base_dialog.h, app/formatters.h, app/features.h, store/clock.h,
// store/oil_change_state.h, store/user_folders.h, store/date_text.h, export/xlsx_workbook.h, and, when the build
// carries the report component (KORVELLA_HAVE_PDF_REPORTS), reports/report_preview_hook.h), and run queries of their
// own through DatabaseManager::with_connection (store/connection.h) under the store's rules: one connection per
// operation, an explicit commit, and the specified tables never altered. Those symbols come from the program itself at
// load time: build the module as a MODULE library that links Qt but not the program's libraries (the helper
// add_korvella_plugin() of the build does this). Keep the module's own classes in a namespace of its own, so its names
// cannot meet the program's.
//
// What the main window offers plug-ins beyond its tabs' own actions (version 2):
// - MainWindow::add_maintenance_prefilled(fields): the program's maintenance dialog "Добавить ТО" with the
//   form filled from the map (vehicle_id, date as "yyyy-MM-dd", mileage, work_type, executor, notes; keys
//   left out keep the dialog's defaults). The user checks it and presses OK or Cancel; on OK the record is
//   stored as any other maintenance record, the maintenance tab and the overview are reloaded and the
//   status bar says "ТО добавлено". Returns true when a record was stored.
// - The report layout draws a list of any other report type when its data record carries "columns" (see
//   reports/pdf_layout.h), so a module prints its list through the program's PDF writer and preview
//   (pdf_reports::run_preview).
//
// A module that changes what the window shows asks the window to reload through its public slots, as the
// program's own actions do: refresh_vehicles(), refresh_oil_changes() and update_overview_stats() after a
// vehicle's mileage changed (the overview's oil-change state follows it), refresh_all_tabs() and
// refresh_all_comboboxes() after larger changes. A module that writes in one transaction runs the store's
// operations offered for that on its own connection (those named *_on, e.g.
// DatabaseManager::raise_vehicle_mileage_on, which never lowers the mileage) and creates its own tables
// with the store's table definitions (store/schema.h) after reading DatabaseManager::table_names().
// When the program is built with its report component (KORVELLA_HAVE_PDF_REPORTS), a module may draw
// PDF documents with the report fonts (reports/pdf_canvas.h, written whole or not at all) and show them
// in the program's preview (reports/pdf_preview_dialog.h, the constructor that takes a drawer); such a
// module is built only with the report component.
//
// Compatibility: korvella_module_classes() returns a KorvellaModule whose first member is the contract
// version the module was built with. The program refuses a module of another version (with the console
// line above) before it touches anything else in it. The first member stays an int version in every
// future contract; any change to the rest of this header raises the version.
#pragma once

#include <QtGlobal>

class DatabaseManager;
class MainWindow;

namespace korvella {

// The version of this contract. Raised on every change of the layout below or of the Plugin class.
// 2: Plugin::on_started(), MainWindow::add_maintenance_prefilled(), the "columns" list of the report layout.
constexpr int plugin_api_version = 2;

// The plug-in object: made by its class's factory, owned by the program until it ends.
class Plugin
{
public:
    virtual ~Plugin() = default;
    // Each time the user chooses the plug-in's menu entry.
    virtual void run() = 0;
    // Once per program start, right after the menu entry was added. Does nothing unless overridden.
    virtual void on_install() { }
    // Once per program start, after the main window's start-up notice. Does nothing unless overridden.
    virtual void on_started() { }
};

using PluginFactory = Plugin* (*)(DatabaseManager* db, MainWindow* main_window);

// A factory for a plug-in class constructed from (DatabaseManager*, MainWindow*).
template<typename T> Plugin* create_plugin(DatabaseManager* db, MainWindow* main_window)
{
    return new T(db, main_window);
}

} // namespace korvella

// One class that a module offers. Texts are UTF-8.
struct KorvellaPluginClass
{
    const char* class_name;
    // The menu text; null for a class that is not a plug-in class.
    const char* display_name;
    // Makes the object; may be null for a class that is not a plug-in class.
    korvella::PluginFactory create;
};

// What korvella_module_classes() returns; it must stay valid while the program runs (a static).
struct KorvellaModule
{
    int api_version; // always korvella::plugin_api_version of the header the module was built with
    int class_count;
    const KorvellaPluginClass* classes;
};

// The name of the one function a module file exports.
#define KORVELLA_MODULE_ENTRY "korvella_module_classes"

// An entry of the class list for a plug-in class with a static member `display_name`
// (a UTF-8 text, readable before any object exists) and a constructor (DatabaseManager*, MainWindow*).
// clang-format off
#define KORVELLA_PLUGIN_CLASS(Class) \
    KorvellaPluginClass{#Class, Class::display_name, &korvella::create_plugin<Class>}
// clang-format on

// Defines the exported function over the listed classes, e.g.
//   KORVELLA_MODULE(KORVELLA_PLUGIN_CLASS(DocumentCheck), KorvellaPluginClass{"Helper", nullptr, nullptr})
#define KORVELLA_MODULE(...)                                                                                           \
    extern "C" Q_DECL_EXPORT const KorvellaModule* korvella_module_classes()                                           \
    {                                                                                                                  \
        static const KorvellaPluginClass classes[] = {__VA_ARGS__};                                                    \
        static const KorvellaModule module {korvella::plugin_api_version,                                              \
                                            static_cast<int>(sizeof(classes) / sizeof(classes[0])), classes};          \
        return &module;                                                                                                \
    }
