// The application frame: start-up as a process (folders, log, status), the splash and icon pictures,
// and the main window (tabs, status bar, menus, shortcuts, theme).
#include "app/logging.h"
#include "app/main_window.h"
#include "app/splash_screen.h"
#include "app/startup.h"
#include "store/clock.h"
#include "store/database_manager.h"
#include "support/test_home.h"
#include "support/ui_driver.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QRawFont>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Checks the application frame from two sides: as a child process judged by its exit status,
// output and files, and as a MainWindow built inside the test. Window tests create a TestHome
// first, because the window works on the DatabaseManager singleton and reads settings and records
// while it is being built. Functions ending in _data supply the rows for the test whose name they
// extend. The emoji test swaps the fonts of the whole test process, so the order of the slots
// matters for what runs after it.
QStringList menu_layout(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QString("—") : a->text());
    return out;
}

// Two records of each kind that a record tab lists, each with text of its own.
void seed_every_record_kind(DatabaseManager& db)
{
    // The ids are kept because the assignments and most of the records below refer to these
    // vehicles and drivers.
    const qint64 a = db.add_record(
        "vehicles", {{"license_plate", "А001АА77"}, {"brand", "MAN"}, {"model", "TGS"}, {"current_mileage", 150000}});
    const qint64 b = db.add_record(
        "vehicles", {{"license_plate", "В002ВВ77"}, {"brand", "KAMAZ"}, {"model", "5490"}, {"current_mileage", 20000}});
    const qint64 d1 = db.add_record("drivers", {{"full_name", "Иванов Иван Иванович"}, {"notes", "первый"}});
    const qint64 d2 = db.add_record("drivers", {{"full_name", "Петров Пётр Петрович"}, {"notes", "второй"}});
    db.add_record("driver_vehicle_assignment",
                  {{"driver_id", d1}, {"vehicle_id", a}, {"assignment_date", "2025-01-01"}, {"notes", "первое"}});
    db.add_record("driver_vehicle_assignment",
                  {{"driver_id", d2}, {"vehicle_id", b}, {"assignment_date", "2025-02-01"}, {"notes", "второе"}});
    // The number n sets the day, the text and the amounts, so the two records of a kind differ in
    // what a dialog shows. For n = 2 the day is 2025-03-02, the income 2000, the expense 200 and
    // the tax 20. The day pattern has room for one digit, so n must stay below 10.
    for (const auto& [n, v] : {std::pair {1, a}, std::pair {2, b}}) {
        const QString day = QStringLiteral("2025-03-0%1").arg(n);
        const QString text = QStringLiteral("запись %1 с описанием").arg(n);
        db.add_record("incomes",
                      {{"date", day},
                       {"income_type", "Наработка ТС"},
                       {"vehicle_id", v},
                       {"amount", 1000.0 * n},
                       {"description", text}});
        db.add_record(
            "expenses",
            {{"date", day}, {"category", "Запчасти"}, {"vehicle_id", v}, {"amount", 100.0 * n}, {"description", text}});
        db.add_record("taxes", {{"date", day}, {"tax_type", "НДС"}, {"amount", 10.0 * n}, {"description", text}});
        db.add_record("infrastructure_expenses",
                      {{"date", day}, {"category_id", 52}, {"amount", 50.0 * n}, {"description", text}});
        db.add_record("maintenance",
                      {{"date", day},
                       {"vehicle_id", v},
                       {"work_type", "ТО"},
                       {"mileage", 1000 * n},
                       {"work_cost", 500.0 * n},
                       {"notes", text}});
        db.add_record(
            "oil_changes",
            {{"date", day}, {"vehicle_id", v}, {"mileage", 10000 * n}, {"next_change_km", 38000}, {"notes", text}});
        db.add_record(
            "equipment",
            {{"item_name", QStringLiteral("Шина %1").arg(n)}, {"vehicle_id", v}, {"priority", n}, {"notes", text}});
    }
}

// What a dialog's fields hold, one text per field: two dialogs that show the same record read alike.
QString fields_of(QDialog& dialog)
{
    QStringList out;
    // The search goes through all levels, so it also finds the line edit inside a spin box or an
    // editable list. The parent checks in the line edit branch drop those, or one value would be
    // listed twice.
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
        // Has to come before the spin box branch: QDateEdit is a QAbstractSpinBox too, and there
        // it would give its text in the display format instead of the ISO date.
        if (auto* date = qobject_cast<QDateEdit*>(w))
            out << date->date().toString(Qt::ISODate);
        else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
            out << spin->text();
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            out << combo->currentText();
        else if (auto* line = qobject_cast<QLineEdit*>(w);
                 line && !qobject_cast<QAbstractSpinBox*>(w->parent()) && !qobject_cast<QComboBox*>(w->parent()))
            out << line->text();
        else if (auto* text = qobject_cast<QTextEdit*>(w))
            out << text->toPlainText();
    }
    return out.join(" | ");
}

// An input field that claims Ctrl keys and F1 for itself. With the desktop's key scheme a line edit claims
// Ctrl+E, Ctrl+K, Ctrl+D and more (and a date editor, a spin box or an editable list, through the line
// edit inside them); the offscreen platform of the tests uses another scheme, so these fields claim
// every such key, as the greediest scheme would.
template<typename Field> class ClaimingField : public Field
{
public:
    using Field::Field;

protected:
    // Qt sends ShortcutOverride to the focused widget before it looks for a matching shortcut.
    // Accepting it makes the key an ordinary key press for that widget, and the shortcut does not
    // fire by itself.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            // testFlag also matches Ctrl together with other modifiers, so Ctrl+Shift combinations
            // are claimed as well.
            if (key->modifiers().testFlag(Qt::ControlModifier) || key->key() == Qt::Key_F1) {
                key->accept();
                // Returns without calling the base class, whose own handling could otherwise set
                // the event back to ignored.
                return true;
            }
        }
        return Field::event(event);
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared here. A slot named like another
// one plus "_data" is not a test: it is called before its partner, which then runs once for each
// row it added.
class AppFrameTest : public QObject
{
    Q_OBJECT

private slots:
    void first_start_creates_folders_log_and_database();
    void unwritable_home_ends_with_status_one();
    void pdf_component_beside_the_program_data();
    void pdf_component_beside_the_program();
    void log_line_format();
    void splash_and_icon_pictures();
    void window_title_size_tabs_and_status();
    void menus_in_order();
    void shortcuts_on_the_window();
    void f1_opens_help_from_any_tab();
    void window_shortcuts_from_any_field_data();
    void window_shortcuts_from_any_field();
    void theme_palettes_data();
    void theme_palettes();
    void failing_action_is_reported_not_fatal();
    void vehicle_filters_refilled();
    void symbol_font_holds_only_the_missing_glyph();
    void emoji_font_changes_no_glyph_but_where_they_come_from();
    void record_tables_data();
    void record_tables();
};

// Starts the probe twice on the same home. The first run has to create the folders, the database
// and the log from nothing; the second has to cope with finding them and add to the same log.
void AppFrameTest::first_start_creates_folders_log_and_database()
{
    QTemporaryDir home;
    const QString user = home.path() + "/Documents/Корвелла";

    const ProgramRun first = run_program(STARTUP_PROBE, home.path());
    QCOMPARE(first.status, 0);
    // The same four names that ensure_directories() creates; a folder added there needs an entry
    // here to be checked.
    for (const char* sub : {"backups", "exports", "logs", "data"})
        QVERIFY2(QFileInfo(user + "/" + sub).isDir(), sub);
    QVERIFY(QFileInfo::exists(user + "/data/korvella_data.db"));
    const QString log_path = user + "/logs/korvella.log";
    const QByteArray log1 = file_bytes(log_path);
    // The log holds several lines, and without the multiline option ^ and $ would match at the
    // ends of the whole text alone.
    const QRegularExpression line("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,\\d{3} - root - INFO - "
                                  "startup probe: window ready$",
                                  QRegularExpression::MultilineOption);
    QVERIFY2(line.match(QString::fromUtf8(log1)).hasMatch(), log1.constData());
    QVERIFY(line.match(first.err).hasMatch()); // the same line on the error stream
    // The toolkit's standard buttons speak Russian.
    QVERIFY2(log1.contains("startup probe: buttons OK / Отмена"), log1.constData());
    // The probe runs from a folder without the report component beside it: the one warning line, no font
    // set-up, and start-up goes on.
    QCOMPARE(first.out.count(
                 "⚠️ Модуль PDF-отчетов не найден. Функция экспорта в PDF "
                 "будет "
                 "недоступна"),
             1);
    // Font messages belong to a start with the report component present, which
    // pdf_component_beside_the_program() covers.
    QVERIFY(!first.out.contains("Шрифт"));

    const ProgramRun second = run_program(STARTUP_PROBE, home.path());
    QCOMPARE(second.status, 0);
    const QByteArray log2 = file_bytes(log_path);
    // Compares the whole first log as a prefix, so a rewritten or rotated file fails even if it
    // has the right number of lines. The count of two below is then one line from each run.
    QVERIFY(log2.startsWith(log1)); // appended, not truncated
    QCOMPARE(log2.count("startup probe: window ready"), 2);
}

void AppFrameTest::unwritable_home_ends_with_status_one()
{
    // A HOME below a plain file cannot hold folders, not even for root.
    QTemporaryDir dir;
    // Creating a folder under a plain file fails because a part of the path is not a folder.
    // Removing permissions instead would not stop root.
    QFile blocker(dir.path() + "/file");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ProgramRun run = run_program(KORVELLA_EXE, dir.path() + "/file/home");
    // The failure has to end as an orderly exit with status 1, with the message that make_folder()
    // throws on the error stream. A crash or an endless start would show as another status.
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("Не удалось создать папку"), qPrintable(run.err));
}

void AppFrameTest::pdf_component_beside_the_program_data()
{
    QTest::addColumn<QStringList>("fonts");
    QTest::addColumn<QString>("expected");
    // The %1 stands for the path of the regular face in all three rows, also where no font is
    // present. A missing bold face changes nothing in the output, so the first two rows expect the
    // same line.
    QTest::newRow("both faces") << QStringList {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"} << "✓ Шрифт загружен: %1";
    QTest::newRow("regular only") << QStringList {"DejaVuSans.ttf"} << "✓ Шрифт загружен: %1";
    QTest::newRow("no fonts") << QStringList {} << "⚠ Шрифт не найден: %1";
}

void AppFrameTest::pdf_component_beside_the_program()
{
    QFETCH(QStringList, fonts);
    QFETCH(QString, expected);
    // The program laid out as installed: the executable and modules/pdf_reports/fonts beside it.
    QTemporaryDir program;
    QTemporaryDir home;
    // The temporary folder can lie behind a symbolic link. The expected line is built from the
    // resolved path, since the comparison below is exact.
    const QString app = QFileInfo(program.path()).canonicalFilePath();
    const QString font_dir = app + "/modules/pdf_reports/fonts";
    // Created in the "no fonts" row too, so that row tests a component folder without its font
    // files, not a missing component.
    QVERIFY(QDir().mkpath(font_dir));
    // QFile::copy carries the permissions over, so the copy stays executable. Running it from here
    // makes this folder the place beside the program.
    QVERIFY(QFile::copy(STARTUP_PROBE, app + "/startup_probe"));
    for (const QString& font : fonts)
        QVERIFY(QFile::copy(KORVELLA_BIN_DIR "/modules/pdf_reports/fonts/" + font, font_dir + "/" + font));

    const ProgramRun run = run_program(app + "/startup_probe", home.path());
    QCOMPARE(run.status, 0);
    QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    // Compares the complete output, so an additional line, such as the warning about a missing
    // component, fails the test.
    QCOMPARE(lines, QStringList {expected.arg(font_dir + "/DejaVuSans.ttf")});
}

// Pins the exact text of a line: two-digit date and time parts, a comma before the three digits of
// the milliseconds, then category, level and message. The second 9 must come out as "09".
// QtCriticalMsg is written as ERROR, not as CRITICAL.
void AppFrameTest::log_line_format()
{
    const QDateTime when(QDate(2025, 3, 1), QTime(14, 5, 9, 123));
    QCOMPARE(format_log_line(when, "root", QtWarningMsg, "диск почти заполнен"),
             QString("2025-03-01 14:05:09,123 - root - WARNING - диск почти заполнен"));
    QCOMPARE(format_log_line(when, "qt.core", QtCriticalMsg, "x"),
             QString("2025-03-01 14:05:09,123 - qt.core - ERROR - x"));
    QCOMPARE(format_log_line(when, "a", QtInfoMsg, "y"), QString("2025-03-01 14:05:09,123 - a - INFO - y"));
}

// Samples single pixels inside the painted shapes instead of comparing whole pictures, so changes
// at the smoothed edges do not matter. Moving or resizing a shape can require new sample points.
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
    // The height of the splash is not fixed here; positions in the lower part are counted from the
    // bottom edge.
    const int bar_top = splash.height() - 65; // the bar keeps its distance to the bottom
    QCOMPARE(QColor(splash.pixel(400, bar_top + 10)), QColor("#4CAF50"));
    QCOMPARE(QColor(splash.pixel(200, bar_top + 10)), QColor(Qt::white)); // frame
    // The last feature line ends above the status line: nothing white between them.
    const int last_line_bottom = 220 + 14 * 20 + 25;
    // That is the height minus 100. With the last feature line ending at 220 + 280 + 25 = 525, the
    // check below needs a picture at least 625 pixels high; another feature line needs 20 more.
    const int status_top = bar_top - 35;
    QVERIFY(last_line_bottom <= status_top);
    for (int y = last_line_bottom; y < status_top; ++y) {
        // Reads each row of the gap but just every second column, 400 pixels a row.
        for (int x = 0; x < 800; x += 2)
            QCOMPARE(QColor(splash.pixel(x, y)), QColor("#1565C0"));
    }
}

// The window is never shown by the test: being visible and maximized has to come from its
// constructor. The order of the titles matters beyond this test, because others select tabs by
// number, such as 11 for the help.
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

    // Looked up by object name, so renaming the label in the window breaks this check and not the
    // compiler.
    auto* ready = window.status_bar->findChild<QLabel*>("status_ready_label");
    QVERIFY(ready);
    QCOMPARE(ready->text(), QString("Готово к работе"));
    window.show_status("Доход добавлен");
    QCOMPARE(window.status_bar->currentMessage(), QString("Доход добавлен"));
    // The message has to disappear by itself within five seconds. QStatusBar hides its ordinary
    // widgets while a temporary message is shown, so the check after this one proves that the
    // ready label came back.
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

    // Gives the menu behind the i-th entry of the menu bar; the positions are those of the list
    // compared above.
    const auto menu_at = [&](int i) { return window.menuBar()->actions().at(i)->menu(); };
    QCOMPARE(menu_layout(menu_at(0)),
             (QStringList {"🏢 Сведения о предприятии", "—", "📊 Экспорт в Excel", "📄 Экспорт в PDF", "—",
                           "💾 Создать резервную копию", "—", "⚙️ Настройки", "—", "❌ Выход"}));
    QCOMPARE(menu_layout(menu_at(1)),
             (QStringList {"📅 Календарь", "🖩 Калькулятор", "—", "💰 Расчет зарплаты всех водителей"}));
    QCOMPARE(menu_at(2), window.modules_menu);
    // No plug-in is loaded in this test, so the menu exists but has no entries.
    QVERIFY(window.modules_menu->actions().isEmpty());
    QCOMPARE(menu_layout(menu_at(3)), (QStringList {"ℹ️ О программе", "📚 Открыть справку (F1)"}));
    // Menu entries carry no shortcuts of their own.
    for (QAction* m : window.menuBar()->actions()) {
        // The keys belong to the actions on the window itself. The same key on a menu entry as
        // well would make the shortcut ambiguous for Qt, and then neither action is triggered.
        for (QAction* a : m->menu()->actions())
            QVERIFY2(a->shortcut().isEmpty(), qPrintable(a->text()));
    }
}

void AppFrameTest::shortcuts_on_the_window()
{
    TestHome home;
    MainWindow window;
    QStringList shortcuts;
    // Lists the actions added to the window directly, in the order they were added; entries of the
    // menus are not among them. The portable text keeps the key names independent of platform and
    // language.
    for (QAction* a : window.actions())
        shortcuts << a->text() + " " + a->shortcut().toString(QKeySequence::PortableText);
    QCOMPARE(shortcuts,
             (QStringList {"Новое ТС Ctrl+N", "Новый водитель Ctrl+D", "Новый доход Ctrl+I", "Новый расход Ctrl+E",
                           "Новый налог Ctrl+T", "Калькулятор Ctrl+K", "Календарь Ctrl+L", "Справка F1"}));
}

// Starts from the first tab, one in the middle and the last one before the help. Each round leaves
// the help selected, and the next one first moves away from it.
void AppFrameTest::f1_opens_help_from_any_tab()
{
    TestHome home;
    MainWindow window;
    window.activateWindow();
    // Qt matches a window's shortcuts while that window is active, so a key sent earlier could be
    // lost.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    for (int tab : {0, 4, 10}) {
        window.tab_widget->setCurrentIndex(tab);
        QTest::keyClick(&window, Qt::Key_F1);
        QCOMPARE(window.tab_widget->currentIndex(), 11);
    }
}

void AppFrameTest::window_shortcuts_from_any_field_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("outcome");
    // What each shortcut does, as the test sees it: a dialog opened, a tab selected, a window shown.
    const QList<QPair<QString, QString>> shortcuts = {
        {"Ctrl+N", "dialog: Добавить ТС"},
        {"Ctrl+D", "dialog: Добавить водителя"},
        {"Ctrl+I", "dialog: Добавить доход"},
        {"Ctrl+E", "dialog: Добавить расход"},
        {"Ctrl+T", "dialog: Добавить налог"},
        {"F1", "tab: 📚 Справка"},
        {"Ctrl+K", "status: ✅ Запущен системный калькулятор"},
        {"Ctrl+L", "window: Календарь"},
    };
    // Five kinds of field with eight shortcuts give 40 rows, named like "Ctrl+N in line edit". The
    // outcome is a list so that the comparison also notices a second effect of the same key.
    for (const char* field : {"line edit", "date edit", "spin box", "text edit", "editable list"}) {
        for (const auto& [keys, outcome] : shortcuts)
            QTest::addRow("%s in %s", qPrintable(keys), field) << keys << field << QStringList {outcome};
    }
}

// Presses one shortcut while a field that claims the key has the focus, collects what happened,
// and expects exactly one effect. The window therefore has to act on the key even though the field
// accepted the override.
void AppFrameTest::window_shortcuts_from_any_field()
{
    QFETCH(QString, keys);
    QFETCH(QString, field);
    QFETCH(QStringList, outcome);
    TestHome home;
    MainWindow window;
    // A page of every kind of input field, as the tabs and their filters hold them.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    const QMap<QString, QWidget*> fields = {{"line edit", new ClaimingField<QLineEdit>("текст")},
                                            {"date edit", new ClaimingField<QDateEdit>(QDate(2025, 3, 10))},
                                            {"spin box", new ClaimingField<QDoubleSpinBox>},
                                            {"text edit", new ClaimingField<QTextEdit>("текст")},
                                            {"editable list", new ClaimingField<QComboBox>}};
    qobject_cast<QComboBox*>(fields["editable list"])->setEditable(true);
    for (QWidget* w : fields)
        layout->addWidget(w);
    // Inserting at 1 shifts the later tabs by one, so the help is at 12 here and not at 11. That
    // is why a change of tab is recorded by its title.
    window.tab_widget->insertTab(1, page, "поля");
    window.tab_widget->setCurrentIndex(1);
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    fields[field]->setFocus();
    // For a compound field the focus may be on the editor inside it. The keys go to the widget
    // that really holds the focus, as they would from a keyboard.
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused && (focused == fields[field] || fields[field]->isAncestorOf(focused)));

    QStringList seen;
    DialogDriver dialogs;
    // Two handlers although one dialog is expected: if the shortcut fired twice, the second dialog
    // would be closed and recorded too, and the comparison would fail instead of the test hanging
    // in it.
    for (int i = 0; i < 2; ++i)
        dialogs.then([&seen](QDialog& d) {
            seen << "dialog: " + d.windowTitle();
            return int(QDialog::Rejected);
        });
    // A stand-in calculator is the only one on the search path.
    QTemporaryDir bin;
    QFile calculator(bin.filePath("xcalc"));
    QVERIFY(calculator.open(QIODevice::WriteOnly));
    calculator.write("#!/bin/sh\nexit 0\n");
    calculator.close();
    calculator.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Saved and put back right after the key press. No check stands between the two changes,
    // because a failing one returns from the function at once and would leave the altered path to
    // the tests that follow.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8());
    // Taken just before the key press, so the main window and whatever was already open are not
    // counted as opened by the shortcut.
    const QWidgetList windows_before = QApplication::topLevelWidgets();
    QTest::keySequence(focused, QKeySequence(keys));
    qputenv("PATH", path);
    if (!window.statusBar()->currentMessage().isEmpty())
        seen << "status: " + window.statusBar()->currentMessage();
    // Still 1 unless the shortcut selected another tab.
    if (window.tab_widget->currentIndex() != 1)
        seen << "tab: " + window.tab_widget->tabText(window.tab_widget->currentIndex());
    // Finds windows that stay open without blocking, such as the calendar. The dialogs were
    // rejected by their handler and are no longer visible at this point.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !windows_before.contains(w))
            seen << "window: " + w->windowTitle();
    }
    QCOMPARE(seen, outcome);
}

void AppFrameTest::theme_palettes_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<bool>("dark");
    // Just the exact word "dark" selects the dark theme. Another word, another case ("Dark") and
    // the empty text all give the light one.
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
    // Has to be stored before the window is built, which takes the theme from the settings.
    home.db().set_setting("theme", theme);
    MainWindow window;
    // Created after the theme was applied, as a child of a tab page, to show that widgets added
    // later get the palette too.
    auto* inner = new QTableWidget(window.tab_widget->widget(1));
    const QPalette p = window.palette();
    if (dark) {
        const QList<QPair<QPalette::ColorRole, QColor>> roles = {{QPalette::Window, QColor(53, 53, 53)},
                                                                 {QPalette::WindowText, Qt::white},
                                                                 {QPalette::Base, QColor(25, 25, 25)},
                                                                 {QPalette::AlternateBase, QColor(53, 53, 53)},
                                                                 {QPalette::ToolTipBase, Qt::white},
                                                                 {QPalette::ToolTipText, Qt::black},
                                                                 {QPalette::Text, Qt::white},
                                                                 {QPalette::Button, QColor(53, 53, 53)},
                                                                 {QPalette::ButtonText, Qt::white},
                                                                 {QPalette::BrightText, Qt::red},
                                                                 {QPalette::Link, QColor(42, 130, 218)},
                                                                 {QPalette::Highlight, QColor(42, 130, 218)},
                                                                 {QPalette::HighlightedText, Qt::black}};
        for (const auto& role : roles)
            QCOMPARE(p.color(role.first), role.second);
        // "#191919" is QColor(25, 25, 25), the Base colour of the list above.
        QCOMPARE(inner->palette().color(QPalette::Base), QColor("#191919"));
        QCOMPARE(inner->palette().color(QPalette::Text), QColor(Qt::white));
        // Dialogs follow the theme; the help page stays a light page with dark text.
        QDialog dialog(&window);
        QCOMPARE(dialog.palette().color(QPalette::Base), QColor("#191919"));
        // Follows the opposite rule to the other widgets: its white page has to survive the dark
        // theme, or the dark text of the help would be hard to read.
        auto* help = window.findChild<QTextEdit*>("help_text");
        QCOMPARE(help->palette().color(QPalette::Base), QColor(Qt::white));
        QCOMPARE(help->palette().color(QPalette::Text), QColor("#212121"));
        QVERIFY(!help->toHtml().isEmpty());
        // Back to the light theme without a restart.
        home.db().set_setting("theme", "light");
        window.apply_theme();
    }
    // Reached by the light rows directly and by the dark row after its switch back, so for the
    // dark row these checks prove that nothing of the dark palette is left behind in the window,
    // the application or the inner table.
    QCOMPARE(window.palette(), window.style()->standardPalette());
    QCOMPARE(QApplication::palette().color(QPalette::Base), window.style()->standardPalette().color(QPalette::Base));
    QCOMPARE(inner->palette().color(QPalette::Base), window.style()->standardPalette().color(QPalette::Base));
}

void AppFrameTest::failing_action_is_reported_not_fatal()
{
    TestHome home;
    MainWindow window;
    MessageRecorder messages;
    // guarded() has to catch the exception and turn its what() text into a warning prefixed with
    // "Ошибка: ". If it let the exception through, the checks after it would not be reached.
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
    // Writes an entry as "text=id", or as the bare text when it carries no data, as the "all"
    // entry does. A filter that is not found gives an empty list, so the comparison fails without
    // a null pointer being used.
    const auto items = [&](const QString& name) {
        auto* combo = window.findChild<QComboBox*>(name);
        QStringList out;
        for (int i = 0; combo && i < combo->count(); ++i)
            out << combo->itemText(i) + (combo->itemData(i).isValid() ? "=" + combo->itemData(i).toString() : "");
        return out;
    };
    for (const QString& name : names)
        QCOMPARE(items(name), QStringList {name.startsWith("equipment") ? "Все ТС" : "Все"});

    // Added in reverse order of the plates on purpose: the filters have to list А001АА77 first
    // although its id is the later one.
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
    // Index 2 is В002ВВ77, after "all" and А001АА77. The refill must not keep this choice.
    income->setCurrentIndex(2);
    window.refresh_all_comboboxes();
    QCOMPARE(income->currentIndex(), 0);
}

void AppFrameTest::symbol_font_holds_only_the_missing_glyph()
{
    // Beside the program: the calculator's glyph and nothing that the colour emoji font draws.
    const QRawFont font(QString(KORVELLA_BIN_DIR "/fonts/korvella_symbols.ttf"), 16.0);
    QVERIFY(font.isValid());
    QCOMPARE(font.familyName(), QString("Korvella Symbols"));
    QVERIFY(font.supportsCharacter(0x1F5A9u)); // 🖩
    // Four characters that the colour emoji font draws. If this font held one of them, it could
    // take the glyph over and show it without colour.
    for (const uint emoji : {0x1F4B0u, 0x1F69Au, 0x1F4C5u, 0x270Fu})
        QVERIFY2(!font.supportsCharacter(emoji), qPrintable(QString::number(emoji, 16)));
    QVERIFY(!font.supportsCharacter(QChar('A')));
}

namespace {

// The families of the fonts that draw `text` in the interface's font at `pixels` pixels. The toolkit keeps
// what it resolved for a font of one size, even across a new font or substitution: each phase of a test
// asks at sizes of its own.
QStringList families_drawing(const QString& text, int pixels)
{
    // Lays the text out and reads the font of each glyph run, which shows what fallback really
    // chose and not what was asked for. The list has one entry per run, so a family can occur more
    // than once, and two lists are equal only if the number of runs matches too.
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixels);
    // A layout has no glyph runs until a line was created between beginLayout() and endLayout().
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families; // in lower case: a family reached through a substitution is named so
    for (const QGlyphRun& run : layout.glyphRuns())
        families << run.rawFont().familyName().toLower();
    families.sort(); // the runs come in no fixed order
    return families;
}

// `text` drawn at `pixels` pixels on white, and the mean of the pixels it covers.
QColor mean_colour_of(const QString& text, int pixels)
{
    QImage image(96, 64, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixels);
    p.setFont(font);
    p.drawText(image.rect(), Qt::AlignCenter, text);
    p.end();
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Treats a pixel as background when its darkest channel is above 240. So (250, 245,
            // 241) is skipped, while a light yellow such as (255, 255, 200) counts as part of the
            // drawing.
            if (qMin(qMin(c.red(), c.green()), c.blue()) > 240)
                continue;
            r += c.red(), g += c.green(), b += c.blue(), ++n;
        }
    // Fewer than 100 covered pixels count as nothing drawn and give an invalid colour, which the
    // callers test for. This also keeps the division away from zero.
    return n < 100 ? QColor() : QColor(int(r / n), int(g / n), int(b / n));
}

} // namespace

// Measures the same texts twice, first with the desktop's fonts alone and then with the program's,
// and compares families and mean colours. The expected values come from the first pass, so the
// test fits whatever other fonts the machine has, but it needs Noto Color Emoji installed.
void AppFrameTest::emoji_font_changes_no_glyph_but_where_they_come_from()
{
    const QString folder = QStringLiteral(KORVELLA_BIN_DIR "/fonts");
    const QRawFont font(folder + "/korvella_emoji.ttf", 16.0);
    QVERIFY(font.isValid());
    QCOMPARE(font.familyName(), QString("Korvella Emoji"));
    QList<uint> held;
    // Asks the font itself which characters it holds, from the space up to 0x1FFFF, so a pictogram
    // added to it is tested without a change here.
    for (uint c = 0x20; c < 0x20000; ++c)
        if (font.supportsCharacter(c))
            held << c;
    // Without a lower bound, a nearly empty font would let the loops below pass with almost
    // nothing compared.
    QVERIFY2(held.size() >= 50, qPrintable(QString::number(held.size())));
    const QStringList others {"⚠️ ВАЖНЫЕ СОБЫТИЯ", "✏️ Изменить", "▶", "Доходы"};

    // As the desktop alone draws them: each of its pictograms from the colour emoji font.
    QFontDatabase::removeAllApplicationFonts();
    // Fonts and substitutions are kept for the whole process, so both are cleared to get a first
    // pass free of the program's fonts.
    QFont::removeSubstitutions(QGuiApplication::font().family());
    QHash<QString, QStringList> before;
    QHash<uint, QColor> colours;
    for (const uint c : held) {
        QCOMPARE(families_drawing(QString::fromUcs4(&c, 1), 31), QStringList {"noto color emoji"});
        // Followed by the emoji presentation selector, as several of the program's texts have it.
        QStringList expected = families_drawing(QString::fromUcs4(&c, 1) + QChar(0xFE0F), 31);
        // The one difference allowed later is the name of the emoji family. Renaming can break the
        // order: "liberation sans", "noto color emoji" becomes "liberation sans", "korvella
        // emoji", so the list is sorted again to stay comparable.
        expected.replaceInStrings("noto color emoji", "korvella emoji");
        expected.sort();
        before.insert(QString::fromUcs4(&c, 1) + QChar(0xFE0F), expected);
        // Measured at 47 here and at 48 in the second pass, as the families are at 31 and 32: a
        // size used in both passes could return the font resolved before the change.
        colours.insert(c, mean_colour_of(QString::fromUcs4(&c, 1), 47));
        QVERIFY2(colours.value(c).isValid(), qPrintable(QString::number(c, 16)));
    }
    for (const QString& text : others)
        before.insert(text, families_drawing(text, 31));

    // With the program's fonts: the same pictograms from its own font, in the same colours, and every
    // other glyph from where it came before.
    register_program_fonts(folder);
    for (const uint c : held) {
        const QString text = QString::fromUcs4(&c, 1);
        QCOMPARE(families_drawing(text, 32), QStringList {"korvella emoji"});
        QCOMPARE(families_drawing(text + QChar(0xFE0F), 32), before.value(text + QChar(0xFE0F)));
        const QColor now = mean_colour_of(text, 48);
        QVERIFY2(now.isValid(), qPrintable(text));
        const QColor was = colours.value(c);
        // Allows each channel to differ by up to 23 of 255, because the two drawings differ by one
        // pixel in size and their edges are smoothed differently. A pictogram drawn in one plain
        // colour would normally fall outside that.
        QVERIFY2(qAbs(now.red() - was.red()) < 24 && qAbs(now.green() - was.green()) < 24
                     && qAbs(now.blue() - was.blue()) < 24,
                 qPrintable(QString("%1: %2 then %3").arg(text, was.name(), now.name())));
    }
    for (const QString& text : others)
        QCOMPARE(families_drawing(text, 32), before.value(text));
    // Asked in the second pass alone: this glyph has no counterpart from before to compare with.
    QCOMPARE(families_drawing("🖩", 32), QStringList {"korvella symbols"});
}

void AppFrameTest::record_tables_data()
{
    // The number has to match the tab order checked in window_title_size_tabs_and_status(). The
    // table is an object name, and the two method names are called through Qt's meta-object, so
    // the compiler notices none of them when it is renamed.
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("reload");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("edit_title");
    QTest::newRow("vehicles") << 1 << "vehicles_table"
                              << "refresh_vehicles"
                              << "edit_vehicle"
                              << "Редактировать ТС";
    QTest::newRow("drivers") << 2 << "drivers_table"
                             << "refresh_drivers"
                             << "edit_driver"
                             << "Редактировать водителя";
    QTest::newRow("assignments") << 3 << "assignments_table"
                                 << "refresh_assignments"
                                 << "edit_assignment"
                                 << "Редактировать назначение";
    QTest::newRow("incomes") << 4 << "incomes_table"
                             << "refresh_incomes"
                             << "edit_income"
                             << "Редактировать доход";
    QTest::newRow("expenses") << 5 << "expenses_table"
                              << "refresh_expenses"
                              << "edit_expense"
                              << "Редактировать расход";
    QTest::newRow("taxes") << 6 << "taxes_table"
                           << "refresh_taxes"
                           << "edit_tax"
                           << "Редактировать налог";
    QTest::newRow("maintenance") << 7 << "maintenance_table"
                                 << "refresh_maintenance"
                                 << "edit_maintenance"
                                 << "Редактировать ТО";
    QTest::newRow("oil changes") << 8 << "oil_changes_table"
                                 << "refresh_oil_changes"
                                 << "edit_oil_change"
                                 << "Редактировать замену масла";
    QTest::newRow("equipment") << 9 << "equipment_table"
                               << "refresh_equipment"
                               << "edit_equipment"
                               << "Редактировать оборудование";
    // Shares its dialog title with the expenses row, so the title alone does not tell the two
    // apart; the table name and the method do.
    QTest::newRow("infrastructure") << 10 << "infrastructure_table"
                                    << "refresh_infrastructure"
                                    << "edit_infrastructure_expense"
                                    << "Редактировать расход";
}

// Every record table: read-only, its last column stretched after each reload, a double-click edits the row.
void AppFrameTest::record_tables()
{
    QFETCH(int, tab);
    QFETCH(QString, table);
    QFETCH(QString, reload);
    QFETCH(QString, edit);
    QFETCH(QString, edit_title);
    // Set before the home and the window exist, so that everything they derive from today is the
    // same on each run. The seeded records are dated eight and nine days earlier.
    clock_seam::set_fixed_now(QDateTime(QDate(2025, 3, 10), QTime(9, 0)));
    TestHome home;
    // Stored before the window is built, since the first part of the test is about tables filled
    // at start-up.
    seed_every_record_kind(home.db());
    MessageRecorder messages; // the start-up notice of the oil changes
    MainWindow window;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.tab_widget->setCurrentIndex(tab);
    auto* list = window.findChild<QTableWidget*>(table);
    QVERIFY(list);
    // Lets the events queued by the change of tab run, so the widths are read after the table was
    // fitted.
    QTest::qWait(0);

    // Filled at start-up while another tab was on screen, fitted by the time it is shown: each column as
    // wide as the toolkit's own fit of its cells makes it.
    {
        QHeaderView* header = list->horizontalHeader();
        // The widths have to be noted first, because resizeColumnsToContents() overwrites them.
        // Column 0 and the last one are left out, so shown[0] belongs to column 1, hence the c - 1
        // below. The last one is stretched to the edge and does not follow its contents.
        QList<int> shown;
        for (int c = 1; c < list->columnCount() - 1; ++c)
            shown << header->sectionSize(c);
        list->resizeColumnsToContents();
        for (int c = 1; c < list->columnCount() - 1; ++c)
            QVERIFY2(shown.at(c - 1) == header->sectionSize(c),
                     qPrintable(
                         QString("column %1: %2, fitted %3").arg(c).arg(shown.at(c - 1)).arg(header->sectionSize(c))));
    }

    // Reloaded while on screen, at two window sizes: the last column still reaches the right edge.
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        // The window starts maximized; it has to leave that state for the new size to apply.
        window.showNormal();
        window.resize(size);
        QTest::qWait(0);
        // invokeMethod returns false when the window has no such method, so a wrong name in the
        // data fails here.
        QVERIFY(QMetaObject::invokeMethod(&window, reload.toLatin1().constData()));
        QTest::qWait(0);
        QHeaderView* header = list->horizontalHeader();
        const int last = list->columnCount() - 1;
        // The right edge of the last column equals the width of the visible area: a smaller sum
        // would leave a gap, a larger one would push the column out of view.
        QCOMPARE(header->sectionViewportPosition(last) + header->sectionSize(last), list->viewport()->width());
    }

    // Every record table sorts by a click on a header.
    QVERIFY(list->isSortingEnabled());
    // No cell takes typing: the table stores nothing in place.
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The double-click part below uses rows 1 and 0, so it needs at least two.
    QVERIFY(list->rowCount() >= 2);
    for (int r = 0; r < list->rowCount(); ++r) {
        for (int c = 0; c < list->columnCount(); ++c)
            QVERIFY2(!(list->item(r, c)->flags() & Qt::ItemIsEditable), qPrintable(QString("%1,%2").arg(r).arg(c)));
    }

    // A double-click on a row opens the same dialog as "✏️ Редактировать" for that row.
    DialogDriver dialogs;
    QStringList seen;
    // Notes the title and the contents, then rejects the dialog, so no record changes between the
    // openings being compared.
    const auto record_fields = [&seen](QDialog& d) {
        seen << d.windowTitle() + ": " + fields_of(d);
        return int(QDialog::Rejected);
    };
    // Begins with row 1, so that a dialog which simply opened the first row would be noticed. Two
    // handlers are queued per row: one for the dialog of the double-click, one for the dialog of
    // the edit method.
    for (int row : {1, 0}) {
        dialogs.then(record_fields);
        dialogs.then(record_fields);
        const QRect cell = list->visualRect(list->model()->index(row, 1));
        // As the window system delivers it: a click, then the double-click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        // The edit method gets no row as an argument, so the clicked row has to be the current one
        // before it is called.
        QCOMPARE(list->currentRow(), row);
        QVERIFY(QMetaObject::invokeMethod(&window, edit.toLatin1().constData()));
    }
    // A handler left over would mean that one of the four dialogs never opened.
    QCOMPARE(dialogs.pending(), 0);
    QCOMPARE(seen.size(), 4);
    QVERIFY2(seen[0].startsWith(edit_title + ": "), qPrintable(seen[0]));
    // The entries come in the order row 1 by double-click, row 1 by the edit method, then row 0 in
    // the same way. Entries 0 and 1 must therefore agree, as must 2 and 3.
    QCOMPARE(seen[0], seen[1]);
    QCOMPARE(seen[2], seen[3]);
    // Equal pairs alone would also pass if both ways opened the same record each time; the two
    // rows have to give different texts as well.
    QVERIFY2(seen[0] != seen[2], qPrintable(seen[0]));
    QVERIFY(list->findChildren<QLineEdit*>().isEmpty()); // no cell editor was opened
}

// Supplies main() with a QApplication, which the widgets need. The class is declared in this .cpp,
// so its moc output has to be included after it.
QTEST_MAIN(AppFrameTest)
#include "app_frame_test.moc"
