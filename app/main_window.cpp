// MainWindow: construction, menus, shortcuts, theme and the cross-tab reloads.
#include "app/main_window.h"

#include "app/server_changes.h"

#include "app/record_tab.h"
#include "app/ui_seams.h"
#include "module_manager/module_manager.h"
#include "store/database_manager.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPalette>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Input widgets claim many Ctrl+letter keys for their own editing (Ctrl+E, Ctrl+K, Ctrl+D ... in a line
// edit, a date editor or a text box). For the window's own shortcuts this filter turns that claim down,
// wherever the focus is inside the window, so the shortcut acts as from any other widget. Keys that no
// shortcut of the window uses, and everything in dialogs and pop-ups, stay with the widgets.
class WindowShortcutKeys : public QObject
{
public:
    WindowShortcutKeys(QWidget* window, QList<QAction*> actions)
        : QObject(window)
        , window_(window)
        , actions_(std::move(actions))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride || !receiver->isWidgetType()
            || static_cast<QWidget*>(receiver)->window() != window_)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const int pressed = key->key()
            | int(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        for (const QAction* action : qAsConst(actions_)) {
            if (action->isEnabled() && action->shortcut().count() == 1 && action->shortcut()[0] == pressed) {
                // Not claimed: the key goes to the window's shortcut instead of the widget.
                key->ignore();
                return true;
            }
        }
        return false;
    }

private:
    QWidget* window_;
    QList<QAction*> actions_;
};

} // namespace

MainWindow::MainWindow()
    : QMainWindow(nullptr)
{
    db = &DatabaseManager::instance();
    calendar_dialog = nullptr;
    important_events_shown = false;
    setWindowTitle(QStringLiteral("🚚 Корвелла v10.0.0 (Профессиональная версия)"));
    setMinimumSize(1200, 700);
    // The window is on screen, maximised, before its content is built.
    showMaximized();
    setup_ui();
    module_manager = new ModuleManager(this, db);
    module_manager->modules_menu = modules_menu;
    setup_shortcuts();
    apply_theme();
    if (db->is_server())
        server_changes = new ServerChanges(this, db->server_session());
    show_important_events();
    // The plug-ins' own start-up work comes after the program's notice, never before it.
    module_manager->start_modules();
}

MainWindow::~MainWindow()
{
    // The dark theme was the window's: the application takes its standard palette back.
    QApplication::setPalette(style()->standardPalette());
}

void MainWindow::setup_ui()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    tab_widget = new QTabWidget(central);
    tab_widget->setObjectName(QStringLiteral("tab_widget"));
    layout->addWidget(tab_widget);
    setCentralWidget(central);

    setup_overview_tab();
    setup_vehicles_tab();
    setup_drivers_tab();
    setup_assignments_tab();
    setup_incomes_tab();
    setup_expenses_tab();
    setup_taxes_tab();
    setup_maintenance_tab();
    setup_oil_changes_tab();
    setup_equipment_tab();
    setup_infrastructure_tab();
    setup_help_tab();
    tab_widget->setCurrentIndex(0);

    status_bar = statusBar();
    // A permanent label, so that "Готово к работе" comes back after each temporary message.
    auto* ready = new QLabel(QStringLiteral("Готово к работе"), status_bar);
    ready->setObjectName(QStringLiteral("status_ready_label"));
    status_bar->addWidget(ready);

    setup_menu();
}

void MainWindow::setup_menu()
{
    QMenuBar* bar = menuBar();

    QMenu* file_menu = bar->addMenu(QStringLiteral("Файл"));
    file_menu->setObjectName(QStringLiteral("file_menu"));
    connect_guarded(file_menu->addAction(QStringLiteral("🏢 Сведения о предприятии")), &QAction::triggered,
                    &MainWindow::edit_company_info);
    file_menu->addSeparator();
    connect_guarded(file_menu->addAction(QStringLiteral("📊 Экспорт в Excel")), &QAction::triggered,
                    &MainWindow::export_to_excel);
    connect_guarded(file_menu->addAction(QStringLiteral("📄 Экспорт в PDF")), &QAction::triggered,
                    &MainWindow::export_to_pdf);
    file_menu->addSeparator();
    connect_guarded(file_menu->addAction(QStringLiteral("💾 Создать резервную копию")), &QAction::triggered,
                    &MainWindow::create_backup);
    file_menu->addSeparator();
    connect_guarded(file_menu->addAction(QStringLiteral("⚙️ Настройки")), &QAction::triggered,
                    &MainWindow::open_settings);
    file_menu->addSeparator();
    file_menu->addAction(QStringLiteral("❌ Выход"), this, &QWidget::close);

    QMenu* service_menu = bar->addMenu(QStringLiteral("Сервис"));
    service_menu->setObjectName(QStringLiteral("service_menu"));
    connect_guarded(service_menu->addAction(QStringLiteral("📅 Календарь")), &QAction::triggered,
                    &MainWindow::open_calendar);
    connect_guarded(service_menu->addAction(QStringLiteral("🖩 Калькулятор")), &QAction::triggered,
                    &MainWindow::open_calculator);
    service_menu->addSeparator();
    connect_guarded(service_menu->addAction(QStringLiteral("💰 Расчет зарплаты всех водителей")), &QAction::triggered,
                    &MainWindow::calculate_all_salary);

    modules_menu = bar->addMenu(QStringLiteral("Подключаемые модули"));
    modules_menu->setObjectName(QStringLiteral("modules_menu"));

    QMenu* help_menu = bar->addMenu(QStringLiteral("Справка"));
    help_menu->setObjectName(QStringLiteral("help_menu"));
    connect_guarded(help_menu->addAction(QStringLiteral("ℹ️ О программе")), &QAction::triggered,
                    &MainWindow::show_about);
    help_menu->addAction(QStringLiteral("📚 Открыть справку (F1)"), this, &MainWindow::show_manual);
}

void MainWindow::setup_shortcuts()
{
    // Added to the window itself, not to a menu: invisible, active wherever the window has focus. An entry
    // without a target is there but does nothing, and leaves its key to the input widgets.
    struct Shortcut
    {
        const char* text;
        QKeySequence keys;
        std::function<void()> target;
    };
    const Shortcut shortcuts[] = {
        {"Новое ТС", QKeySequence(QStringLiteral("Ctrl+N")), [this] { add_vehicle(); }},
        {"Новый водитель", QKeySequence(QStringLiteral("Ctrl+D")), [this] { add_driver(); }},
        {"Новый доход", QKeySequence(QStringLiteral("Ctrl+I")), [this] { add_income(); }},
        {"Новый расход", QKeySequence(QStringLiteral("Ctrl+E")), [this] { add_expense(); }},
        {"Новый налог", QKeySequence(QStringLiteral("Ctrl+T")), [this] { add_tax(); }},
        {"Калькулятор", QKeySequence(QStringLiteral("Ctrl+K")), [this] { open_calculator(); }},
        {"Календарь", QKeySequence(QStringLiteral("Ctrl+L")), [this] { open_calendar(); }},
        {"Справка", QKeySequence(QStringLiteral("F1")), [this] { show_manual(); }},
    };
    QList<QAction*> acting;
    for (const Shortcut& s : shortcuts) {
        auto* action = new QAction(QString::fromUtf8(s.text), this);
        action->setShortcut(s.keys);
        if (s.target) {
            auto target = s.target;
            connect(action, &QAction::triggered, this, [this, target] { guarded(target); });
            acting << action;
        }
        addAction(action);
    }
    new WindowShortcutKeys(this, acting);
}

void MainWindow::apply_theme()
{
    const QString theme = db->get_setting(QStringLiteral("theme"), QStringLiteral("light"));
    if (theme == QLatin1String("dark")) {
        QPalette p;
        const QColor dark(53, 53, 53);
        p.setColor(QPalette::Window, dark);
        p.setColor(QPalette::WindowText, Qt::white);
        p.setColor(QPalette::Base, QColor(25, 25, 25));
        p.setColor(QPalette::AlternateBase, dark);
        p.setColor(QPalette::ToolTipBase, Qt::white);
        // Tooltips keep their white background, with dark text on it that can be read.
        p.setColor(QPalette::ToolTipText, Qt::black);
        p.setColor(QPalette::Text, Qt::white);
        p.setColor(QPalette::Button, dark);
        p.setColor(QPalette::ButtonText, Qt::white);
        p.setColor(QPalette::BrightText, Qt::red);
        p.setColor(QPalette::Link, QColor(42, 130, 218));
        p.setColor(QPalette::Highlight, QColor(42, 130, 218));
        p.setColor(QPalette::HighlightedText, Qt::black);
        setPalette(p);
        // The dialogs and message boxes are windows of their own, which take the application's palette:
        // they follow the theme through it.
        QApplication::setPalette(p);
    } else {
        setPalette(style()->standardPalette());
        QApplication::setPalette(style()->standardPalette());
    }
}

void MainWindow::refresh_all_comboboxes()
{
    const QList<Record> vehicles = db->get_all_vehicles();
    for (QComboBox* combo :
         {income_vehicle_filter, expense_vehicle_filter, maintenance_vehicle_filter, oil_changes_vehicle_filter}) {
        if (combo)
            record_tab::fill_vehicle_filter(combo, vehicles, QStringLiteral("Все"));
    }
    if (equipment_vehicle_filter)
        record_tab::fill_vehicle_filter(equipment_vehicle_filter, vehicles, QStringLiteral("Все ТС"));
}

void MainWindow::refresh_all_tabs()
{
    // Vehicles, drivers, assignments, incomes, expenses, taxes, maintenance, oil changes,
    // equipment and infrastructure, then the overview statistics: each tab adds its reload here.
    refresh_vehicles();
    refresh_drivers();
    refresh_assignments();
    refresh_incomes();
    refresh_expenses();
    refresh_taxes();
    refresh_maintenance();
    refresh_oil_changes();
    refresh_equipment();
    refresh_infrastructure();
    update_overview_stats();
}

void MainWindow::show_manual()
{
    // The help is the last tab.
    tab_widget->setCurrentIndex(tab_widget->count() - 1);
}

void MainWindow::reload_showing(const QSet<QString>& changed)
{
    const auto any = [&](std::initializer_list<const char*> tables) {
        for (const char* t : tables) {
            if (changed.contains(QLatin1String(t)))
                return true;
        }
        return false;
    };
    MainWindow* w = this;
    // What each tab shows; the overview shows every ledger, the fleet and the oil changes.
    if (any({"vehicles", "drivers", "driver_vehicle_assignment"})) {
        w->guarded([w] { w->refresh_vehicles(); });
        w->guarded([w] { w->refresh_assignments(); });
    }
    if (any({"drivers"}))
        w->guarded([w] { w->refresh_drivers(); });
    if (any({"vehicles"}))
        w->guarded([w] { w->refresh_all_comboboxes(); });
    if (any({"incomes", "vehicles"}))
        w->guarded([w] { w->refresh_incomes(); });
    if (any({"expenses", "vehicles"}))
        w->guarded([w] { w->refresh_expenses(); });
    if (any({"taxes"}))
        w->guarded([w] { w->refresh_taxes(); });
    if (any({"infrastructure_expenses", "infrastructure_categories"}))
        w->guarded([w] { w->refresh_infrastructure(); });
    if (any({"maintenance", "vehicles"}))
        w->guarded([w] { w->refresh_maintenance(); });
    if (any({"oil_changes", "vehicles"}))
        w->guarded([w] { w->refresh_oil_changes(); });
    if (any({"equipment", "vehicles"})) {
        w->guarded([w] { w->refresh_equipment(); });
        w->guarded([w] { w->refresh_equipment_categories(); });
    }
    if (any({"vehicles", "drivers", "incomes", "expenses", "taxes", "infrastructure_expenses",
             "infrastructure_categories", "maintenance", "oil_changes"}))
        w->guarded([w] { w->update_overview_stats(); });
}

void MainWindow::guarded(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        ui::warning(this, QStringLiteral("Ошибка"), error_text(e));
    }
}

void MainWindow::show_status(const QString& text)
{
    status_bar->showMessage(text, 3000);
}
