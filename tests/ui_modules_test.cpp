// Plug-in modules: the scan of the program's "modules" folder, the choice of the plug-in class, the
// console line of a failing module, the menu entries and their runs, and the fleet document check.
#include "app/main_window.h"
#include "module_manager/module_manager.h"
#include "store/clock.h"
#include "store/database_manager.h"
#include "support/test_home.h"
#include "support/ui_driver.h"

#include "app/ui_seams.h"
#include "modules/shared_db/shared_db_dialog.h"
#include "store/user_folders.h"

#include <QLineEdit>
#include <QPushButton>

#include <QAction>
#include <QBrush>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

void write_file(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Copies a test plug-in's module file into <modules>/<folder>/module.so; returns the new path.
QString lay_module(const QString& modules, const QString& folder, const QString& module_file)
{
    const QString target = modules + "/" + folder + "/" + ModuleManager::module_file_name();
    QDir().mkpath(QFileInfo(target).path());
    if (!QFile::copy(module_file, target))
        qWarning("could not copy %s", qPrintable(module_file));
    return target;
}

QString test_plugin(const QString& name)
{
    return QString(TEST_PLUGIN_DIR) + "/" + name + "/" + ModuleManager::module_file_name();
}

QStringList entries(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        out << a->text();
    return out;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

QStringList plugin_log(const MainWindow& window)
{
    return window.property("plugin_log").toStringList();
}

QAction* entry(const QMenu* menu, const QString& text, int nth = 0)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == text && nth-- == 0)
            return a;
    }
    return nullptr;
}

} // namespace

class UiModulesTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void first_start_creates_the_folder_and_leaves_the_menu_empty();
    void scanning_a_program_folder();
    void damaged_module_file_is_refused_before_loading_data();
    void damaged_module_file_is_refused_before_loading();
    void plugin_that_ends_the_program_is_turned_off_at_the_next_start();
    void module_notes_never_write_through_a_link();
    void window_without_plugin_menu_gets_a_menu_of_its_own();
    void failing_run_is_a_warning_and_the_program_goes_on();
    void program_prints_load_failures_on_standard_output();
    void document_check_lists_due_documents_and_oil_changes();
    void shared_db_choice_file_and_connection_test();
    void shared_db_copies_both_ways();

private:
    QStringList console_;
};

void UiModulesTest::init()
{
    console_.clear();
    module_manager_testing::set_console_hook([this](const QString& line) { console_ << line; });
}

void UiModulesTest::cleanup()
{
    module_manager_testing::set_console_hook(nullptr);
    module_manager_testing::set_plugin_folder(QString());
    clock_seam::use_real_clock();
}

void UiModulesTest::first_start_creates_the_folder_and_leaves_the_menu_empty()
{
    TestHome home;
    QTemporaryDir program;
    const QString modules = program.path() + "/app/modules"; // the parent folder is missing too
    module_manager_testing::set_plugin_folder(modules);

    MainWindow window;
    QVERIFY(QFileInfo(modules).isDir());
    QVERIFY(window.module_manager);
    QCOMPARE(window.module_manager->modules_menu, window.modules_menu);
    QVERIFY(window.modules_menu->actions().isEmpty());
    QVERIFY(window.module_manager->modules.empty());
    QCOMPARE(window.menuBar()->actions().size(), 4); // no menu of the manager's own
    QVERIFY(console_.isEmpty());
}

void UiModulesTest::scanning_a_program_folder()
{
    TestHome home;
    QTemporaryDir program;
    const QString modules = program.path() + "/modules";
    lay_module(modules, "zeta_alpha", test_plugin("zeta_alpha"));
    const QString broken = lay_module(modules, "broken", test_plugin("failing_constructor"));
    const QString installer = lay_module(modules, "installer", test_plugin("failing_install"));
    lay_module(modules, "twin_a", test_plugin("twin_a"));
    lay_module(modules, "twin_b", test_plugin("twin_b"));
    const QString future = lay_module(modules, "future", test_plugin("wrong_version"));
    lay_module(modules, "helper_only", test_plugin("no_plugin_class"));
    const QString library = lay_module(modules, "library", test_plugin("no_entry"));
    const QString garbage = modules + "/garbage/module.so";
    write_file(garbage, "это не библиотека");
    // Ignored without a word: other files in a folder, the report fonts, plain files in "modules".
    write_file(modules + "/notes/readme.txt", "заметки");
    write_file(modules + "/notes/module.txt", "");
    write_file(modules + "/pdf_reports/fonts/DejaVuSans.ttf", "");
    write_file(modules + "/readme.txt", "");
    write_file(modules + "/module.so", "");
    module_manager_testing::set_plugin_folder(modules);

    MessageRecorder messages;
    MainWindow window;

    // Of Zeta, aardvark, Abacus (no display name) and Alpha only Alpha is made; the broken, foreign and
    // class-less modules make nothing; the failing on_install ran after its object was made.
    QCOMPARE(sorted(plugin_log(window)),
             (QStringList {"construct Alpha", "construct Installer", "construct twin_a", "construct twin_b",
                           "install Installer", "started Installer"}));
    QCOMPARE(plugin_log(window).last(), QString("started Installer")); // after every module was loaded
    QCOMPARE(sorted(entries(window.modules_menu)), (QStringList {"Альфа", "Двойник", "Двойник", "Установщик"}));
    QCOMPARE(window.module_manager->modules.size(), std::size_t(4));

    // One line per refused module, naming its file.
    const QString prefix = "Ошибка загрузки модуля ";
    QStringList expected = {
        prefix + broken + ": нет связи с сервером путевых листов",
        prefix + installer + ": не удалось подготовить шаблоны",
        "Ошибка модуля Установщик при запуске: журнал не прочитан",
        prefix + future
            + QStringLiteral(": модуль собран для версии %1 интерфейса модулей, программа поддерживает версию %2")
                  .arg(korvella::plugin_api_version + 1)
                  .arg(korvella::plugin_api_version),
        prefix + library + ": в модуле нет функции korvella_module_classes",
    };
    QStringList seen = console_;
    const auto garbage_line = std::find_if(seen.begin(), seen.end(),
                                           [&](const QString& l) { return l.startsWith(prefix + garbage + ": "); });
    QVERIFY2(garbage_line != seen.end(), qPrintable(console_.join('\n')));
    QVERIFY(garbage_line->size() > (prefix + garbage + ": ").size());
    seen.erase(garbage_line);
    QCOMPARE(sorted(seen), sorted(expected));

    // Every entry runs its own plug-in; the one whose on_install failed works as well.
    window.setProperty("plugin_log", QStringList());
    entry(window.modules_menu, "Двойник", 0)->trigger();
    entry(window.modules_menu, "Двойник", 1)->trigger();
    entry(window.modules_menu, "Установщик")->trigger();
    entry(window.modules_menu, "Альфа")->trigger();
    const QStringList runs = plugin_log(window);
    QCOMPARE(sorted(runs.mid(0, 2)), (QStringList {"run twin_a", "run twin_b"}));
    QCOMPARE(runs.mid(2), (QStringList {"run Installer", "run Alpha"}));
    QCOMPARE(messages.count(), 0);
}

void UiModulesTest::damaged_module_file_is_refused_before_loading_data()
{
    QTest::addColumn<int>("kept"); // bytes of a real module file left
    QTest::addColumn<QString>("reason");
    QTest::newRow("cut to 4 096 bytes (an interrupted copy)") << 4096 << "файл модуля недописан: 4096 байт из ";
    QTest::newRow("cut inside its header") << 40 << "файл модуля не является библиотекой";
}

void UiModulesTest::damaged_module_file_is_refused_before_loading()
{
    // Loading such a file maps pages past its end: the first touch ended the program (SIGBUS).
    QFETCH(int, kept);
    QFETCH(QString, reason);
    TestHome home;
    QTemporaryDir program;
    const QString modules = program.path() + "/modules";
    lay_module(modules, "zeta_alpha", test_plugin("zeta_alpha"));
    QFile whole(DOCUMENT_CHECK_MODULE);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QString cut = modules + "/document_check/" + ModuleManager::module_file_name();
    write_file(cut, whole.read(kept));
    module_manager_testing::set_plugin_folder(modules);

    MainWindow window;
    QCOMPARE(entries(window.modules_menu), QStringList {"Альфа"});
    QCOMPARE(console_.size(), 1);
    QVERIFY2(console_.first().startsWith("Ошибка загрузки модуля " + cut + ": " + reason),
             qPrintable(console_.first()));
}

void UiModulesTest::plugin_that_ends_the_program_is_turned_off_at_the_next_start()
{
    // The program's own start-up: a plug-in that aborts in its on_install ends the first start; the
    // second starts without it and says so in a box and in the log; a new copy of the module is tried
    // again by itself.
    QTemporaryDir home;
    QTemporaryDir program;
    const QString app = QFileInfo(program.path()).canonicalFilePath() + "/app";
    QDir().mkpath(app);
    QVERIFY(QFile::copy(STARTUP_PROBE, app + "/startup_probe"));
    lay_module(app + "/modules", "zeta_alpha", test_plugin("zeta_alpha"));
    const QString module = lay_module(app + "/modules", "аварийный", test_plugin("aborting_install"));
    const QStringList recorded {"--record-messages"};
    const QString box = "startup probe: message Подключаемые модули | Модуль аварийный отключён: при прошлом запуске "
                        "программа завершилась при его загрузке";

    const ProgramRun first = run_program(app + "/startup_probe", home.path(), recorded);
    QVERIFY(first.crashed);
    for (int start = 2; start <= 3; ++start) {
        // The box's answer (OK, not "Yes") leaves the module off for the next start too.
        const ProgramRun run = run_program(app + "/startup_probe", home.path(), recorded);
        QCOMPARE(run.status, 0);
        QVERIFY2(!run.crashed, qPrintable(run.err));
        QVERIFY2(run.err.contains("startup probe: window ready"), qPrintable(run.err));
        QCOMPARE(run.out.split('\n').filter("startup probe: message"), QStringList {box});
    }
    // "Yes" in the box: the next start tries the module again (and here ends inside it once more).
    const ProgramRun yes = run_program(app + "/startup_probe", home.path(), {"--record-messages", "--answer-yes"});
    QCOMPARE(yes.status, 0);
    QCOMPARE(yes.out.split('\n').filter("startup probe: message"), QStringList {box});
    QVERIFY(run_program(app + "/startup_probe", home.path(), recorded).crashed);
    QCOMPARE(
        run_program(app + "/startup_probe", home.path(), recorded).out.split('\n').filter("startup probe: message"),
        QStringList {box});

    const QString log = QString::fromUtf8(file_bytes(home.path() + "/Documents/Корвелла/logs/korvella.log"));
    QVERIFY2(log.contains("Модуль " + module + " отключён: при прошлом запуске программа завершилась при его загрузке"),
             qPrintable(log));

    // A new copy of the module, here one that loads: tried again without a word.
    QVERIFY(QFile::remove(module));
    QVERIFY(QFile::copy(DOCUMENT_CHECK_MODULE, module));
    const ProgramRun renewed = run_program(app + "/startup_probe", home.path(), recorded);
    QCOMPARE(renewed.status, 0);
    QCOMPARE(renewed.out.split('\n').filter("startup probe: message"), QStringList());
    QVERIFY(!renewed.out.contains("Ошибка загрузки модуля"));
}

void UiModulesTest::module_notes_never_write_through_a_link()
{
    // Links put in the place of the loading marker and of the list of turned-off modules: the files they
    // point to stay as they were.
    TestHome home;
    QTemporaryDir program;
    QTemporaryDir elsewhere;
    const QString modules = program.path() + "/modules";
    lay_module(modules, "zeta_alpha", test_plugin("zeta_alpha"));
    module_manager_testing::set_plugin_folder(modules);
    const QString logs = home.user_folder() + "/logs";
    QDir().mkpath(logs);
    for (const char* name : {"module_loading", "modules_disabled"}) {
        write_file(elsewhere.filePath(name), "чужой файл");
        QVERIFY(QFile::link(elsewhere.filePath(name), logs + "/" + name));
    }
    {
        MainWindow window;
        QCOMPARE(entries(window.modules_menu), QStringList {"Альфа"});
    }
    for (const char* name : {"module_loading", "modules_disabled"})
        QCOMPARE(file_bytes(elsewhere.filePath(name)), QByteArray("чужой файл"));
}

void UiModulesTest::window_without_plugin_menu_gets_a_menu_of_its_own()
{
    TestHome home;
    QTemporaryDir program;
    module_manager_testing::set_plugin_folder(program.path() + "/empty");
    MainWindow window;
    window.modules_menu = nullptr;
    lay_module(program.path() + "/modules", "zeta_alpha", test_plugin("zeta_alpha"));
    module_manager_testing::set_plugin_folder(program.path() + "/modules");

    ModuleManager manager(&window, window.db);
    QAction* last = window.menuBar()->actions().last();
    QCOMPARE(last->text(), QString("🧩 Подключаемые модули"));
    QCOMPARE(manager.modules_menu, last->menu());
    QCOMPARE(entries(manager.modules_menu), QStringList {"Альфа"});
    // The window's own (detached) plug-in menu got nothing.
    QVERIFY(window.findChild<QMenu*>("modules_menu")->actions().isEmpty());
}

void UiModulesTest::failing_run_is_a_warning_and_the_program_goes_on()
{
    TestHome home;
    QTemporaryDir program;
    lay_module(program.path() + "/modules", "faulty", test_plugin("throwing_run"));
    module_manager_testing::set_plugin_folder(program.path() + "/modules");
    MainWindow window;
    MessageRecorder messages;

    QAction* faulty = entry(window.modules_menu, "Сбойный");
    QVERIFY(faulty);
    faulty->trigger();
    faulty->trigger(); // this time it throws something that is no std::exception
    QCOMPARE(messages.lines(),
             (QStringList {"Ошибка: сбой при расчете маршрута", "Ошибка: неизвестная ошибка в подключаемом модуле"}));
    QCOMPARE(messages.last().kind, ui::MessageKind::Warning);
    QCOMPARE(plugin_log(window), (QStringList {"construct Faulty", "run Faulty", "run Faulty"}));
    QVERIFY(console_.isEmpty());
}

void UiModulesTest::program_prints_load_failures_on_standard_output()
{
    // The program's own start-up, from its own folder: the probe copied beside a "modules" folder.
    QTemporaryDir home;
    QTemporaryDir program;
    const QString app = QFileInfo(program.path()).canonicalFilePath() + "/app";
    QDir().mkpath(app);
    QVERIFY(QFile::copy(STARTUP_PROBE, app + "/startup_probe"));
    lay_module(app + "/modules", "document_check", DOCUMENT_CHECK_MODULE);
    const QString broken = lay_module(app + "/modules", "broken", test_plugin("failing_constructor"));

    const ProgramRun run = run_program(app + "/startup_probe", home.path());
    QCOMPARE(run.status, 0);
    QStringList lines;
    for (const QString& line : run.out.split('\n')) {
        if (line.startsWith("Ошибка загрузки модуля"))
            lines << line;
    }
    // The document check finds every program operation it calls; only the broken module is refused.
    QCOMPARE(lines, QStringList {"Ошибка загрузки модуля " + broken + ": нет связи с сервером путевых листов"});
}

void UiModulesTest::document_check_lists_due_documents_and_oil_changes()
{
    TestHome home;
    clock_seam::set_fixed_now(QDateTime(QDate(2025, 3, 10), QTime(12, 0)));
    // The plug-in as it is laid out beside the program.
    QVERIFY(QString(DOCUMENT_CHECK_MODULE).endsWith("/modules/document_check/module.so"));
    module_manager_testing::set_plugin_folder(QFileInfo(QFileInfo(DOCUMENT_CHECK_MODULE).path()).path());
    MainWindow window;
    QAction* check = entry(window.modules_menu, "📋 Проверка сроков документов");
    QVERIFY2(check, qPrintable(console_.join('\n')));

    struct Shown
    {
        QString title;
        QString summary;
        bool table_visible = false;
        QList<QStringList> rows;
        QStringList backgrounds;
    };
    const auto run_check = [&] {
        Shown shown;
        DialogDriver dialogs;
        dialogs.then([&](QDialog& d) {
            shown.title = d.windowTitle();
            shown.summary = d.findChild<QLabel*>("document_check_summary")->text();
            const auto* table = d.findChild<QTableWidget*>("document_check_table");
            shown.table_visible = !table->isHidden();
            for (int r = 0; r < table->rowCount(); ++r) {
                QStringList row;
                for (int c = 0; c < table->columnCount(); ++c)
                    row << table->item(r, c)->text();
                shown.rows << row;
                const QBrush bg = table->item(r, 0)->background();
                shown.backgrounds << (bg.style() == Qt::NoBrush ? QString("-") : bg.color().name().toUpper());
            }
            return int(QDialog::Rejected);
        });
        check->trigger();
        return shown;
    };

    MessageRecorder messages;
    const Shown empty = run_check();
    QCOMPARE(empty.title, QString("Проверка сроков документов"));
    QCOMPARE(empty.summary,
             QString("✅ На 2025-03-10 всё в порядке: просроченных документов нет, "
                     "в ближайшие 30 дней ни один срок не истекает, замена масла не требуется."));
    QVERIFY(empty.rows.isEmpty());
    QVERIFY(!empty.table_visible);

    DatabaseManager& db = home.db();
    const auto add_vehicle = [&](const QString& plate, const QString& osago, const QString& inspection,
                                 const QString& platon, const QString& tachograph, int active, int mileage = 0) {
        return db.add_record("vehicles",
                             FieldMap {{"license_plate", plate},
                                       {"brand", "КАМАЗ"},
                                       {"model", "5490"},
                                       {"osago_date", osago},
                                       {"inspection_date", inspection},
                                       {"platon_device_date", platon},
                                       {"tachograph_date", tachograph},
                                       {"current_mileage", mileage},
                                       {"is_active", active}});
    };
    const auto add_oil_change = [&](qint64 vehicle, const QString& date, int mileage, int interval) {
        db.add_oil_change(
            {{"vehicle_id", vehicle}, {"date", date}, {"mileage", mileage}, {"next_change_km", interval}});
    };
    // 31 days ahead, an empty date and next year are not due; a deactivated vehicle is not checked.
    const qint64 a = add_vehicle("А111АА77", "2025-03-01", "2025-04-09", "2025-04-10", "", 1, 150000);
    const qint64 b = add_vehicle("В222ВВ77", "2025-03-10", "2025-03-17", "2025-03-18", "2026-01-01", 1, 133000);
    const qint64 e = add_vehicle("Е444ЕЕ77", "2025-12-01", "2025-12-01", "2025-03-17", "2025-02-28", 1, 90000);
    const qint64 c = add_vehicle("С333СС77", "2025-01-01", "2025-01-01", "2025-01-01", "2025-01-01", 0, 999999);
    add_vehicle("К555КК77", "", "", "", "", 1, 500000); // no oil change on record: nothing to judge
    // Only the latest change of a vehicle counts (of two on one day, the one recorded last):
    // А111АА77 has overrun its latest change by 2 000 km; В222ВВ77 has 3 000 km left; Е444ЕЕ77 passed an
    // old change long ago but its latest one has 28 000 km left; the deactivated С333СС77 is not judged.
    add_oil_change(a, "2024-06-01", 100000, 38000);
    add_oil_change(a, "2025-01-10", 138000, 10000);
    add_oil_change(b, "2024-09-01", 100000, 38000);
    add_oil_change(b, "2024-09-01", 100000, 36000);
    add_oil_change(e, "2024-01-01", 10000, 38000);
    add_oil_change(e, "2024-12-01", 80000, 38000);
    add_oil_change(c, "2024-01-01", 1000, 1000);
    // Driver documents by the same dates; a deactivated driver is not checked.
    db.add_record("drivers",
                  FieldMap {{"full_name", "Петров Пётр"},
                            {"license_expiry_date", "2025-03-17"},
                            {"medical_certificate_expiry", "2025-02-01"}});
    db.add_record("drivers",
                  FieldMap {{"full_name", "Сидоров Олег"},
                            {"license_expiry_date", "2027-05-01"},
                            {"medical_certificate_expiry", ""}});
    db.add_record("drivers",
                  FieldMap {{"full_name", "Уволенный Иван"},
                            {"license_expiry_date", "2025-01-01"},
                            {"medical_certificate_expiry", "2025-01-01"},
                            {"is_active", 0}});

    const Shown due = run_check();
    QCOMPARE(due.summary,
             QString("На 2025-03-10 просрочено документов: 3; истекает в ближайшие 30 дней: 6.\n"
                     "Требуется замена масла: 1; скоро замена масла: 1."));
    QVERIFY(due.table_visible);
    const QList<QStringList> expected = {
        {"Петров Пётр", "Медсправка", "2025-02-01", "просрочен на 37 дн.", "Просрочен"},
        {"Е444ЕЕ77", "Калибровка тахографа", "2025-02-28", "просрочен на 10 дн.", "Просрочен"},
        {"А111АА77", "ОСАГО", "2025-03-01", "просрочен на 9 дн.", "Просрочен"},
        {"В222ВВ77", "ОСАГО", "2025-03-10", "сегодня", "Истекает сегодня"},
        {"В222ВВ77", "Техосмотр", "2025-03-17", "7 дн.", "Скоро истекает"},
        {"Е444ЕЕ77", "Платон", "2025-03-17", "7 дн.", "Скоро истекает"},
        {"Петров Пётр", "ВУ", "2025-03-17", "7 дн.", "Скоро истекает"},
        {"В222ВВ77", "Платон", "2025-03-18", "8 дн.", "Скоро истекает"},
        {"А111АА77", "Техосмотр", "2025-04-09", "30 дн.", "Скоро истекает"},
        {"А111АА77", "Замена масла", "148 000 км", "перепробег 2 000 км", "Требуется замена"},
        {"В222ВВ77", "Замена масла", "136 000 км", "3 000 км", "Скоро замена"},
    };
    QCOMPARE(due.rows, expected);
    // Red for expired and last-day documents and for a due oil change, orange within a week and for an
    // oil change soon, plain beyond.
    QCOMPARE(due.backgrounds,
             (QStringList {"#FFE5E5", "#FFE5E5", "#FFE5E5", "#FFE5E5", "#FFF3E0", "#FFF3E0", "#FFF3E0", "-", "-",
                           "#FFE5E5", "#FFF3E0"}));

    // Reaching the planned mileage exactly is already due; exactly 5 000 km left is soon, 5 001 is not.
    const QList<QPair<int, QStringList>> boundaries = {
        {118000, {"Е444ЕЕ77", "Замена масла", "118 000 км", "перепробег 0 км", "Требуется замена"}},
        {113000, {"Е444ЕЕ77", "Замена масла", "118 000 км", "5 000 км", "Скоро замена"}},
        {112999, {}},
    };
    for (const auto& boundary : boundaries) {
        db.update_vehicle(e, {{"current_mileage", boundary.first}});
        QList<QStringList> oil;
        for (const QStringList& row : run_check().rows) {
            if (row.at(0) == "Е444ЕЕ77" && row.at(1) == "Замена масла")
                oil << row;
        }
        QCOMPARE(oil, boundary.second.isEmpty() ? QList<QStringList>() : QList<QStringList> {boundary.second});
    }
    QCOMPARE(messages.count(), 0);
}

QTEST_MAIN(UiModulesTest)
// "🌐 Общая база": where the data lives, the server for the next start written with the owner's rights only and
// never with a password, an unreachable server said in the start-up's words.
void UiModulesTest::shared_db_choice_file_and_connection_test()
{
    TestHome home(TestHome::Backend::File);
    DatabaseManager& db = home.db();
    MessageRecorder messages;
    shared_db::SharedDbDialog dialog(db);
    QVERIFY(dialog.findChild<QLabel*>("shared_db_where")->text().startsWith("Данные в локальном файле: "));
    auto* uri = dialog.findChild<QLineEdit*>("shared_db_uri");

    uri->setText("postgresql://office@db.office.lan:5432/korvella?sslmode=verify-full");
    dialog.findChild<QPushButton*>("shared_db_save")->click();
    QCOMPARE(messages.last().title, QString("Успех"));
    QFile config(server_config_path());
    QCOMPARE(config.permissions() & 0x0077, QFileDevice::Permissions()); // nobody but the owner
    QCOMPARE(DatabaseManager::server_choice().uri, uri->text());

    uri->setText("postgresql://office:secret@db.office.lan/korvella");
    dialog.findChild<QPushButton*>("shared_db_save")->click();
    QCOMPARE(messages.last().title, QString("Ошибка"));
    QVERIFY(!QString::fromUtf8(file_bytes(server_config_path())).contains("secret"));

    uri->setText("postgresql://office@127.0.0.1:1/korvella");
    dialog.findChild<QPushButton*>("shared_db_test")->click();
    QCOMPARE(messages.last().title, QString("Ошибка"));
    QVERIFY2(messages.last().text.startsWith("Не удалось подключиться к серверу 127.0.0.1: "),
             qPrintable(messages.last().text));

    uri->clear();
    dialog.findChild<QPushButton*>("shared_db_save")->click();
    QVERIFY(!QFile::exists(server_config_path())); // the local file again
}

// The file's data into an empty server database and back into a new file, both from the window.
void UiModulesTest::shared_db_copies_both_ways()
{
    if (!testing_on_server())
        QSKIP("the copies need a server");
    reset_test_server();
    TestHome home(TestHome::Backend::File);
    DatabaseManager& db = home.db();
    db.add_tax({{"date", "2025-03-01"}, {"tax_type", "НДС"}, {"amount", 1234.56}});
    MessageRecorder messages;
    shared_db::SharedDbDialog dialog(db);
    dialog.findChild<QLineEdit*>("shared_db_uri")->setText(test_server_uri());
    dialog.findChild<QPushButton*>("shared_db_to_server")->click();
    QCOMPARE(messages.last().title, QString("Успех"));
    QVERIFY2(messages.last().text.contains("проверены"), qPrintable(messages.last().text));
    dialog.findChild<QPushButton*>("shared_db_to_server")->click(); // the server holds data now
    QCOMPARE(messages.last().title, QString("Ошибка"));

    const QString copy = home.path() + "/с_сервера.db";
    ui::testing::set_file_hook([&](const QString&, const QString&) { return copy; });
    dialog.findChild<QPushButton*>("shared_db_to_file")->click();
    ui::testing::set_file_hook(nullptr);
    QCOMPARE(messages.last().title, QString("Успех"));
    QCOMPARE(scalar(copy, "SELECT SUM(amount) FROM taxes").toDouble(), 1234.56);
}

#include "ui_modules_test.moc"
