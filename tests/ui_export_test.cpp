// The Excel workbook export, driven from the "Файл" menu with a prepared file chooser and recorded
// message boxes, and read back by an independent reader (openpyxl, through xlsx_dump.py).
#include "app/features.h"
#include "app/main_window.h"
#include "export/save_location.h"
#include "export/xlsx_workbook.h"
#include "store/clock.h"
#include "store/connection.h"
#include "store/database_manager.h"
#include "store/user_folders.h"
#include "support/test_home.h"
#include "support/ui_driver.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <stdexcept>

#include <unistd.h>

// Rows show in failure messages as their cells joined by " | ".
namespace QTest {
// QtTest frees the returned text with delete[], so it has to come from qstrdup; the temporary
// UTF-8 bytes it copies are gone once the statement ends.
template<> char* toString(const QStringList& cells)
{
    return qstrdup(cells.join(" | ").toUtf8().constData());
}
} // namespace QTest

namespace {

// Rows count from zero here: rows.at(0) is the sheet's first row. On the list sheets rows.at(3) is
// the first record, below the title, a blank row and the headings.
struct Sheet
{
    QString title;
    QList<QStringList> rows;
};

// The workbook as openpyxl reads it; cells are tagged texts (see xlsx_dump.py): "" empty, "#12" a number.
struct Workbook
{
    // Kept in workbook order. Tests that address sheets by index, such as the summary at 0, rely
    // on it.
    QList<Sheet> sheets;
    // Warning texts reported by the reader. Tests compare the list with an empty one, so a file
    // that opens but draws a warning still fails.
    QStringList warnings;

    QStringList titles() const
    {
        QStringList out;
        for (const Sheet& s : sheets)
            out << s.title;
        return out;
    }
    // The reference points into this Workbook. Callers that use it on a temporary, as in
    // read_workbook(path).sheet("Сводка").rows, must copy the rows within the same statement.
    const Sheet& sheet(const QString& title) const
    {
        for (const Sheet& s : sheets) {
            if (s.title == title)
                return s;
        }
        // qFatal ends the process, so the function needs no return value for a missing title.
        qFatal("no sheet %s", qPrintable(title));
    }
};

// Runs the script as a separate process and turns the JSON on its standard output into sheets,
// rows and cells. A script that fails stops the whole test program, because no result could be
// compared in a useful way.
Workbook read_workbook(const QString& path)
{
    QProcess reader;
    // Debian's own interpreter, which has python3-openpyxl (another python3 may come first on PATH).
    reader.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(XLSX_DUMP), path});
    // The order matters: waitForFinished is also false when the interpreter could not be started
    // or the minute ran out, and the exit code has a meaning only after a normal exit.
    if (!reader.waitForFinished(60000) || reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0)
        qFatal("xlsx_dump.py failed on %s: %s", qPrintable(path), reader.readAllStandardError().constData());
    // Output that is not a JSON object gives an empty object here, hence a Workbook without
    // sheets; the test then fails on its comparison of titles or on a lookup by title.
    const QJsonObject root = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    Workbook out;
    for (const QJsonValue& s : root.value("sheets").toArray()) {
        Sheet sheet {s["title"].toString(), {}};
        for (const QJsonValue& row : s["rows"].toArray()) {
            QStringList cells;
            // QJsonValue::toString gives an empty string for anything but a JSON string. That is
            // why numbers have to arrive as tagged texts: a bare 12 would look like an empty cell.
            for (const QJsonValue& cell : row.toArray())
                cells << cell.toString();
            sheet.rows << cells;
        }
        out.sheets << sheet;
    }
    for (const QJsonValue& w : root.value("warnings").toArray())
        out.warnings << w.toString();
    return out;
}

// A row as the reader reports it: trailing empty cells dropped.
QStringList row(QStringList cells)
{
    // Cuts from the end alone, so an empty cell in the middle keeps its column. The income {date,
    // type, "", "#100", "Разовый рейс"} keeps five cells, while one with a vehicle and no
    // description shrinks to four.
    while (!cells.isEmpty() && cells.last().isEmpty())
        cells.removeLast();
    return cells;
}

// Answers the file chooser with a prepared path while it lives, and records the captions asked.
class FileAnswer
{
public:
    // The installed hook holds a pointer to this object, so the object has to stay in place until
    // its destructor removes the hook.
    explicit FileAnswer(QString path)
        : path_(std::move(path))
    {
        ui::testing::set_file_hook([this](const QString& caption, const QString& dir) {
            asked_ << caption + " | " + dir;
            return path_;
        });
    }
    // Clears the hook instead of restoring an earlier one. With two objects alive the later one
    // answers, and once either is destroyed no hook is left; a test that needs a second answer
    // therefore closes the first one's scope or lets the newer one serve to the end.
    ~FileAnswer() { ui::testing::set_file_hook(nullptr); }
    QStringList asked() const { return asked_; }

private:
    // An empty path plays the user cancelling the dialog.
    QString path_;
    // One entry per dialog, "caption | suggested path". An empty list proves that no dialog was
    // opened.
    QStringList asked_;
};

// Finds the entry by its visible text and triggers it as a click would. The export has finished
// when this returns, so callers read messages and files straight away. QFAIL leaves this helper
// and marks the test failed, but the calling test runs on.
void trigger_export(MainWindow& window)
{
    for (QAction* action : window.findChild<QMenu*>("file_menu")->actions()) {
        if (action->text() == "📊 Экспорт в Excel") {
            action->trigger();
            return;
        }
    }
    QFAIL("no menu entry 📊 Экспорт в Excel");
}

// The marker keeps a file that has vanished or cannot be opened apart from an empty one when
// contents are compared before and after an export.
QByteArray bytes_or_unreadable(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

// Works on the database file through a Connection of its own, past the methods of DatabaseManager,
// for changes those do not offer, such as dropping a table.
void run_sql(DatabaseManager& db, const QString& sql, const QVariantList& params = {})
{
    Connection c(db.db_path());
    c.exec(sql, params);
}

// The third row of each list sheet. The outer order must match kListTitles, and kSheetNames
// shifted by one: kHeaders[0] belongs to kListTitles[0] and to kSheetNames[1], since the summary
// sheet comes first.
const QList<QStringList> kHeaders = {
    {"Госномер", "VIN", "Марка", "Модель", "Год", "Категория", "Водитель", "Пробег", "ОСАГО до", "Техосмотр до",
     "Платон до", "Калибровка"},
    {"ФИО", "Телефон", "ВУ", "Категория", "Срок ВУ", "Медсправка", "Дата приема"},
    {"Дата", "Тип дохода", "ТС", "Сумма", "Описание"},
    {"Дата", "Категория", "ТС", "Сумма", "Описание"},
    {"Дата уплаты", "Вид налога", "Сумма", "Описание"},
    {"Дата", "Вид затрат", "Статья расходов", "Сумма", "Описание"},
    {"Дата", "ТС", "Пробег", "Вид работ", "Исполнитель", "Стоимость работ", "Стоимость запчастей", "Примечания"},
};
// The text in the first row of each list sheet, which is longer than the tab name in kSheetNames.
const QStringList kListTitles = {"ТРАНСПОРТНЫЕ СРЕДСТВА",     "ВОДИТЕЛИ",       "ДОХОДЫ", "РАСХОДЫ", "НАЛОГИ",
                                 "РАСХОДЫ НА ИНФРАСТРУКТУРУ", "ТЕХОБСЛУЖИВАНИЕ"};
// Tab names in the expected order, compared as a whole list, so a missing, extra or moved sheet
// fails.
const QStringList kSheetNames
    = {"Сводка", "ТС", "Водители", "Доходы", "Расходы", "Налоги", "Инфраструктура", "Техобслуживание"};

// The summary sheet's rows for the given figures (rows 5 to 10 as numbers, row 11 as text).
QList<QStringList> summary_rows(const QString& stamp, const QStringList& figures, const QString& rentability)
{
    // Figures are matched by position, so callers must pass six of them in this order. Other tests
    // index the same layout from zero: income is row 4, profit row 9, rentability row 10.
    const QStringList names = {"Доходы",         "Расходы (без налогов)", "Налоги",
                               "Инфраструктура", "Дизельное топливо",     "Прибыль (с налогами и инфраструктурой)"};
    QList<QStringList> rows = {{"СВОДКА ПО АВТОПАРКУ"}, {"Дата формирования:", stamp}, {}, {"Показатель", "Значение"}};
    for (int i = 0; i < names.size(); ++i)
        rows << QStringList {names[i], figures[i]};
    // Profit as a share of income, formatted as text with one decimal: 2284.067 of 4334.567 gives
    // "52.7%".
    rows << QStringList {"Рентабельность", rentability};
    return rows;
}

// Called with 3 to skip title, blank row and headings. A sheet with no records gives an empty
// list.
QList<QStringList> rows_from(const QList<QStringList>& rows, int first)
{
    return rows.mid(first);
}

} // namespace

// Tests that go through the menu share one order of steps: a TestHome first, then the window, the
// message recorder and the file answer, and the trigger last. The writer test at the end uses
// XlsxWorkbook directly and needs neither window nor database.
class UiExportTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before each test and each data row. Both settings outlive a single test:
    // one test switches EXCEL_AVAILABLE off, and a finished export leaves its folder remembered,
    // which would change the path the next dialog suggests.
    void init()
    {
        EXCEL_AVAILABLE = true;
        save_location::testing::forget_last_folder();
    }
    void fixture_workbook();
    void empty_database();
    // QtTest pairs a slot with the one of the same name plus "_data" and runs the test once per
    // row of that table, so the two must be renamed together.
    void summary_period_data();
    void summary_period();
    void profit_and_rentability_data();
    void profit_and_rentability();
    void failed_export_keeps_existing_file_data();
    void failed_export_keeps_existing_file();
    void unavailable_writer_and_cancelled_dialog();
    void texts_longer_than_a_cell_are_cut();
    void save_dialog_folder_and_extension();
    void writer_cell_types_and_replacing();
};

// Fills each list with records chosen for one rule apiece (missing fields, deleted rows, dates
// outside the period, more rows than a sheet shows), exports once and compares the whole workbook
// cell by cell.
void UiExportTest::fixture_workbook()
{
    TestHome home;
    DatabaseManager& db = home.db();
    // Today's date drives the summary period, the suggested file name and the stamp. The nine
    // seconds must not show: the sheet says 14:05.
    clock_seam::set_fixed_now(QDateTime(QDate(2025, 3, 31), QTime(14, 5, 9)));

    db.add_driver({{"full_name", "Иванов Иван Иванович"},
                   {"phone", "+7 (900) 123-45-67"},
                   {"driver_license", "77 11 123456"},
                   {"license_category", "C, CE"},
                   {"license_expiry_date", "2027-05-01"},
                   {"medical_certificate_expiry", "2025-12-31"},
                   {"employment_date", "2020-02-15"}});
    db.add_driver({{"full_name", "Петров Петр Петрович"}});
    db.add_driver({{"full_name", "Абрамов Алексей"}});
    // The list comes sorted by name, not in the order of adding: Абрамов is 0, Иванов 1, Петров 2.
    // The ids below depend on that.
    const QList<Record> drivers = db.get_all_drivers();
    const qint64 ivanov = drivers.at(1).integer("id");
    const qint64 petrov = drivers.at(2).integer("id");
    // A deleted driver must be missing from the "Водители" sheet.
    db.delete_driver(petrov);

    const qint64 kamaz = db.add_vehicle({{"license_plate", "А111АА77"},
                                         {"vin", "XTC549000L1234567"},
                                         {"brand", "КАМАЗ"},
                                         {"model", "5490"},
                                         {"year", 2020},
                                         {"category", "N3"},
                                         {"driver_id", ivanov},
                                         {"current_mileage", 150000},
                                         {"osago_date", "2025-06-01"},
                                         {"inspection_date", "2025-09-15"},
                                         {"platon_device_date", "2025-04-20"},
                                         {"tachograph_date", "2026-01-10"}});
    // Leaves out the optional fields, to show how gaps are exported: year, VIN and driver come out
    // empty, the mileage as 0.
    const qint64 maz = db.add_vehicle({{"license_plate", "В222ВВ77"}, {"brand", "МАЗ"}, {"model", "5440"}});
    // Added and deleted at once, so this plate must not turn up on the "ТС" sheet.
    db.delete_vehicle(db.add_vehicle({{"license_plate", "С333СС77"}, {"brand", "ГАЗ"}, {"model", "3309"}}));

    // 150 incomes, one a day back from today; the newest has no vehicle, the next an amount with three decimals.
    db.with_connection([&](Connection& c) {
        // Dates run from 2025-03-31 back to 2024-11-02. That passes both the start of the summary
        // period and the 100 rows the income sheet holds.
        for (int i = 0; i < 150; ++i) {
            FieldMap income {{"date", QDate(2025, 3, 31).addDays(-i).toString(Qt::ISODate)},
                             {"income_type", "Перевозка груза"},
                             {"amount", i == 1 ? 1234.567 : 100.0}};
            if (i == 0)
                income.set("description", "Разовый рейс");
            else
                income.set("vehicle_id", kamaz);
            DatabaseManager::insert_fields(c, "incomes", income);
        }
        // The 150 rows are written on one connection and committed together.
        c.commit();
    });
    db.add_expense({{"date", "2025-03-15"},
                    {"category", "Дизельное топливо"},
                    {"vehicle_id", kamaz},
                    {"amount", 800.5},
                    {"description", "АЗС"}});
    db.add_expense({{"date", "2025-03-01"}, {"category", "Запчасти"}, {"amount", 200}});
    // One day before the period starts on 28 February: this expense is listed on its sheet but
    // left out of the summary, whose expenses are 800.5 + 200 = 1000.5.
    db.add_expense({{"date", "2025-02-27"}, {"category", "Ремонт"}, {"vehicle_id", maz}, {"amount", 999}});
    db.add_tax({{"date", "2025-03-10"}, {"tax_type", "НДС"}, {"amount", 300}, {"description", "I квартал"}});
    // The first argument is a group key that the sheet shows under a Russian name: "salary"
    // becomes "Зарплата сотрудников". The result is dereferenced, so the category must have been
    // created.
    db.add_infrastructure_expense({{"date", "2025-03-05"},
                                   {"category_id", *db.add_infrastructure_category("salary", "Бухгалтер")},
                                   {"amount", 500}});
    db.add_infrastructure_expense({{"date", "2025-03-20"},
                                   {"category_id", *db.add_infrastructure_category("building", "Аренда офиса")},
                                   {"amount", 250},
                                   {"description", "Март"}});
    // Outside the period as well: the row is listed, while the summary counts 500 + 250 = 750.
    db.add_infrastructure_expense({{"date", "2025-01-10"},
                                   {"category_id", *db.add_infrastructure_category("purchase", "Канцтовары")},
                                   {"amount", 75}});
    db.add_maintenance({{"date", "2025-03-12"},
                        {"vehicle_id", kamaz},
                        {"mileage", 148000},
                        {"work_type", "Замена масла"},
                        {"executor", "СТО Северная"},
                        {"work_cost", 1500},
                        {"parts_cost", 2300.5},
                        {"notes", ""}});
    // Costs of zero are stored values and must be exported as the number 0, whereas the mileage
    // left out here must give an empty cell.
    db.add_maintenance({{"date", "2025-03-20"},
                        {"vehicle_id", maz},
                        {"work_type", "Диагностика"},
                        {"executor", ""},
                        {"work_cost", 0},
                        {"parts_cost", 0},
                        {"notes", "Без замечаний"}});

    MainWindow window;
    // Taken once the window exists, so that the later comparison covers the export alone: it must
    // leave the database file unchanged byte for byte.
    const QByteArray db_before = bytes_or_unreadable(db.db_path());
    MessageRecorder messages;
    const QString path = home.path() + "/Отчет за март.xlsx";
    FileAnswer answer(path);
    trigger_export(window);

    // The dialog opens in the user folder's exports with the day's name.
    QCOMPARE(answer.asked(),
             QStringList {"Экспорт в Excel | " + user_subfolder("exports") + "/korvella_2025-03-31.xlsx"});
    // The recorder writes each message as "title: text", so this also proves that a single message
    // was shown.
    QCOMPARE(messages.lines(), QStringList {"Успех: Данные экспортированы в " + path});
    QCOMPARE(messages.last().kind, ui::MessageKind::Information);
    QCOMPARE(bytes_or_unreadable(db.db_path()), db_before);

    const Workbook wb = read_workbook(path);
    QCOMPARE(wb.warnings, QStringList());
    QCOMPARE(wb.titles(), kSheetNames);

    // Period 2025-02-28 .. 2025-03-31: 32 incomes (one of 1234.567), two expenses, one tax, two
    // infrastructure costs; profit 4334.567 - 1000.5 - 300 - 750.
    QCOMPARE(
        wb.sheet("Сводка").rows,
        summary_rows("31.03.2025 14:05", {"#4334.567", "#1000.5", "#300", "#750", "#800.5", "#2284.067"}, "52.7%"));

    // Sheet 0 is the summary, hence the shift by one.
    for (int i = 0; i < kListTitles.size(); ++i) {
        const Sheet& sheet = wb.sheets.at(i + 1);
        QCOMPARE(sheet.rows.mid(0, 3), (QList<QStringList> {{kListTitles[i]}, {}, kHeaders[i]}));
    }

    // Dates carry no "#" because they are stored as text, while year and mileage are numbers. The
    // second row ends at the mileage, as the empty cells after it are dropped.
    QCOMPARE(
        rows_from(wb.sheet("ТС").rows, 3),
        (QList<QStringList> {{"А111АА77", "XTC549000L1234567", "КАМАЗ", "5490", "#2020", "N3", "Иванов Иван Иванович",
                              "#150000", "2025-06-01", "2025-09-15", "2025-04-20", "2026-01-10"},
                             {"В222ВВ77", "", "МАЗ", "5440", "", "", "", "#0"}}));
    // Sorted by name and without the deleted driver. A driver with a name and nothing else shrinks
    // to one cell.
    QCOMPARE(rows_from(wb.sheet("Водители").rows, 3),
             (QList<QStringList> {{"Абрамов Алексей"},
                                  {"Иванов Иван Иванович", "+7 (900) 123-45-67", "77 11 123456", "C, CE", "2027-05-01",
                                   "2025-12-31", "2020-02-15"}}));

    // The newest 100 of the 150 incomes, from 2025-03-31 back to 2024-12-22. The list ignores the
    // summary period but stops at this count.
    QList<QStringList> incomes;
    for (int i = 0; i < 100; ++i)
        incomes << row({QDate(2025, 3, 31).addDays(-i).toString(Qt::ISODate), "Перевозка груза",
                        i == 0 ? "" : "А111АА77", i == 1 ? "#1234.567" : "#100", i == 0 ? "Разовый рейс" : ""});
    QCOMPARE(rows_from(wb.sheet("Доходы").rows, 3), incomes);

    QCOMPARE(rows_from(wb.sheet("Расходы").rows, 3),
             (QList<QStringList> {{"2025-03-15", "Дизельное топливо", "А111АА77", "#800.5", "АЗС"},
                                  {"2025-03-01", "Запчасти", "", "#200"},
                                  {"2025-02-27", "Ремонт", "В222ВВ77", "#999"}}));
    QCOMPARE(rows_from(wb.sheet("Налоги").rows, 3), (QList<QStringList> {{"2025-03-10", "НДС", "#300", "I квартал"}}));
    // Newest first, with the January purchase that the summary leaves out.
    QCOMPARE(rows_from(wb.sheet("Инфраструктура").rows, 3),
             (QList<QStringList> {{"2025-03-20", "Содержание зданий и территории", "Аренда офиса", "#250", "Март"},
                                  {"2025-03-05", "Зарплата сотрудников", "Бухгалтер", "#500"},
                                  {"2025-01-10", "Покупки на содержание ремонт", "Канцтовары", "#75"}}));
    QCOMPARE(rows_from(wb.sheet("Техобслуживание").rows, 3),
             (QList<QStringList> {
                 {"2025-03-20", "В222ВВ77", "", "Диагностика", "", "#0", "#0", "Без замечаний"},
                 {"2025-03-12", "А111АА77", "#148000", "Замена масла", "СТО Северная", "#1500", "#2300.5"}}));
}

// Without records the workbook still has its eight sheets, each list with title and headings. Zero
// income must give "0.0%", not a division by zero, and the stamp pads day, month and hour with
// zeros.
void UiExportTest::empty_database()
{
    TestHome home;
    clock_seam::set_fixed_now(QDateTime(QDate(2025, 1, 5), QTime(9, 7, 0)));
    MainWindow window;
    MessageRecorder messages;
    const QString path = home.path() + "/empty.xlsx";
    FileAnswer answer(path);
    trigger_export(window);
    QCOMPARE(messages.lines(), QStringList {"Успех: Данные экспортированы в " + path});

    const Workbook wb = read_workbook(path);
    QCOMPARE(wb.warnings, QStringList());
    QCOMPARE(wb.titles(), kSheetNames);
    QCOMPARE(wb.sheets.at(0).rows, summary_rows("05.01.2025 09:07", {"#0", "#0", "#0", "#0", "#0", "#0"}, "0.0%"));
    for (int i = 0; i < kListTitles.size(); ++i)
        QCOMPARE(wb.sheets.at(i + 1).rows, (QList<QStringList> {{kListTitles[i]}, {}, kHeaders[i]}));
}

// The period starts on the same day one month earlier, or on that month's last day if it is
// shorter: 31 March goes back to 28 February, or to the 29th in a leap year.
void UiExportTest::summary_period_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("start");
    QTest::newRow("31 March, February of 28 days") << QDate(2025, 3, 31) << QDate(2025, 2, 28);
    QTest::newRow("31 March, leap year") << QDate(2024, 3, 31) << QDate(2024, 2, 29);
    QTest::newRow("across the new year") << QDate(2025, 1, 15) << QDate(2024, 12, 15);
}

void UiExportTest::summary_period()
{
    QFETCH(QDate, today);
    QFETCH(QDate, start);
    TestHome home;
    DatabaseManager& db = home.db();
    // A minute before midnight, so that the last day of the period is tested at its very end.
    clock_seam::set_fixed_now(QDateTime(today, QTime(23, 59, 0)));
    // Only the incomes on the period's two ends count.
    const QList<std::pair<QDate, double>> incomes
        = {{start.addDays(-1), 100000}, {start, 1000}, {today, 10}, {today.addDays(1), 1}};
    // Each amount fills a decimal place of its own, so the sum tells which days were counted: 1010
    // is right, 101010 would include the day before the start, 1011 would include tomorrow.
    for (const auto& [date, amount] : incomes)
        db.add_income({{"date", date.toString(Qt::ISODate)}, {"income_type", "Перевозка груза"}, {"amount", amount}});

    MainWindow window;
    MessageRecorder messages;
    const QString path = home.path() + "/period.xlsx";
    FileAnswer answer(path);
    trigger_export(window);
    QCOMPARE(messages.count(), 1);
    // The rows are copied out while the temporary Workbook still exists.
    const QList<QStringList> summary = read_workbook(path).sheet("Сводка").rows;
    QCOMPARE(summary.at(1).at(1), today.toString("dd.MM.yyyy") + " 23:59");
    QCOMPARE(summary.at(4), (QStringList {"Доходы", "#1010"}));
}

// Profit is compared as a number and rentability as text, since the sheet stores them that way.
void UiExportTest::profit_and_rentability_data()
{
    QTest::addColumn<double>("income");
    QTest::addColumn<double>("expense");
    QTest::addColumn<double>("profit");
    QTest::addColumn<QString>("rentability");
    QTest::newRow("loss") << 1000.0 << 1400.0 << -400.0 << QString("-40.0%");
    // 234.56 of 1000 is 23.456 percent, shown as "23.5%"; the profit cell itself stays unrounded.
    QTest::newRow("rounded to one decimal") << 1000.0 << 765.44 << 234.56 << QString("23.5%");
    // A loss with no income has no meaningful ratio, so the text is "0.0%" although the profit is
    // -50.
    QTest::newRow("costs without income") << 0.0 << 50.0 << -50.0 << QString("0.0%");
}

void UiExportTest::profit_and_rentability()
{
    QFETCH(double, income);
    QFETCH(double, expense);
    QFETCH(double, profit);
    QFETCH(QString, rentability);
    TestHome home;
    DatabaseManager& db = home.db();
    clock_seam::set_fixed_now(QDateTime(QDate(2025, 6, 10), QTime(10, 0, 0)));
    // The zero case adds no record at all, so it tests a period without incomes rather than an
    // income of zero.
    if (income > 0)
        db.add_income({{"date", "2025-06-01"}, {"income_type", "Перевозка груза"}, {"amount", income}});
    db.add_expense({{"date", "2025-06-02"}, {"category", "Ремонт"}, {"amount", expense}});

    MainWindow window;
    MessageRecorder messages;
    const QString path = home.path() + "/profit.xlsx";
    FileAnswer answer(path);
    trigger_export(window);
    const QList<QStringList> summary = read_workbook(path).sheet("Сводка").rows;
    QCOMPARE(summary.at(9).at(0), QString("Прибыль (с налогами и инфраструктурой)"));
    // A number cell, unrounded (1000 - 765.44 is not exactly 234.56 in binary).
    QVERIFY2(summary.at(9).at(1).startsWith('#'), qPrintable(summary.at(9).at(1)));
    // mid(1) drops the "#" tag. QCOMPARE allows doubles a tiny relative difference, which absorbs
    // the binary error of the subtraction.
    QCOMPARE(summary.at(9).at(1).mid(1).toDouble(), profit);
    QCOMPARE(summary.at(10), (QStringList {"Рентабельность", rentability}));
}

void UiExportTest::failed_export_keeps_existing_file_data()
{
    // kind: how the export is made to fail; reason: a part of the text shown after "Ошибка при экспорте: ".
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // The reason in Russian; the writer's own text goes to the log.
    QTest::newRow("the path is a folder") << "folder"
                                          << "не удалось создать файл: по этому пути находится папка";
    QTest::newRow("the path lies under a plain file") << "under file"
                                                      << "не удалось создать файл: папка не существует";
    QTest::newRow("read-only folder") << "read-only"
                                      << "не удалось создать файл: нет прав на запись в эту папку";
    QTest::newRow("a full disk") << "full disk"
                                 << "нет места на диске";
    // Here the store's own English text reaches the user, unlike the writer's errors above, which
    // are shown in Russian.
    QTest::newRow("a store query fails") << "store"
                                         << "no such table: maintenance";
}

// Puts a file of the user's in place, makes the export fail in the way the row names, and checks
// that message, folder, file and database are as expected. The comparisons hold only if the
// snapshots are taken after the set-up and before the trigger.
void UiExportTest::failed_export_keeps_existing_file()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    TestHome home;
    DatabaseManager& db = home.db();
    // Built before the "store" case drops its table, so the window starts on a complete database
    // and the export is what fails.
    MainWindow window;
    const QString folder = home.path() + "/exports";
    QVERIFY(QDir().mkpath(folder));
    // Room for the workbook the user already had, not for a second one.
    if (kind == "full disk" && QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=8k", "tmpfs", folder}) != 0)
        QSKIP("a small disk cannot be mounted here (mount needs root)");
    // Set up after the mount succeeded, so a skipped test unmounts nothing. It also runs when a
    // failed check returns early, and before home is destroyed, because it was declared later.
    // "-l" detaches the disk even if it is still in use.
    const auto unmount = qScopeGuard([&] {
        if (kind == "full disk")
            QProcess::execute("umount", {"-l", folder});
    });
    // Not const: the "under file" case makes this file a parent of the path it exports to.
    QString path = folder + "/Отчет.xlsx";
    const QByteArray previous = "a workbook the user already had";
    if (kind == "folder") {
        // A folder takes the workbook's place. The file inside shows later whether the failed
        // export touched its contents.
        QVERIFY(QDir().mkpath(path));
        QFile inside(path + "/keep.txt");
        QVERIFY(inside.open(QIODevice::WriteOnly) && inside.write(previous) > 0);
    } else {
        QFile existing(path);
        QVERIFY(existing.open(QIODevice::WriteOnly) && existing.write(previous) > 0);
    }
    if (kind == "under file") {
        // The plain file just written now stands where the path needs a folder.
        path += "/Отчет.xlsx";
    } else if (kind == "read-only") {
        // The superuser writes into a read-only folder all the same.
        if (::geteuid() == 0)
            QSKIP("a read-only folder is writable for root");
        // Has to follow the writing of the existing file, which needs write access. The owner can
        // still list and enter the folder.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    } else if (kind == "store") {
        run_sql(db, "DROP TABLE maintenance");
    }
    // Hidden entries are included so that a temporary file left behind by the failed export would
    // show up as a difference.
    const QStringList folder_before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QByteArray db_before = bytes_or_unreadable(db.db_path());

    MessageRecorder messages;
    FileAnswer answer(path);
    // Must come before the trigger. It keeps the expected warning out of the test log and makes
    // the test fail if no matching warning arrives, so each branch also checks what the program
    // logs.
    if (kind == "store")
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Экспорт в Excel .* не удался: no such table"));
    else if (kind == "full disk")
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Экспорт в Excel .* не удался: Zip .*No space left"));
    else
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Экспорт в Excel .* не удался: Error creating output xlsx file"));
    trigger_export(window);
    // Done before the checks, since a failed one returns at once and would leave the folder
    // read-only.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.last().kind, ui::MessageKind::Warning);
    QCOMPARE(messages.last().title, QString("Ошибка"));
    QVERIFY2(messages.last().text.startsWith("Ошибка при экспорте: ") && messages.last().text.contains(reason),
             qPrintable(messages.last().text));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), folder_before);
    if (kind == "folder")
        QCOMPARE(bytes_or_unreadable(path + "/keep.txt"), previous);
    else
        QCOMPARE(bytes_or_unreadable(folder + "/Отчет.xlsx"), previous);
    QCOMPARE(bytes_or_unreadable(db.db_path()), db_before);

    // The program goes on: the next export to a good path succeeds.
    if (kind != "store") {
        // Drops the failure message, so the comparison below sees the second export alone. The
        // "store" case is left out because its table stays dropped and a further export would fail
        // too.
        messages.clear();
        // Takes over the hook from the answer above and points outside the prepared folder, whose
        // disk may still be full.
        FileAnswer good(home.path() + "/good.xlsx");
        trigger_export(window);
        QCOMPARE(messages.lines(), QStringList {"Успех: Данные экспортированы в " + home.path() + "/good.xlsx"});
    }
}

// Two ways in which no workbook is written: a cancelled dialog ends silently, while a missing
// writer is reported before any dialog opens.
void UiExportTest::unavailable_writer_and_cancelled_dialog()
{
    TestHome home;
    MainWindow window;
    MessageRecorder messages;
    {
        // A cancelled file chooser: no message, no file.
        FileAnswer cancel {QString()};
        trigger_export(window);
        QCOMPARE(cancel.asked().size(), 1);
        QCOMPARE(messages.count(), 0);
    }
    // Stays off until init() switches it on again for the next test.
    EXCEL_AVAILABLE = false;
    // Created after the cancelling answer has gone out of scope; otherwise that one's destructor
    // would remove this hook.
    FileAnswer answer(home.path() + "/never.xlsx");
    trigger_export(window);
    QCOMPARE(messages.lines(), QStringList {"Ошибка: Библиотека libxlsxwriter не установлена"});
    QCOMPARE(answer.asked(), QStringList());
    QVERIFY(!QFile::exists(home.path() + "/never.xlsx"));
}

void UiExportTest::texts_longer_than_a_cell_are_cut()
{
    TestHome home;
    DatabaseManager& db = home.db();
    clock_seam::set_fixed_now(QDateTime(QDate(2025, 3, 31), QTime(14, 5, 9)));
    const qint64 truck = db.add_vehicle({{"license_plate", "А123ВС77"}, {"brand", "КАМАЗ"}, {"model", "5490"}});
    // A maintenance note over the cell's limit, one exactly at it, and a description of pictograms over it.
    db.add_maintenance(
        {{"date", "2025-03-01"}, {"vehicle_id", truck}, {"work_type", "ТО-1"}, {"notes", QString(40000, QChar(u'ж'))}});
    // Exactly at the limit: it must arrive whole and must not be counted in the message, which
    // reports two shortened texts.
    db.add_maintenance({{"date", "2025-02-01"},
                        {"vehicle_id", truck},
                        {"work_type", "ТО-2"},
                        {"notes", QString(XlsxWorkbook::kMaxCellChars, QChar(u'ш'))}});
    // The truck lies outside the 16-bit range, so each one takes two QChar units: 40000 characters
    // make a QString of size 80000. This tells a limit in characters from one in units.
    QString pictograms;
    for (int i = 0; i < 40000; ++i)
        pictograms += QString::fromUtf8("🚚");
    db.add_income({{"date", "2025-03-01"}, {"income_type", "Фрахт"}, {"amount", 100}, {"description", pictograms}});
    MainWindow window;
    MessageRecorder messages;
    const QString path = home.path() + "/long.xlsx";
    FileAnswer answer(path);
    trigger_export(window);
    QCOMPARE(messages.lines(),
             QStringList {"Успех: Данные экспортированы в " + path
                          + "\n\nТекстов длиннее 32767 символов, сокращённых до размера ячейки: 2"});
    const Workbook wb = read_workbook(path);
    // Newest first: the March note is in row 3 and the February one in row 4; cell 7 is
    // "Примечания".
    const QString note = wb.sheet("Техобслуживание").rows.at(3).at(7);
    QCOMPARE(note.size(), XlsxWorkbook::kMaxCellChars);
    // The ellipsis counts towards the limit: 32766 letters and "…" make 32767.
    QCOMPARE(note, QString(XlsxWorkbook::kMaxCellChars - 1, QChar(u'ж')) + "…");
    QCOMPARE(wb.sheet("Техобслуживание").rows.at(4).at(7), QString(XlsxWorkbook::kMaxCellChars, QChar(u'ш')));
    const QString description = wb.sheet("Доходы").rows.at(3).at(4);
    // Counted in code points, as the limit is: 32766 trucks and the ellipsis. size() would give
    // 65533 here.
    QCOMPARE(description.toUcs4().size(), XlsxWorkbook::kMaxCellChars);
    // A whole truck before the ellipsis shows that the cut did not split a pair of units.
    QVERIFY(description.endsWith(QString::fromUtf8("🚚…")));
}

// Two exports in a row, each with its answer in a scope of its own, so the first hook is gone
// before the second is installed.
void UiExportTest::save_dialog_folder_and_extension()
{
    TestHome home;
    clock_seam::set_fixed_now(QDateTime(QDate(2025, 3, 31), QTime(14, 5, 9)));
    MainWindow window;
    MessageRecorder messages;
    QTemporaryDir elsewhere;
    // A name typed without an extension gets ".xlsx"; the next dialog opens in the folder chosen last.
    {
        FileAnswer answer(elsewhere.filePath("март"));
        trigger_export(window);
        QCOMPARE(answer.asked(),
                 QStringList {"Экспорт в Excel | " + user_subfolder("exports") + "/korvella_2025-03-31.xlsx"});
    }
    // The message names the path really written, extension included, not the one typed.
    QCOMPARE(messages.lines(), QStringList {"Успех: Данные экспортированы в " + elsewhere.filePath("март.xlsx")});
    QVERIFY(QFile::exists(elsewhere.filePath("март.xlsx")));
    {
        FileAnswer answer(elsewhere.filePath("апрель.xls"));
        trigger_export(window);
        // The folder comes from the last choice, the file name again from the date; "март" is not
        // suggested again.
        QCOMPARE(answer.asked(), QStringList {"Экспорт в Excel | " + elsewhere.filePath("korvella_2025-03-31.xlsx")});
    }
    QVERIFY(QFile::exists(elsewhere.filePath("апрель.xls"))); // an extension of the user's own stays
    // The remembered folder is a temporary one that disappears with this test.
    save_location::testing::forget_last_folder();
}

// Covers the writer alone: how each value type is stored, how sheets are switched, and how save()
// replaces a file or leaves it untouched on failure.
void UiExportTest::writer_cell_types_and_replacing()
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/cells.xlsx";
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") > 0);
    }
    // An unusual set of bits that the replacement must carry over. The check below masks out Qt's
    // "User" bits, which describe the current user's access rather than the stored mode.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));

    XlsxWorkbook wb("Первый");
    // The null value and the empty string both come back as empty cells, and the text after them
    // must keep its column.
    wb.append_row({1, qint64(150000), 2.5, true, false, QVariant(), QString(), "текст"});
    // An empty row still takes up a row, so the next values land in the third one.
    wb.append_row({});
    // Dates become ISO text, with a space between date and time, and tab and line break must
    // survive inside a cell.
    wb.append_row({QDate(2025, 3, 31), QDateTime(QDate(2025, 3, 31), QTime(14, 5, 9)), "a\tb\nc", "<&>\x01"});
    // Renames the current sheet, here the one the constructor made.
    wb.set_title("Лист 1");
    // The new sheet becomes the current one, so the next row goes there.
    wb.add_sheet("Второй");
    wb.append_row({"на втором"});
    // Going back continues below the rows the sheet already has: the next one becomes its fourth.
    wb.select_sheet(0);
    wb.append_row({"снова на первом"});
    // Two sheets have the indexes 0 and 1. The refused call must not disturb the workbook, which
    // is saved right after.
    QVERIFY_EXCEPTION_THROWN(wb.select_sheet(2), std::out_of_range);
    wb.save(path);

    // Markup characters arrive as they were; a control character travels in the format's own escape
    // (_x0001_), which spreadsheet programs decode and openpyxl leaves as it is.
    const Workbook back = read_workbook(path);
    QCOMPARE(back.warnings, QStringList());
    QCOMPARE(back.titles(), (QStringList {"Лист 1", "Второй"}));
    QCOMPARE(back.sheets.at(0).rows,
             (QList<QStringList> {{"#1", "#150000", "#2.5", "?True", "?False", "", "", "текст"},
                                  {},
                                  {"2025-03-31", "2025-03-31 14:05:09", "a\tb\nc", "<&>_x0001_"},
                                  {"снова на первом"}}));
    QCOMPARE(back.sheets.at(1).rows, QList<QStringList> {{"на втором"}});
    // The replaced file keeps its permission bits, and nothing else is left in the folder.
    QCOMPARE(QFile::permissions(path) & QFileDevice::Permissions(0x7077),
             QFileDevice::Permissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {"cells.xlsx"});

    // A file name near the file system's limit still leaves room for the temporary name beside it.
    const QString long_path = dir.path() + "/" + QString(120, QChar(u'ж')) + ".xlsx";
    // A second save of the same object must give a complete file again. The name takes 120 × 2 + 5
    // = 245 bytes in UTF-8, close to the usual limit of 255.
    wb.save(long_path);
    QCOMPARE(read_workbook(long_path).titles(), (QStringList {"Лист 1", "Второй"}));
    QVERIFY(QFile::remove(long_path));

    // A sheet name Excel refuses: the writer's reason, and the file stays as it was.
    const QByteArray written = bytes_or_unreadable(path);
    // The constructor accepts the name; the error comes from save(), hence the try block there.
    XlsxWorkbook bad("Доходы/Расходы");
    try {
        bad.save(path);
        QFAIL("saved a workbook with a sheet name that has a slash");
    } catch (const XlsxError& e) {
        // what() holds the short Russian reason, while library_text() keeps the writer's own
        // English message.
        QCOMPARE(QString::fromUtf8(e.what()), QString("недопустимое имя листа"));
        QVERIFY2(e.library_text().contains("invalid characters"), qPrintable(e.library_text()));
    }
    // The refused save must leave neither a changed workbook nor a temporary file beside it.
    QCOMPARE(bytes_or_unreadable(path), written);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {"cells.xlsx"});
}

QTEST_MAIN(UiExportTest)
#include "ui_export_test.moc"
