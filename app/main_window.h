// MainWindow: the one main window. It owns the store, the twelve tabs, the status bar, the menus,
// the window-wide shortcuts and the theme. Each tab's widgets and handlers are members of this class;
// construction, menus, shortcuts, theme and the cross-tab reloads are defined in main_window.cpp,
// each tab's own members in the folder of its subsystem (registry/, finance/, service/, ...).
#pragma once

#include <QMainWindow>
#include <QMap>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>

class DatabaseManager;
class EventsModel;
class OperationsModel;
class QDateEdit;
class QGroupBox;
class QLabel;
class QTableView;
class ModuleManager;
class QComboBox;
class QMenu;
class QStatusBar;
class QTabWidget;
class Record;
namespace ledger_tab {
class RowLimit;
}

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    DatabaseManager* db = nullptr;
    QWidget* calendar_dialog = nullptr;
    bool important_events_shown = false;
    QTabWidget* tab_widget = nullptr;
    QStatusBar* status_bar = nullptr;
    QMenu* modules_menu = nullptr;
    ModuleManager* module_manager = nullptr;
    // On a server: the other seats' changes, reloaded in the tabs that show them (none on the file).
    class ServerChanges* server_changes = nullptr;

    // The five vehicle filter lists that refresh_all_comboboxes refills (created by their tabs).
    QComboBox* income_vehicle_filter = nullptr;
    QComboBox* expense_vehicle_filter = nullptr;
    QComboBox* maintenance_vehicle_filter = nullptr;
    QComboBox* oil_changes_vehicle_filter = nullptr;
    QComboBox* equipment_vehicle_filter = nullptr;

    // Runs a user action; a failure is shown as a warning "Ошибка" with its reason and the program goes on.
    void guarded(const std::function<void()>& action);
    // A confirmation in the status bar for 3 seconds.
    void show_status(const QString& text);
    // Reloads what shows any of these tables (the program's table names): the tabs, the filter lists and
    // the overview; each reload guarded. Another seat's change, seen through the server's notices or
    // found by an edit, is shown this way.
    void reload_showing(const QSet<QString>& tables);

    // Connects a signal (a button's clicked, an action's triggered) to a member action run through guarded().
    template<typename Sender, typename Signal>
    void connect_guarded(Sender* sender, Signal signal, void (MainWindow::*method)())
    {
        connect(sender, signal, this, [this, method] { guarded([this, method] { (this->*method)(); }); });
    }

public slots:
    void apply_theme();
    void refresh_all_tabs();
    void refresh_all_comboboxes();
    void show_manual();

    // ---- fleet registry (registry/) ----
    void add_vehicle();
    void edit_vehicle();
    void delete_vehicle();
    void refresh_vehicles();
    void add_driver();
    void edit_driver();
    void delete_driver();
    void refresh_drivers();
    void add_assignment();
    void edit_assignment();
    void delete_assignment();
    void refresh_assignments();

    // ---- finance ledgers (finance/) ----
    void refresh_incomes();
    void clear_income_filters();
    void add_income();
    void edit_income();
    void delete_income();
    void refresh_expenses();
    void clear_expense_filters();
    void add_expense();
    void edit_expense();
    void delete_expense();
    void refresh_taxes();
    void clear_tax_filters();
    void add_tax();
    void edit_tax();
    void delete_tax();
    void refresh_infrastructure();
    void clear_infrastructure_filters();
    // A new article of that cost type ("purchase", "salary" or "building").
    void add_infrastructure_category(const QString& category_type);
    void add_infrastructure_expense();
    void edit_infrastructure_expense();
    void delete_infrastructure_expense();

    // ---- dashboard and events (dashboard/) ----
    // Recomputes the overview tab; every change of vehicles, drivers, ledgers, maintenance and oil changes
    // calls it.
    void update_overview_stats();
    // The notice of urgent and soon oil changes and the week's deadlines, shown at start-up.
    void show_important_events();

    // ---- driver salary (finance/) ----
    void calculate_driver_salary();
    void calculate_all_salary();

    // ---- vehicle service (service/) ----
    void refresh_maintenance();
    void clear_maintenance_filters();
    void add_maintenance();
    void edit_maintenance();
    void delete_maintenance();
    // The maintenance dialog "Добавить ТО" with its form filled from the map (vehicle_id, date, mileage,
    // work_type, executor, notes; absent keys keep the defaults); on OK the same reloads and status line as
    // add_maintenance. True when a record was stored. Offered to plug-ins (module_manager/plugin_api.h).
    bool add_maintenance_prefilled(const Record& fields);
    void refresh_oil_changes();
    void clear_oil_changes_filters();
    void add_oil_change();
    void edit_oil_change();
    void delete_oil_change();
    void refresh_equipment();
    void refresh_equipment_categories();
    void clear_equipment_filters();
    void add_equipment();
    void edit_equipment();
    void delete_equipment();

    // ---- office tools (tools/) ----
    // The company's requisites in their dialog; the reports print the short name and the director.
    void edit_company_info();
    // The settings dialog; once it is accepted the theme is applied at once.
    void open_settings();
    // A copy of the database file in the "backups" folder under a time-stamped name.
    void create_backup();
    // Starts the system's calculator as an independent process.
    void open_calculator();
    // The calendar window: a new one, or the open one brought to the front.
    void open_calendar();

    // ---- export and reports (export/, reports/) ----
    // "📊 Экспорт в Excel": the eight-sheet workbook at a path the user chooses.
    void export_to_excel();
    // The sheet fillers of export_to_excel: each appends its rows to the current sheet of ws.
    void add_summary_data(class XlsxWorkbook& ws);
    void add_vehicles_data(class XlsxWorkbook& ws);
    void add_drivers_data(class XlsxWorkbook& ws);
    void add_incomes_data(class XlsxWorkbook& ws);
    void add_expenses_data(class XlsxWorkbook& ws);
    void add_taxes_data(class XlsxWorkbook& ws);
    void add_infrastructure_data(class XlsxWorkbook& ws);
    void add_maintenance_data(class XlsxWorkbook& ws);
    // Opens the PDF report dialog (refuses when the report component is missing).
    void export_to_pdf();

    // ---- help (app/) ----
    // The about window (also the what's-this help of the record dialogs, which find it by name).
    void show_about();

private:
    void setup_ui();
    void setup_menu();
    void setup_shortcuts();

    // ---- tab set-up and private helpers of the subsystems ----
    // The help tab, the last of the twelve (app/help_tab.cpp).
    void setup_help_tab();

public:
    // The overview tab's widgets.
    QDateEdit* overview_start_date = nullptr;
    QDateEdit* overview_end_date = nullptr;
    QMap<QString, QLabel*> stat_cards;
    QTableView* events_table = nullptr;
    QTableView* operations_table = nullptr;
    QGroupBox* operations_group = nullptr;
    EventsModel* events_model = nullptr;
    OperationsModel* operations_model = nullptr;

private:
    void setup_overview_tab();
    // Fleet registry (registry/).
    void setup_vehicles_tab();
    void setup_drivers_tab();
    void setup_assignments_tab();
    class QTableWidget* vehicles_table = nullptr;
    class QTableWidget* drivers_table = nullptr;
    class QTableWidget* assignments_table = nullptr;
    // "💰 Расчет зарплаты" of the drivers tab.
    class QPushButton* driver_salary_button = nullptr;
    // vehicle service (service/)
    void setup_maintenance_tab();
    void setup_oil_changes_tab();
    void setup_equipment_tab();
    class QTableWidget* maintenance_table = nullptr;
    QComboBox* maintenance_work_type_filter = nullptr;
    class QTableWidget* oil_changes_table = nullptr;
    class QTableWidget* equipment_table = nullptr;
    QComboBox* equipment_status_filter = nullptr;
    QComboBox* equipment_category_filter = nullptr;

    // finance ledgers (finance/)
    void setup_incomes_tab();
    void setup_expenses_tab();
    void setup_taxes_tab();
    void setup_infrastructure_tab();
    class QDateEdit* income_start_date = nullptr;
    class QDateEdit* income_end_date = nullptr;
    QComboBox* income_category_filter = nullptr;
    class QLabel* income_summary_label = nullptr;
    class QTableWidget* incomes_table = nullptr;
    class QDateEdit* expense_start_date = nullptr;
    class QDateEdit* expense_end_date = nullptr;
    QComboBox* expense_category_filter = nullptr;
    class QTableWidget* expenses_table = nullptr;
    class QDateEdit* tax_start_date = nullptr;
    class QDateEdit* tax_end_date = nullptr;
    class QTableWidget* taxes_table = nullptr;
    class QDateEdit* infrastructure_start_date = nullptr;
    class QDateEdit* infrastructure_end_date = nullptr;
    QComboBox* infrastructure_type_filter = nullptr;
    class QLabel* infrastructure_total_label = nullptr;
    class QLabel* infrastructure_summary_label = nullptr;
    class QTableWidget* infrastructure_table = nullptr;
    // The "🔍" search field of each record tab.
    class QLineEdit* vehicle_search = nullptr;
    class QLineEdit* driver_search = nullptr;
    class QLineEdit* assignment_search = nullptr;
    class QLineEdit* income_search = nullptr;
    class QLineEdit* expense_search = nullptr;
    class QLineEdit* tax_search = nullptr;
    class QLineEdit* maintenance_search = nullptr;
    class QLineEdit* oil_changes_search = nullptr;
    class QLineEdit* equipment_search = nullptr;
    class QLineEdit* infrastructure_search = nullptr;
    // How many rows each ledger lists ("Показать все").
    ledger_tab::RowLimit* income_rows = nullptr;
    ledger_tab::RowLimit* expense_rows = nullptr;
    ledger_tab::RowLimit* tax_rows = nullptr;
    ledger_tab::RowLimit* infrastructure_rows = nullptr;
};
