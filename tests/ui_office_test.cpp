// The office tools on screen: the company requisites dialog, the settings dialog and the theme, the
// database backup, the calculator launcher, and the Russian date forms under a foreign system locale.
#include "app/dialog_form.h"
#include "app/formatters.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "store/clock.h"
#include "store/connection.h"
#include "store/database_manager.h"
#include "store/schema.h"
#include "support/test_home.h"
#include "support/ui_driver.h"
#include "tools/backup.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace {

// The match is on the whole visible text, emoji included, so an entry that is renamed in the
// window must be renamed in the tests too. The menu has to exist under the given object name,
// because its actions are read without a check; an unmatched text gives null.
QAction* menu_entry(MainWindow& window, const char* menu, const QString& text)
{
    for (QAction* action : window.findChild<QMenu*>(menu)->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The lookup is by object name and widget type together, so a field that exists under the name but
// has another type also comes back as null. The warning puts the name in the test log before the
// caller uses the pointer.
template<typename W> W* field(QDialog& d, const QString& name)
{
    W* w = d.findChild<W*>(name);
    if (!w)
        qWarning("no field %s", qPrintable(name));
    return w;
}

// One colour stands for the whole theme: the window counts as dark when its Base colour is exactly
// 25, 25, 25. A change to that shade in the dark palette has to be repeated here, or the theme
// tests will take a dark window for a light one.
bool is_dark(const MainWindow& window)
{
    return window.palette().color(QPalette::Base) == QColor(25, 25, 25);
}

// The sixteen requisites that one save has to write. The list is used to check for NULL column by
// column, so a new requisite is covered only once its column is added here.
const QStringList kCompanyColumns
    = {"full_name", "short_name", "legal_address", "actual_address", "postal_address",   "ogrn",  "inn",   "kpp",
       "okato",     "okved",      "bank_account",  "director",       "chief_accountant", "phone", "email", "website"};

// The text opens with two line breaks, which keep the reason for the failure alone on the first
// line of the box. The test of a failing calculator cuts out that first line and checks the rest
// against this ending.
const QString kCalculatorSteps = "\n\nВы можете открыть его вручную:\n1. Нажмите кнопку Пуск\n"
                                 "2. Наберите 'калькулятор'\n3. Нажмите Enter";

// Points PATH at one folder while it lives.
class SearchPath
{
public:
    // The old value is taken in the initialiser list, before the body overwrites it. The folder
    // replaces PATH instead of being added to it, so a calculator really installed on the machine
    // cannot be found and started by a test.
    explicit SearchPath(const QString& folder)
        : old_(qgetenv("PATH"))
    {
        qputenv("PATH", folder.toUtf8());
    }
    // PATH belongs to the whole process, so it is put back even when a failed check leaves the
    // test early; otherwise later tests would look for programs in a temporary folder that is
    // gone.
    ~SearchPath() { qputenv("PATH", old_); }

private:
    QByteArray old_;
};

// A stand-in calculator: a script that appends its own name to the marker file each time it runs.
void add_stand_in(const QString& folder, const QString& name, const QString& marker)
{
    QFile script(QDir(folder).filePath(name));
    // A failed QVERIFY returns from this helper only. The test is marked as failed, but the caller
    // carries on with its next line.
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script needs nothing from PATH, which the tests narrow to one folder: the shell is named
    // by its full path and echo is built into it. The quotes keep a marker path with spaces in one
    // piece, and appending lets several runs add up.
    script.write(QStringLiteral("#!/bin/sh\necho %1 >> '%2'\n").arg(name, marker).toUtf8());
    // Closing writes out the buffered text and releases the file before anything runs it, since a
    // system may refuse to execute a file that is still open for writing.
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// The file's bytes without the header fields that SQLite's online backup sets afresh in a copy (the
// change counter, the schema cookie, the valid-for number and the library version).
QByteArray database_pages(const QString& path)
{
    QByteArray bytes = file_bytes(path);
    // Each pair is an offset and a length in bytes. The last one spans two neighbouring four-byte
    // fields and ends at 92 + 8 = 100, the end of the SQLite header. Everything outside these
    // ranges is still compared byte for byte.
    for (const auto& [offset, length] : {std::pair {24, 4}, {40, 4}, {92, 8}}) {
        // A file too short to hold a field is left as it is, so the blanking never lengthens it
        // and a truncated copy still differs from its source.
        if (bytes.size() >= offset + length)
            bytes.replace(offset, length, QByteArray(length, '\0'));
    }
    return bytes;
}

// A marker file that does not exist yet reads as no runs, which lets the tests poll this function
// while a started script is still on its way. Skipping empty parts drops the piece after the last
// line break, so "kcalc\nkcalc\n" gives two entries.
QStringList marker_lines(const QString& marker)
{
    QFile file(marker);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

// Qt Test runs the private slots in the order declared here and takes a slot ending in _data as
// the table of rows for the slot with the same name without that ending, so such a pair must be
// renamed together. The tests declare their TestHome before the MainWindow; locals are destroyed
// in reverse order, so the window goes first and its home after it.
class UiOfficeTest : public QObject
{
    Q_OBJECT

private slots:
    void entries_open_the_dialogs();
    void load_failures_are_reported();
    void company_dialog_saves_and_reopens();
    void company_dialog_validators();
    void company_dialog_failure_keeps_input();
    void forms_open_ready_for_typing();
    void settings_stored_after_ok_data();
    void settings_stored_after_ok();
    void settings_missing_rows_open_at_defaults();
    void settings_cancel_stores_nothing();
    void settings_theme_applies_at_once();
    void settings_failure_changes_none();
    void backup_copies_the_database();
    void backup_failure_leaves_nothing_data();
    void backup_failure_leaves_nothing();
    void backup_never_writes_through_a_planted_link_data();
    void backup_never_writes_through_a_planted_link();
    void backup_beside_a_writer_is_whole_or_refused();
    void backup_on_a_full_disk_says_so();
    void calculator_missing();
    void calculator_started();
    void calculator_that_fails_gives_way();
    void dates_read_in_russian();
    void backup_of_the_server_database();
};

void UiOfficeTest::entries_open_the_dialogs()
{
    TestHome home;
    MainWindow window;
    DialogDriver dialogs;
    // The handlers are queued before anything is opened, one for each dialog expected: two from
    // the menu and one from the quick button. The number a handler returns serves as the outcome
    // of its dialog, here a rejection.
    for (int i = 0; i < 3; ++i)
        dialogs.then([](QDialog&) { return int(QDialog::Rejected); });
    menu_entry(window, "file_menu", "🏢 Сведения о предприятии")->trigger();
    menu_entry(window, "file_menu", "⚙️ Настройки")->trigger();
    quick_button(window, "⚙️ Настройки")->click();
    // The settings title is expected twice because the menu entry and the quick button must lead
    // to the same dialog. The list also fixes the order of opening.
    QCOMPARE(dialogs.titles(), (QStringList {"Сведения о предприятии", "Настройки программы", "Настройки программы"}));
    // A rejected dialog reports nothing.
    QCOMPARE(window.status_bar->currentMessage(), QString());
}

// The tables are dropped only after the window has been built on a whole database, so the failure
// falls on the opening of each dialog and not on the start of the program. No handler is queued,
// because no dialog may appear; the empty list of titles at the end checks that.
void UiOfficeTest::load_failures_are_reported()
{
    TestHome home;
    MainWindow window;
    // A file whose tables are gone: the dialogs cannot read what they show.
    run_sql(home.db_path(), "DROP TABLE company_info");
    run_sql(home.db_path(), "DROP TABLE settings");
    MessageRecorder messages;
    DialogDriver dialogs;
    menu_entry(window, "file_menu", "🏢 Сведения о предприятии")->trigger();
    quick_button(window, "⚙️ Настройки")->click();
    QCOMPARE(messages.count(), 2);
    // Each box says what failed, then the database's reason.
    QVERIFY2(messages.lines().at(0).startsWith(
                 "Ошибка: Не удалось открыть сведения о предприятии: no such table: company_info"),
             qPrintable(messages.lines().at(0)));
    QVERIFY2(messages.lines().at(1).startsWith("Ошибка: Не удалось открыть настройки: no such table: settings"),
             qPrintable(messages.lines().at(1)));
    QCOMPARE(dialogs.titles(), QStringList());
}

// Three openings of the dialog share one window and one database: the first fills the form, the
// second clears a field, the third only looks. Each handler is queued just before the call that
// uses it, and what it entered is then read back from the database.
void UiOfficeTest::company_dialog_saves_and_reopens()
{
    TestHome home;
    MainWindow window;
    DialogDriver dialogs;
    dialogs.then([](QDialog& d) -> int {
        // Handlers use the D forms of the check macros, because the plain QCOMPARE and QVERIFY
        // leave with a bare return, which does not compile in a function that returns int.
        DCOMPARE(d.size(), QSize(600, 700));
        DCOMPARE(field<QLineEdit>(d, "company_email")->placeholderText(), QString("info@example.ru"));
        DCOMPARE(field<QLineEdit>(d, "company_website")->placeholderText(), QString("www.example.ru"));
        DCOMPARE(field<QLineEdit>(d, "company_inn")->placeholderText(), QString("10 или 12 цифр"));
        // The spaces at both ends must be gone from the stored value. The address below does the
        // same for line breaks and spaces around a text of two lines, where the break in the
        // middle has to stay.
        field<QLineEdit>(d, "company_short_name")->setText("  ООО «Рейс»  ");
        field<QLineEdit>(d, "company_director")->setText("Петров П. П.");
        field<QTextEdit>(d, "company_legal_address")->setPlainText("\n  г. Тверь,\nул. Речная, 5  \n\n");
        // Five digits are fewer than the hint asks for, yet they are saved: the field limits which
        // characters can be typed and does not demand a full number. The text goes in as typing
        // because QLineEdit does not apply its validator to setText.
        type_text(field<QLineEdit>(d, "company_inn"), "77010");
        return press_ok(d);
    });
    window.edit_company_info();
    QCOMPARE(window.status_bar->currentMessage(), QString("Сведения о предприятии обновлены"));

    Record company = home.db().get_company_info();
    for (const QString& column : kCompanyColumns)
        QVERIFY2(!company.is_null(column), qPrintable(column)); // every requisite written, empty text at least
    QCOMPARE(company.text("short_name"), QString("ООО «Рейс»"));
    QCOMPARE(company.text("legal_address"), QString("г. Тверь,\nул. Речная, 5"));
    QCOMPARE(company.text("inn"), QString("77010"));
    QCOMPARE(company.text("actual_address"), QString());

    // Reopened, it shows what was saved; a cleared field is stored as empty text in the same row.
    dialogs.then([](QDialog& d) -> int {
        DCOMPARE(field<QLineEdit>(d, "company_short_name")->text(), QString("ООО «Рейс»"));
        DCOMPARE(field<QTextEdit>(d, "company_legal_address")->toPlainText(), QString("г. Тверь,\nул. Речная, 5"));
        DCOMPARE(field<QLineEdit>(d, "company_director")->text(), QString("Петров П. П."));
        field<QLineEdit>(d, "company_director")->clear();
        return press_ok(d);
    });
    window.edit_company_info();
    company = home.db().get_company_info();
    QCOMPARE(company.text("director"), QString());
    // NULL is asked about separately, so a cleared field stored as NULL cannot pass for one stored
    // as empty text.
    QVERIFY(!company.is_null("director"));
    QCOMPARE(company.text("short_name"), QString("ООО «Рейс»"));
    Connection c(home.db_path());
    // The second save has to change the existing row. An insert would make the count 2 and leave
    // two sets of requisites.
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM company_info").toInt(), 1);

    // Text stored outside the program is shown as it is, even where the field would refuse it.
    run_sql(home.db_path(), "UPDATE company_info SET inn = 'б/н', phone = '8 (999) 123-45-67 доб. 12'");
    dialogs.then([](QDialog& d) -> int {
        DCOMPARE(field<QLineEdit>(d, "company_inn")->text(), QString("б/н"));
        DCOMPARE(field<QLineEdit>(d, "company_phone")->text(), QString("8 (999) 123-45-67 доб. 12"));
        return int(QDialog::Rejected);
    });
    window.edit_company_info();
    // The checks inside a handler count only if the handler ran. Nothing left in the queue means
    // that all three dialogs were really opened.
    QCOMPARE(dialogs.pending(), 0);
}

void UiOfficeTest::company_dialog_validators()
{
    TestHome home;
    MainWindow window;
    DialogDriver dialogs;
    dialogs.then([](QDialog& d) -> int {
        auto* inn = field<QLineEdit>(d, "company_inn");
        // Typed one character at a time, the field takes 7, 7, skips the letter, takes 0, skips
        // the minus, takes 1, skips the space and takes 1 to 8. That makes twelve digits, so the
        // closing 9 and 0 are refused.
        type_text(inn, "77a0-1 1234567890");
        DCOMPARE(inn->text(), QString("770112345678")); // letters, signs and a thirteenth digit refused
        auto* phone = field<QLineEdit>(d, "company_phone");
        type_text(phone, "+7 (999) 123-45-67");
        DCOMPARE(phone->text(), QString("+7 (999) 123-45-67"));
        // The second typing goes on from the number already in the field. It holds eleven digits,
        // 7 and ten more, besides its plus, brackets, spaces and hyphens, so even the plain digit
        // 8 no longer fits.
        type_text(phone, "8.x");
        DCOMPARE(phone->text(), QString("+7 (999) 123-45-67")); // a twelfth digit, a dot, a letter refused
        return press_ok(d);
    });
    window.edit_company_info();
    QCOMPARE(home.db().get_company_info().text("inn"), QString("770112345678"));
    QCOMPARE(home.db().get_company_info().text("phone"), QString("+7 (999) 123-45-67"));
}

void UiOfficeTest::company_dialog_failure_keeps_input()
{
    TestHome home;
    // The trigger below answers to UPDATE alone, so a row must exist before the dialog saves. The
    // row also gives the old name that must still be there after the failure.
    home.db().save_company_info({{"short_name", "ООО «Рейс»"}});
    run_sql(home.db_path(),
            "CREATE TRIGGER refuse BEFORE UPDATE ON company_info BEGIN SELECT RAISE(ABORT, 'диск недоступен'); END");
    MainWindow window;
    MessageRecorder messages;
    DialogDriver dialogs;
    dialogs.then([&](QDialog& d) -> int {
        field<QLineEdit>(d, "company_short_name")->setText("ООО «Рейс-2»");
        // A refused save does not accept the dialog, so its result is still Rejected. The message
        // and the field are checked here, while the dialog is alive; the handler then ends it by
        // returning a rejection of its own.
        const int result = press_ok(d);
        DCOMPARE(result, int(QDialog::Rejected));
        DCOMPARE(messages.lines(),
                 QStringList {"Ошибка: Не удалось сохранить сведения о предприятии: диск недоступен"});
        DCOMPARE(field<QLineEdit>(d, "company_short_name")->text(), QString("ООО «Рейс-2»"));
        return int(QDialog::Rejected);
    });
    window.edit_company_info();
    QCOMPARE(home.db().get_company_info().text("short_name"), QString("ООО «Рейс»"));
    QCOMPARE(window.status_bar->currentMessage(), QString());
}

void UiOfficeTest::settings_stored_after_ok_data()
{
    // The stored numbers are columns of text because settings are kept as text, which makes it
    // possible to store a fraction, a word or nothing at all. The shown values are what the spin
    // boxes must open with, and also what an OK must write back.
    QTest::addColumn<QString>("stored_salary");
    QTest::addColumn<QString>("stored_oil");
    QTest::addColumn<QString>("typed_categories");
    QTest::addColumn<int>("shown_salary");
    QTest::addColumn<int>("shown_oil");
    QTest::addColumn<QString>("stored_categories");

    QTest::newRow("in range") << "20"
                              << "40000"
                              << "Рейсы,Аренда" << 20 << 40000 << "Рейсы,Аренда";
    // Values outside a range open at its nearest limit: 75 becomes 50 and 150000 becomes 100000.
    // The next row does the same at the lower limits, where -5 becomes 1 and 999 becomes 1000.
    QTest::newRow("above the ranges") << "75"
                                      << "150000"
                                      << "Рейсы" << 50 << 100000 << "Рейсы";
    QTest::newRow("below the ranges") << "-5"
                                      << "999"
                                      << "Рейсы" << 1 << 1000 << "Рейсы";
    // Cutting off the fraction would also turn 15.5 into 15, so the salary alone proves little.
    // The oil interval settles it: 40000.7 opens at the fallback 38000, not at 40000.
    QTest::newRow("fractions open at the fallback") << "15.5"
                                                    << "40000.7"
                                                    << "Рейсы" << 15 << 38000 << "Рейсы";
    QTest::newRow("no numbers open at the fallback") << "много"
                                                     << ""
                                                     << "Рейсы" << 15 << 38000 << "Рейсы";
    // The list is stored as one line of text. The spaces before the first name and the tab at the
    // end go; the space before a comma, the blank item and the last comma stay as typed.
    QTest::newRow("categories trimmed at their ends only")
        << "20"
        << "40000"
        << "  Рейсы , ,Аренда ТС,\t" << 20 << 40000 << "Рейсы , ,Аренда ТС,";
    // A line of spaces is stored as empty text. An emptied list is a valid choice and must not
    // bring the default categories back.
    QTest::newRow("emptied line") << "20"
                                  << "40000"
                                  << "   " << 20 << 40000 << "";
}

void UiOfficeTest::settings_stored_after_ok()
{
    QFETCH(QString, stored_salary);
    QFETCH(QString, stored_oil);
    QFETCH(QString, typed_categories);
    QFETCH(int, shown_salary);
    QFETCH(int, shown_oil);
    QFETCH(QString, stored_categories);

    TestHome home;
    auto& db = home.db();
    db.set_setting("salary_percentage", stored_salary);
    db.set_setting("oil_change_interval", stored_oil);
    // This flag is stored as off while the notifications flag keeps its created value, which is
    // on. The dialog then turns each one over, so both directions are checked for loading and for
    // saving.
    db.set_setting("show_important_events_once", "0");
    MainWindow window;
    DialogDriver dialogs;
    dialogs.then([&](QDialog& d) -> int {
        DCOMPARE(d.size(), QSize(500, 450));
        DCOMPARE(field<QSpinBox>(d, "settings_salary_percentage")->value(), shown_salary);
        DCOMPARE(field<QSpinBox>(d, "settings_oil_change_interval")->value(), shown_oil);
        DCOMPARE(field<QComboBox>(d, "settings_theme")->currentText(), QString("Светлая"));
        DVERIFY(field<QCheckBox>(d, "settings_enable_notifications")->isChecked());
        DVERIFY(!field<QCheckBox>(d, "settings_show_important_events_once")->isChecked());
        field<QLineEdit>(d, "settings_income_categories")->setText(typed_categories);
        field<QLineEdit>(d, "settings_tax_categories")->setText("  НДС , Транспортный налог ");
        field<QCheckBox>(d, "settings_enable_notifications")->setChecked(false);
        field<QCheckBox>(d, "settings_show_important_events_once")->setChecked(true);
        return press_ok(d);
    });
    window.open_settings();
    QCOMPARE(dialogs.pending(), 0);
    QCOMPARE(window.status_bar->currentMessage(), QString("Настройки сохранены"));

    const QMap<QString, QString> stored = all_settings(db);
    QCOMPARE(stored.value("theme"), QString("light"));
    // The stored value must equal the one shown, not the one stored before: pressing OK writes the
    // corrected number over a setting that was out of range or unreadable.
    QCOMPARE(stored.value("salary_percentage"), QString::number(shown_salary));
    QCOMPARE(stored.value("oil_change_interval"), QString::number(shown_oil));
    QCOMPARE(stored.value("income_categories"), stored_categories);
    QCOMPARE(stored.value("tax_categories"), QString("НДС , Транспортный налог"));
    // The handler never touches the expense categories, so they must come through the save
    // unchanged. The index 4 relies on the order of the default settings, where this key is the
    // fifth.
    QCOMPARE(stored.value("expense_categories"), QString::fromUtf8(schema::default_settings().at(4).second));
    QCOMPARE(stored.value("enable_notifications"), QString("0"));
    QCOMPARE(stored.value("show_important_events_once"), QString("1"));
}

void UiOfficeTest::settings_missing_rows_open_at_defaults()
{
    TestHome home;
    auto& db = home.db();
    MainWindow window;
    // The rows are deleted after the window has been built, so the dialog finds an empty table and
    // has only its own fallbacks to show and save.
    run_sql(db.db_path(), "DELETE FROM settings");
    DialogDriver dialogs;
    dialogs.then([](QDialog& d) -> int { return press_ok(d); });
    window.open_settings();
    // The dialog's fallbacks are the creation defaults, so an OK on an emptied table restores them.
    QMap<QString, QString> defaults;
    for (const auto& setting : schema::default_settings())
        defaults.insert(QString::fromUtf8(setting.first), QString::fromUtf8(setting.second));
    // Comparing whole maps checks the keys as well as the values, so a setting that the dialog
    // fails to write, or one that it adds, shows up too.
    QCOMPARE(all_settings(db), defaults);
}

// Three fields of different kinds are changed before the dialog is rejected. The settings are
// compared as a whole with a copy taken beforehand, and the theme is checked on the window, since
// choosing one in the list must not apply it before OK.
void UiOfficeTest::settings_cancel_stores_nothing()
{
    TestHome home;
    auto& db = home.db();
    MainWindow window;
    const QMap<QString, QString> before = all_settings(db);
    DialogDriver dialogs;
    dialogs.then([](QDialog& d) -> int {
        field<QComboBox>(d, "settings_theme")->setCurrentIndex(1);
        field<QSpinBox>(d, "settings_salary_percentage")->setValue(30);
        field<QLineEdit>(d, "settings_income_categories")->clear();
        d.reject();
        return d.result();
    });
    window.open_settings();
    QCOMPARE(all_settings(db), before);
    QVERIFY(!is_dark(window));
    QCOMPARE(window.status_bar->currentMessage(), QString());
}

void UiOfficeTest::settings_theme_applies_at_once()
{
    TestHome home;
    MainWindow window;
    // The window must start light, otherwise finding it dark later would not show that the dialog
    // changed it.
    QVERIFY(!is_dark(window));
    DialogDriver dialogs;
    dialogs.then([](QDialog& d) -> int {
        field<QComboBox>(d, "settings_theme")->setCurrentText("Темная");
        return press_ok(d);
    });
    window.open_settings();
    QCOMPARE(home.db().get_setting("theme", ""), QString("dark"));
    QVERIFY(is_dark(window));
    // The colour is read from a table inside the window, because the theme must reach the child
    // widgets and not just the window's own palette.
    QCOMPARE(window.findChild<QWidget*>("incomes_table")->palette().color(QPalette::Text), QColor(Qt::white));

    dialogs.then([](QDialog& d) -> int {
        DCOMPARE(field<QComboBox>(d, "settings_theme")->currentIndex(), 1);
        field<QComboBox>(d, "settings_theme")->setCurrentText("Светлая");
        return press_ok(d);
    });
    window.open_settings();
    QCOMPARE(home.db().get_setting("theme", ""), QString("light"));
    // The way back is checked against the standard palette of the current style, not a fixed
    // colour, because the light shade depends on the style in use.
    QCOMPARE(window.palette().color(QPalette::Base), window.style()->standardPalette().color(QPalette::Base));
}

void UiOfficeTest::settings_failure_changes_none()
{
    TestHome home;
    auto& db = home.db();
    MainWindow window;
    // The copy is taken after the window is built, so anything its start may write is already
    // included and a difference at the end can come only from the dialog.
    const QMap<QString, QString> before = all_settings(db);
    // The fifth of the eight keys fails; the four stored before it must not keep their new values.
    run_sql(db.db_path(),
            "CREATE TRIGGER refuse_expenses BEFORE INSERT ON settings "
            "WHEN NEW.key = 'expense_categories' BEGIN SELECT RAISE(ABORT, 'диск недоступен'); END");
    MessageRecorder messages;
    DialogDriver dialogs;
    dialogs.then([&](QDialog& d) -> int {
        field<QComboBox>(d, "settings_theme")->setCurrentIndex(1);
        field<QSpinBox>(d, "settings_salary_percentage")->setValue(30);
        field<QLineEdit>(d, "settings_income_categories")->setText("Рейсы");
        const int result = press_ok(d);
        DCOMPARE(result, int(QDialog::Rejected));
        DCOMPARE(messages.lines(), QStringList {"Ошибка: Не удалось сохранить настройки: диск недоступен"});
        // The dialog stays with the user's values.
        DCOMPARE(field<QComboBox>(d, "settings_theme")->currentIndex(), 1);
        DCOMPARE(field<QSpinBox>(d, "settings_salary_percentage")->value(), 30);
        DCOMPARE(field<QLineEdit>(d, "settings_income_categories")->text(), QString("Рейсы"));
        return int(QDialog::Rejected);
    });
    window.open_settings();
    // The theme, the percentage and the income categories were all changed in the dialog. Had the
    // keys stored before the failing one been kept, at least one of them would differ here.
    QCOMPARE(all_settings(db), before);
    // The dark theme was selected when OK was pressed, so a window that is still light shows that
    // a theme is not applied when its save has failed.
    QVERIFY(!is_dark(window));
    QCOMPARE(window.status_bar->currentMessage(), QString());
}

// On a server the menu's backup is a checked copy of the server's database into a file of the program's
// layout, given its name as every copy (a temporary file of its own, only the owner may read it).
void UiOfficeTest::backup_of_the_server_database()
{
    if (!testing_on_server())
        QSKIP("a copy of the server's database");
    TestHome home;
    auto& db = home.db();
    db.add_record("vehicles", {{"license_plate", "А123ВВ777"}, {"brand", "КАМАЗ"}, {"model", "5490"}});
    MainWindow window;
    // The copy's name is made from the clock, so the time is fixed: 1 March 2025, 14:05:09 gives
    // 20250301_140509 in the name expected below.
    clock_seam::set_fixed_now(QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9)));
    MessageRecorder messages;
    menu_entry(window, "file_menu", "💾 Создать резервную копию")->trigger();
    const QString copy = QDir(home.user_folder()).filePath("backups/korvella_backup_20250301_140509.db");
    QCOMPARE(messages.lines(), QStringList {"Успех: Резервная копия создана:\n" + copy});
    // The mask 0x0077 picks the permission bits of the group and of others out of Qt's flags. With
    // none of them set, the copy is open to its owner alone.
    QCOMPARE(QFileInfo(copy).permissions() & 0x0077, QFileDevice::Permissions());
    const QByteArray bytes = file_bytes(copy);
    // The signature is sixteen bytes long and ends in a zero byte. The length is given because a
    // QByteArray made from the text alone would stop before that zero.
    QVERIFY(bytes.startsWith(QByteArray("SQLite format 3\0", 16)));
    QVERIFY(bytes.contains(QString("А123ВВ777").toUtf8()));
    // Hidden files are listed too, so a temporary file left beside the copy would be found
    // whatever its name.
    QCOMPARE(QDir(home.user_folder() + "/backups").entryList(QDir::Files | QDir::Hidden),
             QStringList {"korvella_backup_20250301_140509.db"});
}

void UiOfficeTest::backup_copies_the_database()
{
    SKIP_ON_SERVER("the menu's backup copies the database file");
    TestHome home;
    auto& db = home.db();
    db.add_record("vehicles", {{"license_plate", "А123ВВ777"}, {"brand", "КАМАЗ"}, {"model", "5490"}});
    // Read access for the group is added so that the source has a recognisable set of permissions,
    // which the copy must take over.
    QFile::setPermissions(db.db_path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    MainWindow window;
    const QDateTime old_time(QDate(2024, 5, 6), QTime(7, 8, 9));
    {
        QFile file(db.db_path());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The file is given an old date after the window has been built, so that later writes do
        // not replace it. A copy that merely kept its moment of creation could not match 2024. Qt
        // sets file times through an open file, hence the block that opens and closes it.
        QVERIFY(file.setFileTime(old_time, QFileDevice::FileModificationTime));
    }
    QDir(home.user_folder()).rmdir("backups"); // created again by the backup
    clock_seam::set_fixed_now(QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9)));

    MessageRecorder messages;
    menu_entry(window, "file_menu", "💾 Создать резервную копию")->trigger();
    const QString copy = QDir(home.user_folder()).filePath("backups/korvella_backup_20250301_140509.db");
    QCOMPARE(messages.lines(), QStringList {"Успех: Резервная копия создана:\n" + copy});
    QCOMPARE(database_pages(copy), database_pages(db.db_path()));
    const QFileInfo info(copy);
    QCOMPARE(info.permissions(), QFileInfo(db.db_path()).permissions());
    QCOMPARE(info.lastModified(), old_time);
    {
        // The connection lives in a block of its own and is closed before the second backup
        // replaces this file.
        Connection c(copy);
        QCOMPARE(c.scalar("PRAGMA integrity_check").toString(), QString("ok"));
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM vehicles").toInt(), 1);
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM settings").toInt(), 8);
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM infrastructure_categories").toInt(), 81);
    }

    // A second backup in the same second replaces the first, and leaves no other file.
    db.add_record("vehicles", {{"license_plate", "В456ОР199"}, {"brand", "МАЗ"}, {"model", "6312"}});
    // The clock still stands at the same second, so the second copy gets the same name. The
    // vehicle added in between makes the two copies different, and the count of 2 at the end shows
    // that the newer one is in place.
    window.create_backup();
    QCOMPARE(messages.count(), 2);
    QCOMPARE(database_pages(copy), database_pages(db.db_path()));
    QCOMPARE(QDir(home.user_folder() + "/backups").entryList(QDir::Files | QDir::Hidden),
             QStringList {"korvella_backup_20250301_140509.db"});
    Connection c(copy);
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM vehicles").toInt(), 2);
}

// The fault word selects the branch of the test that prepares the failure. The reason is only a
// part of the expected message, since the full text may hold more than the reason.
void UiOfficeTest::backup_failure_leaves_nothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason_part");
    QTest::newRow("backups is a plain file") << "file"
                                             << "это файл, а не папка";
    QTest::newRow("the final name is taken by a folder") << "folder"
                                                         << "не удалось записать";
    QTest::newRow("the database file is missing") << "source"
                                                  << "нет файла базы данных";
}

void UiOfficeTest::backup_failure_leaves_nothing()
{
    SKIP_ON_SERVER("the menu's backup copies the database file");
    QFETCH(QString, fault);
    QFETCH(QString, reason_part);
    TestHome home;
    MainWindow window;
    const QString backups = QDir(home.user_folder()).filePath("backups");
    clock_seam::set_fixed_now(QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9)));
    const QString final_name = QDir(backups).filePath("korvella_backup_20250301_140509.db");
    QStringList left_before;
    // Each fault is prepared after the window exists, so the backup meets it and the start of the
    // program does not. Opening the plain file for writing is enough to create it, empty, where
    // the folder used to be.
    if (fault == "file") {
        QVERIFY(QDir(backups).removeRecursively());
        QFile plain(backups);
        QVERIFY(plain.open(QIODevice::WriteOnly));
    } else if (fault == "folder") {
        QVERIFY(QDir().mkpath(final_name));
        // The folder that blocks the name was put there by the test, so it must be the one thing
        // left afterwards. In the other cases the list of expected leftovers stays empty.
        left_before << "korvella_backup_20250301_140509.db";
    } else {
        QVERIFY(QFile::rename(home.db_path(), home.db_path() + ".away"));
    }

    MessageRecorder messages;
    window.create_backup();
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.last().kind, ui::MessageKind::Warning);
    QCOMPARE(messages.last().title, QString("Ошибка"));
    QVERIFY2(messages.last().text.startsWith("Не удалось создать бэкап: "), qPrintable(messages.last().text));
    QVERIFY2(messages.last().text.contains(reason_part), qPrintable(messages.last().text));
    // When a plain file has taken the folder's place there is nothing to list, so the test only
    // makes sure that no copy exists under the final name.
    if (QFileInfo(backups).isDir())
        QCOMPARE(QDir(backups).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), left_before);
    else
        QVERIFY(!QFileInfo::exists(final_name));
}

// Both office forms open with their first field focused; Tab leaves an address box for the next field;
// the category lines show the start of their lists.
void UiOfficeTest::forms_open_ready_for_typing()
{
    TestHome home;
    // Twenty repeats make a line of more than 360 characters, far wider than the field. With the
    // cursor at the end the field would scroll there and hide the first categories.
    home.db().set_setting("expense_categories", QString("Дизельное топливо,").repeated(20) + "Прочие расходы");
    MainWindow window;
    QString first_focus;
    QString after_tab;
    QList<int> cursor_positions;
    DialogDriver dialogs;
    dialogs.then([&](QDialog& d) {
        d.show();
        // Keyboard focus depends on an active window, so the handler waits for it. If it never
        // comes, the handler gives up and the comparisons after the call fail on the names that
        // were not recorded.
        if (!QTest::qWaitForWindowActive(&d))
            return int(QDialog::Rejected);
        first_focus = d.focusWidget() ? d.focusWidget()->objectName() : QString();
        auto* address = d.findChild<QTextEdit*>("company_legal_address");
        address->setFocus();
        // A QTextEdit takes Tab as a character of its text unless it is told to pass the focus on,
        // so this key press shows whether the address box was set up to let the user leave it.
        QTest::keyClick(address, Qt::Key_Tab);
        after_tab = d.focusWidget() ? d.focusWidget()->objectName() : QString();
        return int(QDialog::Rejected);
    });
    window.edit_company_info();
    QCOMPARE(first_focus, QString("company_full_name"));
    QCOMPARE(after_tab, QString("company_actual_address"));

    dialogs.then([&](QDialog& d) {
        d.show();
        if (!QTest::qWaitForWindowActive(&d))
            return int(QDialog::Rejected);
        first_focus = d.focusWidget() ? d.focusWidget()->objectName() : QString();
        for (const char* name :
             {"settings_income_categories", "settings_expense_categories", "settings_tax_categories"})
            cursor_positions << d.findChild<QLineEdit*>(name)->cursorPosition();
        return int(QDialog::Rejected);
    });
    window.open_settings();
    QCOMPARE(first_focus, QString("settings_theme"));
    QCOMPARE(cursor_positions, (QList<int> {0, 0, 0}));
}

void UiOfficeTest::backup_never_writes_through_a_planted_link_data()
{
    QTest::addColumn<QString>("planted"); // the name in the backups folder that is a link to another file
    QTest::newRow("the temporary name") << "korvella_backup_20250301_140509.db.part";
    QTest::newRow("the copy's name") << "korvella_backup_20250301_140509.db";
}

// A link waits under one of the names that the backup uses, pointing to a file in another folder.
// The backup must still succeed, with a regular file under the copy's name, and the other file
// must keep both its text and its permissions.
void UiOfficeTest::backup_never_writes_through_a_planted_link()
{
    SKIP_ON_SERVER("the menu's backup copies the database file");
    QFETCH(QString, planted);
    TestHome home;
    auto& db = home.db();
    db.add_record("vehicles", {{"license_plate", "А123ВВ777"}, {"brand", "КАМАЗ"}, {"model", "5490"}});
    // The source can be read by the group and the other file only by its owner. Permissions copied
    // through the link would therefore show on the other file as an added group bit.
    QFile::setPermissions(db.db_path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath("чужой.txt");
    {
        QFile f(victim);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("чужой файл");
    }
    QVERIFY(QFile::setPermissions(victim, QFile::ReadOwner | QFile::WriteOwner));
    const QString backups = home.user_folder() + "/backups";
    QVERIFY(QFile::link(victim, backups + "/" + planted));
    MainWindow window;
    clock_seam::set_fixed_now(QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9)));

    MessageRecorder messages;
    window.create_backup();
    const QString copy = backups + "/korvella_backup_20250301_140509.db";
    QCOMPARE(messages.lines(), QStringList {"Успех: Резервная копия создана:\n" + copy});
    QCOMPARE(file_bytes(victim), QByteArray("чужой файл"));
    // On Unix Qt reports the rights of the current user beside those of the owner, so the two
    // owner flags set above come back as four.
    QCOMPARE(QFile::permissions(victim), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QVERIFY(!QFileInfo(copy).isSymLink());
    QCOMPARE(database_pages(copy), database_pages(db.db_path()));
    QCOMPARE(QFileInfo(copy).permissions(), QFileInfo(db.db_path()).permissions());
}

void UiOfficeTest::backup_beside_a_writer_is_whole_or_refused()
{
    SKIP_ON_SERVER("the menu's backup copies the database file");
    // Another program saves incomes all the time, with a cache so small that its transactions write
    // pages into the file before they commit. Every backup that says "Успех" is a whole database.
    TestHome home;
    auto& db = home.db();
    MainWindow window;
    // Both values are shared between the threads: the test sets stop and the writer reads it,
    // while the writer counts commits for the test to read.
    std::atomic<bool> stop {false};
    std::atomic<int> committed {0};
    std::thread writer([&] {
        sqlite3* other = nullptr;
        sqlite3_open(db.db_path().toUtf8().constData(), &other);
        // The writer waits up to five seconds for a lock, so a backup that holds the file for a
        // moment delays it and does not make its statement fail at once.
        sqlite3_busy_timeout(other, 5000);
        sqlite3_exec(other, "PRAGMA cache_size = 1; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
        const std::string text(400, 'x');
        while (!stop) {
            sqlite3_exec(other, "BEGIN", nullptr, nullptr, nullptr);
            // A failed insert ends the batch early, and the rollback below then closes the
            // transaction so that the next BEGIN can start a new one. A full batch holds 40 rows
            // with 400 characters of text each, about 16 KB, far more than the cache of one page
            // can keep.
            bool ok = true;
            for (int i = 0; i < 40 && ok; ++i) {
                const std::string sql = "INSERT INTO incomes (date, income_type, amount, description) VALUES "
                                        "('2025-03-01', 'Наработка ТС', 1000, '"
                    + text + "')";
                ok = sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
            }
            if (ok && sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
                ++committed;
            else
                sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        sqlite3_close(other);
    });
    MessageRecorder messages;
    int whole = 0;
    QStringList torn;
    const QDateTime start(QDate(2025, 3, 1), QTime(14, 5, 9));
    for (int i = 0; i < 12; ++i) {
        // Moving the clock by a second for each round gives twelve different names, from 14:05:09
        // to 14:05:20, so no copy replaces an earlier one and each is checked by itself.
        clock_seam::set_fixed_now(start.addSecs(i));
        window.create_backup();
        const QString copy = home.user_folder() + "/backups/" + backup::file_name(start.addSecs(i));
        // A backup may be refused while the writer is busy, and such a round is passed over. Only
        // a copy announced as a success has to pass the integrity check.
        if (messages.last().title != "Успех")
            continue;
        Connection c(copy);
        const QString check = c.scalar("PRAGMA integrity_check").toString();
        if (check == "ok")
            ++whole;
        else
            torn << copy + ": " + check;
    }
    // The writer is stopped and joined before the checks below. A failing QVERIFY returns at once,
    // and destroying a thread that is still joinable would end the whole program.
    stop = true;
    writer.join();
    QVERIFY2(torn.isEmpty(), qPrintable(torn.join('\n')));
    // These two checks keep the test from passing for nothing: the writer must have committed
    // something, and at least one backup must have gone through.
    QVERIFY(committed > 0);
    QVERIFY2(whole > 0, qPrintable(messages.lines().join('\n')));
}

namespace {
// The log is a global because Qt takes a message handler as a plain function pointer, which has no
// room for captured variables.
QStringList g_log;
void capture_log(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    // Both values go into one call of arg, so a percent sign followed by a digit in the message is
    // not taken for another placeholder.
    g_log << QString("%1: %2").arg(context.category, message);
}
} // namespace

void UiOfficeTest::backup_on_a_full_disk_says_so()
{
    SKIP_ON_SERVER("the menu's backup copies the database file");
    // The backups folder on a disk too small for the copy: the box gives the reason in Russian with the
    // copy's name; SQLite's own text goes to the log.
    TestHome home;
    auto& db = home.db();
    // The letter used takes two bytes in UTF-8, so 300 rows of 400 letters come to about 240,000
    // bytes of text. That is several times the 64 KB disk mounted below, so the copy cannot fit.
    db.with_connection([](Connection& c) {
        for (int i = 0; i < 300; ++i)
            c.exec("INSERT INTO incomes (date, income_type, amount, description) VALUES ('2025-03-01', 'Наработка ТС', "
                   "1000, ?)",
                   {QString(400, QChar(0x0416))});
        c.commit();
    });
    const QString backups = home.user_folder() + "/backups";
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", backups}) != 0)
        QSKIP("a small disk cannot be mounted here (mount needs root)");
    // The guard is declared after the home and therefore runs before the home is removed, also
    // when a check fails. The -l option detaches the disk even if something still has it open.
    const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {"-l", backups}); });
    MainWindow window;
    clock_seam::set_fixed_now(QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9)));

    MessageRecorder messages;
    g_log.clear();
    // The handler is in place for this one call only, with no check in between that could return
    // and leave it installed for the tests that follow.
    const QtMessageHandler previous = qInstallMessageHandler(capture_log);
    window.create_backup();
    qInstallMessageHandler(previous);
    QCOMPARE(messages.lines(),
             QStringList {"Ошибка: Не удалось создать бэкап: не удалось записать " + backups
                          + "/korvella_backup_20250301_140509.db: Нет места на диске"});
    QVERIFY2(!g_log.filter("korvella.store: database or disk is full").isEmpty(), qPrintable(g_log.join('\n')));
    QCOMPARE(QDir(backups).entryList(QDir::Files | QDir::Hidden), QStringList()); // no partial file left
}

void UiOfficeTest::calculator_missing()
{
    TestHome home;
    MainWindow window;
    QTemporaryDir empty;
    SearchPath path(empty.path());
    MessageRecorder messages;
    window.open_calculator();
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.last().kind, ui::MessageKind::Warning);
    QCOMPARE(messages.last().title, QString("Ошибка"));
    QCOMPARE(messages.last().text,
             "Не удалось запустить калькулятор: в системе не найдена ни одна из программ gnome-calculator, kcalc, "
             "mate-calc, galculator, qalculate-gtk, xcalc"
                 + kCalculatorSteps);
    QCOMPARE(window.status_bar->currentMessage(), QString());
}

void UiOfficeTest::calculator_started()
{
    TestHome home;
    QTemporaryDir bin;
    // The marker lies in the home folder, outside the folder used as PATH, which holds nothing but
    // the two scripts. They are added with xcalc first, so the expected choice of kcalc cannot
    // come from the order in which they were made.
    const QString marker = QDir(home.path()).filePath("calculator_runs.txt");
    // Two calculators installed: the one earlier in the list of desktops' calculators is started.
    add_stand_in(bin.path(), "xcalc", marker);
    add_stand_in(bin.path(), "kcalc", marker);
    SearchPath path(bin.path());
    MainWindow window;
    window.activateWindow();
    // Keyboard shortcuts work only in an active window, so the key is not pressed until the window
    // has become one.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    MessageRecorder messages;

    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(window.status_bar->currentMessage(), QString("✅ Запущен системный калькулятор"));
    // The old message is cleared so that the same text after the second key press must be new. The
    // change of tab checks that the shortcut works away from the first page as well.
    window.status_bar->clearMessage();
    window.tab_widget->setCurrentIndex(5);
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(window.status_bar->currentMessage(), QString("✅ Запущен системный калькулятор"));
    // The scripts are processes of their own and write when they get to it, so the comparison is
    // repeated until both lines are there or the time runs out. Both shortcut runs are in the file
    // before the menu and the button add the third and the fourth.
    QTRY_COMPARE(marker_lines(marker), (QStringList {"kcalc", "kcalc"}));

    menu_entry(window, "service_menu", "🖩 Калькулятор")->trigger();
    quick_button(window, "🖩 Калькулятор")->click();
    QTRY_COMPARE(marker_lines(marker).size(), 4);
    QCOMPARE(messages.count(), 0);
}

// An installed calculator that cannot start (here: its interpreter is missing) gives way to the next one;
// when none starts, the box gives the system's reason for each.
void UiOfficeTest::calculator_that_fails_gives_way()
{
    TestHome home;
    QTemporaryDir bin;
    const QString marker = QDir(home.path()).filePath("calculator_runs.txt");
    QFile broken(QDir(bin.path()).filePath("gnome-calculator"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // The script exists and may be executed, but its interpreter does not. The system reports that
    // as "No such file or directory", the reason expected in the box further down.
    broken.write("#!/nonexistent/interpreter\n");
    broken.close();
    QVERIFY(broken.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    add_stand_in(bin.path(), "xcalc", marker);
    SearchPath path(bin.path());
    MainWindow window;
    MessageRecorder messages;

    window.open_calculator();
    QCOMPARE(window.status_bar->currentMessage(), QString("✅ Запущен системный калькулятор"));
    QTRY_COMPARE(marker_lines(marker), QStringList {"xcalc"});
    QCOMPARE(messages.count(), 0);

    // With the working calculator gone only the broken one is left, so the same call now has to
    // end in a message, with the status bar empty.
    QVERIFY(QFile::remove(QDir(bin.path()).filePath("xcalc")));
    window.status_bar->clearMessage();
    window.open_calculator();
    QCOMPARE(messages.count(), 1);
    const QString first_line = messages.last().text.section('\n', 0, 0);
    QVERIFY2(first_line.startsWith("Не удалось запустить калькулятор: ") && first_line.contains("gnome-calculator")
                 && first_line.contains("No such file or directory"),
             qPrintable(first_line));
    QVERIFY(messages.last().text.endsWith(kCalculatorSteps));
    QCOMPARE(window.status_bar->currentMessage(), QString());
}

void UiOfficeTest::dates_read_in_russian()
{
    // The test runs under an English system locale (see CMakeLists.txt); the program starts with it.
    QLocale::setDefault(QLocale::system());
    // Under a Russian locale the dates would come out right without any help from the program, so
    // the test first makes sure that it starts from another one. The date field below confirms
    // this on a real widget.
    QVERIFY(QLocale().language() != QLocale::Russian);
    QDateEdit before(QDate(2026, 11, 21));
    QVERIFY(before.text() != "21.11.2026");

    use_russian_locale();
    // A widget takes the default locale when it is created, so the check needs a new field made
    // after the switch; the one above is no proof either way.
    QDateEdit edit(QDate(2026, 11, 21));
    QCOMPARE(edit.text(), QString("21.11.2026"));
    edit.setCalendarPopup(true);
    // This is the object name that Qt itself gives to the month button of its calendar. It is not
    // part of the public interface, so the pointer is checked before use.
    auto* month = edit.calendarWidget()->findChild<QToolButton*>("qt_calendar_monthbutton");
    QVERIFY(month);
    // The calendar heading needs the month as a word by itself, "ноябрь", and not the form used
    // inside a date, "ноября".
    QCOMPARE(month->text(), QString("ноябрь"));

    {
        TestHome home;
        MainWindow window;
        clock_seam::set_fixed_now(QDateTime(QDate(2026, 11, 21), QTime(10, 0)));
        auto* end = window.findChild<QDateEdit*>("overview_end_date");
        end->setDate(QDate(2026, 11, 21));
        QCOMPARE(end->text(), QString("21.11.2026"));
    }

    // A money field shows the decimal comma and takes the point typed as well.
    std::unique_ptr<QDoubleSpinBox> money(dialog_form::make_money_spin(0.0, 1000000.0, "money"));
    for (const char* typed : {"1234.5", "1234,5"}) {
        // Selecting everything makes the typed text replace the previous value. Both spellings
        // must give 1234.5, a number that a double holds exactly, so a plain comparison is enough.
        money->selectAll();
        QTest::keyClicks(money.get(), typed);
        QCOMPARE(money->value(), 1234.5);
    }
    money->setValue(234567.5);
    // The field puts the rouble sign in front, fills up to two decimals and does not group the
    // thousands, unlike the formatted amounts below, which group them and put the sign last.
    QCOMPARE(money->text(), QString("₽ 234567,50"));

    // Money and mileage keep their own forms whatever the locale.
    QCOMPARE(format_currency(1234567.891), QString("1 234 567,89 ₽"));
    QCOMPARE(format_currency(-1500.0), QString("-1 500,00 ₽"));
    QCOMPARE(format_currency_short(999.5), QString("999.50 ₽"));
    QCOMPARE(format_mileage(QVariant(1000000)), QString("1 000 000"));
    // The default locale belongs to the whole process, so the system's one is put back for the
    // tests that run after this one.
    QLocale::setDefault(QLocale::system());
}

// The macro supplies main, with the QApplication that widgets need. The include after it brings in
// the code that Qt's moc generates for the test class, which is needed here because the class is
// declared in a source file and not in a header.
QTEST_MAIN(UiOfficeTest)
#include "ui_office_test.moc"
