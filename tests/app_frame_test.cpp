// The application frame: start-up as a process (folders, log, status), the splash and icon pictures,
// and the main window (tabs, status bar, menus, shortcuts, theme).
#include "app/logging.h"
#include "app/main_window.h"
#include "app/splash_screen.h"
#include "store/database_manager.h"
#include "support/test_home.h"
#include "support/ui_driver.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

namespace {

struct Run
{
    int status;
    QString out;
    QString err;
};

Run run_program(const QString& program, const QString& home)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(program, QStringList());
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {-1, QString(), "timed out"};
    }
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

QStringList menu_layout(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QString("—") : a->text());
    return out;
}

QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class AppFrameTest : public QObject
{
    Q_OBJECT

private slots:
    void first_start_creates_folders_log_and_database();
    void unwritable_home_ends_with_status_one();
    void log_line_format();
    void splash_and_icon_pictures();
    void window_title_size_tabs_and_status();
    void menus_in_order();
    void shortcuts_on_the_window();
    void f1_opens_help_from_any_tab();
    void theme_palettes_data();
    void theme_palettes();
    void failing_action_is_reported_not_fatal();
    void vehicle_filters_refilled();
};

void AppFrameTest::first_start_creates_folders_log_and_database()
{
    QTemporaryDir home;
    const QString user = home.path() + "/Documents/Корвелла";

    const Run first = run_program(STARTUP_PROBE, home.path());
    QCOMPARE(first.status, 0);
    for (const char* sub : {"backups", "exports", "logs", "data"})
        QVERIFY2(QFileInfo(user + "/" + sub).isDir(), sub);
    QVERIFY(QFileInfo::exists(user + "/data/korvella_data.db"));
    const QString log_path = user + "/logs/korvella.log";
    const QByteArray log1 = read_file(log_path);
    const QRegularExpression line("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,\\d{3} - root - INFO - "
                                  "startup probe: window ready$",
                                  QRegularExpression::MultilineOption);
    QVERIFY2(line.match(QString::fromUtf8(log1)).hasMatch(), log1.constData());
    QVERIFY(line.match(first.err).hasMatch()); // the same line on the error stream
    // The toolkit's standard buttons speak Russian.
    QVERIFY2(log1.contains("startup probe: buttons OK / Отмена"), log1.constData());
    // The missing-component warning comes exactly when the build has no PDF report component.
    QCOMPARE(first.out.contains("⚠️ Модуль PDF-отчетов не найден. Функция экспорта в PDF будет "
                                "недоступна"),
#ifdef KORVELLA_HAVE_PDF_REPORTS
             false);
#else
             true);
#endif

    const Run second = run_program(STARTUP_PROBE, home.path());
    QCOMPARE(second.status, 0);
    const QByteArray log2 = read_file(log_path);
    QVERIFY(log2.startsWith(log1)); // appended, not truncated
    QCOMPARE(log2.count("startup probe: window ready"), 2);
}

void AppFrameTest::unwritable_home_ends_with_status_one()
{
    // A HOME below a plain file cannot hold folders, not even for root.
    QTemporaryDir dir;
    QFile blocker(dir.path() + "/file");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Run run = run_program(KORVELLA_EXE, dir.path() + "/file/home");
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("Не удалось создать папку"), qPrintable(run.err));
}

void AppFrameTest::log_line_format()
{
    const QDateTime when(QDate(2025, 3, 1), QTime(14, 5, 9, 123));
    QCOMPARE(format_log_line(when, "root", QtWarningMsg, "диск почти заполнен"),
             QString("2025-03-01 14:05:09,123 - root - WARNING - диск почти заполнен"));
    QCOMPARE(format_log_line(when, "qt.core", QtCriticalMsg, "x"),
             QString("2025-03-01 14:05:09,123 - qt.core - ERROR - x"));
    QCOMPARE(format_log_line(when, "a", QtInfoMsg, "y"), QString("2025-03-01 14:05:09,123 - a - INFO - y"));
}

void AppFrameTest::splash_and_icon_pictures()
{
    const QImage icon = paint_application_icon().toImage();
    QCOMPARE(icon.size(), QSize(64, 64));
    QCOMPARE(qAlpha(icon.pixel(1, 1)), 0); // transparent background
    QCOMPARE(QColor(icon.pixel(30, 38)), QColor("#1976D2")); // body
    QCOMPARE(QColor(icon.pixel(32, 24)), QColor("#1976D2")); // cab
    QCOMPARE(QColor(icon.pixel(20, 50)), QColor("#333333")); // wheel
    QCOMPARE(QColor(icon.pixel(53, 38)), QColor("#FFC107")); // light

    const QImage splash = SplashScreen::paint_picture().toImage();
    QCOMPARE(splash.width(), 800);
    QCOMPARE(QColor(splash.pixel(5, 5)), QColor("#1565C0"));
    const int bar_top = splash.height() - 65; // the bar keeps its distance to the bottom
    QCOMPARE(QColor(splash.pixel(400, bar_top + 10)), QColor("#4CAF50"));
    QCOMPARE(QColor(splash.pixel(200, bar_top + 10)), QColor(Qt::white)); // frame
    // The last feature line ends above the status line: nothing white between them.
    const int last_line_bottom = 220 + 14 * 20 + 25;
    const int status_top = bar_top - 35;
    QVERIFY(last_line_bottom <= status_top);
    for (int y = last_line_bottom; y < status_top; ++y) {
        for (int x = 0; x < 800; x += 2)
            QCOMPARE(QColor(splash.pixel(x, y)), QColor("#1565C0"));
    }
}

void AppFrameTest::window_title_size_tabs_and_status()
{
    TestHome home;
    MainWindow window;
    QCOMPARE(window.windowTitle(), QString("🚚 Корвелла v10.0.0 (Профессиональная версия)"));
    QCOMPARE(window.minimumSize(), QSize(1200, 700));
    QVERIFY(window.isVisible());
    QVERIFY(window.windowState().testFlag(Qt::WindowMaximized));
    QCOMPARE(window.db, &DatabaseManager::instance());
    QCOMPARE(window.important_events_shown, false);
    QCOMPARE(window.calendar_dialog, nullptr);

    QStringList titles;
    for (int i = 0; i < window.tab_widget->count(); ++i)
        titles << window.tab_widget->tabText(i);
    QCOMPARE(titles,
             (QStringList {"📊 Обзор", "🚚 ТС", "👨 Водители", "📋 Назначения", "💰 Доходы", "💸 Расходы", "💼 Налоги",
                           "🔧 Техобслуживание", "🛢️ Замена моторного масла", "📦 Требуется",
                           "🏗️ Инфраструктура", "📚 Справка"}));
    QCOMPARE(window.tab_widget->currentIndex(), 0);

    auto* ready = window.status_bar->findChild<QLabel*>("status_ready_label");
    QVERIFY(ready);
    QCOMPARE(ready->text(), QString("Готово к работе"));
    window.show_status("Доход добавлен");
    QCOMPARE(window.status_bar->currentMessage(), QString("Доход добавлен"));
    QTRY_COMPARE_WITH_TIMEOUT(window.status_bar->currentMessage(), QString(), 5000);
    QVERIFY(!ready->isHidden());
}

void AppFrameTest::menus_in_order()
{
    TestHome home;
    MainWindow window;
    QStringList menus;
    for (QAction* a : window.menuBar()->actions())
        menus << a->text();
    QCOMPARE(menus, (QStringList {"Файл", "Сервис", "Подключаемые модули", "Справка"}));

    const auto menu_at = [&](int i) { return window.menuBar()->actions().at(i)->menu(); };
    QCOMPARE(menu_layout(menu_at(0)),
             (QStringList {"🏢 Сведения о предприятии", "—", "📊 Экспорт в Excel", "📄 Экспорт в PDF", "—",
                           "💾 Создать резервную копию", "—", "⚙️ Настройки", "—", "❌ Выход"}));
    QCOMPARE(menu_layout(menu_at(1)),
             (QStringList {"📅 Календарь", "🖩 Калькулятор", "—", "💰 Расчет зарплаты всех водителей"}));
    QCOMPARE(menu_at(2), window.modules_menu);
    QVERIFY(window.modules_menu->actions().isEmpty());
    QCOMPARE(menu_layout(menu_at(3)), (QStringList {"ℹ️ О программе", "📚 Открыть справку (F1)"}));
    // Menu entries carry no shortcuts of their own.
    for (QAction* m : window.menuBar()->actions()) {
        for (QAction* a : m->menu()->actions())
            QVERIFY2(a->shortcut().isEmpty(), qPrintable(a->text()));
    }
}

void AppFrameTest::shortcuts_on_the_window()
{
    TestHome home;
    MainWindow window;
    QStringList shortcuts;
    for (QAction* a : window.actions())
        shortcuts << a->text() + " " + a->shortcut().toString(QKeySequence::PortableText);
    QCOMPARE(shortcuts,
             (QStringList {"Новое ТС Ctrl+N", "Новый водитель Ctrl+D", "Новый доход Ctrl+I", "Новый расход Ctrl+E",
                           "Новый налог Ctrl+T", "Калькулятор Ctrl+K", "Календарь Ctrl+L", "Справка F1"}));
}

void AppFrameTest::f1_opens_help_from_any_tab()
{
    TestHome home;
    MainWindow window;
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    for (int tab : {0, 4, 10}) {
        window.tab_widget->setCurrentIndex(tab);
        QTest::keyClick(&window, Qt::Key_F1);
        QCOMPARE(window.tab_widget->currentIndex(), 11);
    }
}

void AppFrameTest::theme_palettes_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << "dark" << true;
    QTest::newRow("light") << "light" << false;
    QTest::newRow("other word") << "blue" << false;
    QTest::newRow("capitalised") << "Dark" << false;
    QTest::newRow("empty") << "" << false;
}

void AppFrameTest::theme_palettes()
{
    QFETCH(QString, theme);
    QFETCH(bool, dark);
    TestHome home;
    home.db().set_setting("theme", theme);
    MainWindow window;
    auto* inner = new QTableWidget(window.tab_widget->widget(1));
    const QPalette p = window.palette();
    if (dark) {
        const QList<QPair<QPalette::ColorRole, QColor>> roles = {{QPalette::Window, QColor(53, 53, 53)},
                                                                 {QPalette::WindowText, Qt::white},
                                                                 {QPalette::Base, QColor(25, 25, 25)},
                                                                 {QPalette::AlternateBase, QColor(53, 53, 53)},
                                                                 {QPalette::ToolTipBase, Qt::white},
                                                                 {QPalette::ToolTipText, Qt::white},
                                                                 {QPalette::Text, Qt::white},
                                                                 {QPalette::Button, QColor(53, 53, 53)},
                                                                 {QPalette::ButtonText, Qt::white},
                                                                 {QPalette::BrightText, Qt::red},
                                                                 {QPalette::Link, QColor(42, 130, 218)},
                                                                 {QPalette::Highlight, QColor(42, 130, 218)},
                                                                 {QPalette::HighlightedText, Qt::black}};
        for (const auto& role : roles)
            QCOMPARE(p.color(role.first), role.second);
        QCOMPARE(inner->palette().color(QPalette::Base), QColor("#191919"));
        QCOMPARE(inner->palette().color(QPalette::Text), QColor(Qt::white));
        // Dialogs keep the application's palette.
        QDialog dialog(&window);
        QVERIFY(dialog.palette().color(QPalette::Base) != QColor("#191919"));
        // Back to the light theme without a restart.
        home.db().set_setting("theme", "light");
        window.apply_theme();
    }
    QCOMPARE(window.palette(), window.style()->standardPalette());
    QCOMPARE(inner->palette().color(QPalette::Base), window.style()->standardPalette().color(QPalette::Base));
}

void AppFrameTest::failing_action_is_reported_not_fatal()
{
    TestHome home;
    MainWindow window;
    MessageRecorder messages;
    window.guarded([] { throw std::runtime_error("database is locked"); });
    QCOMPARE(messages.lines(), QStringList {"Ошибка: database is locked"});
    QCOMPARE(messages.last().kind, ui::MessageKind::Warning);
}

void AppFrameTest::vehicle_filters_refilled()
{
    TestHome home;
    MainWindow window;
    const QStringList names = {"income_vehicle_filter", "expense_vehicle_filter", "maintenance_vehicle_filter",
                               "oil_changes_vehicle_filter", "equipment_vehicle_filter"};
    const auto items = [&](const QString& name) {
        auto* combo = window.findChild<QComboBox*>(name);
        QStringList out;
        for (int i = 0; combo && i < combo->count(); ++i)
            out << combo->itemText(i) + (combo->itemData(i).isValid() ? "=" + combo->itemData(i).toString() : "");
        return out;
    };
    for (const QString& name : names)
        QCOMPARE(items(name), QStringList {name.startsWith("equipment") ? "Все ТС" : "Все"});

    const qint64 b
        = home.db().add_record("vehicles", {{"license_plate", "В002ВВ77"}, {"brand", "MAN"}, {"model", "TGX"}});
    const qint64 a
        = home.db().add_record("vehicles", {{"license_plate", "А001АА77"}, {"brand", "MAN"}, {"model", "TGS"}});
    window.findChild<QComboBox*>("income_vehicle_filter")->setCurrentIndex(0);
    window.refresh_all_comboboxes();
    for (const QString& name : names) {
        const QString all = name.startsWith("equipment") ? "Все ТС" : "Все";
        QCOMPARE(items(name), (QStringList {all, "А001АА77=" + QString::number(a), "В002ВВ77=" + QString::number(b)}));
    }
    // A filter that was set goes back to "all".
    auto* income = window.findChild<QComboBox*>("income_vehicle_filter");
    income->setCurrentIndex(2);
    window.refresh_all_comboboxes();
    QCOMPARE(income->currentIndex(), 0);
}

QTEST_MAIN(AppFrameTest)
#include "app_frame_test.moc"
