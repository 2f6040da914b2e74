// The report layout read back from the PDF files it writes: texts, their fonts and positions (MuPDF's
// structured text), page breaks, the bodies of every report type, the fonts embedded (pdffonts), and a
// failed report that leaves the file already at the path alone.
#include "pdf_reports_tests.h"

#include "reports/pdf_canvas.h"
#include "reports/pdf_layout.h"
#include "reports/report_text.h"
#include "store/clock.h"
#include "store/connection.h"
#include "store/database_manager.h"
#include "support/pdf_text_reader.h"
#include "support/test_home.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

using pdf_reports::mm;

namespace {

// Positions are compared to within a tenth of a point.
constexpr double kTolerance = 0.1;
// The folder is joined to KORVELLA_BIN_DIR by literal concatenation, so the build has to define
// that macro as a quoted string.
const QString kFontsDir = QStringLiteral(KORVELLA_BIN_DIR "/modules/pdf_reports/fonts");
// A4 as the writer makes it: 595 x 842 points (210 x 297 mm is 595.28 x 841.89).
const double kA4W = 595;
const double kA4H = 842;

// Builds the data of a report over March 2025 with every switch off and "total" equal to the
// number of rows; the tests name only what differs from that.
Record report(const QString& type, const QList<Record>& rows, std::initializer_list<Record::Entry> options = {})
{
    Record data {
        {"type", type},         {"start", "2025-03-01"}, {"end", "2025-03-31"}, {"group_by_cat", false},
        {"show_totals", false}, {"signature", false},    {"landscape", false},  {"rows", QVariant::fromValue(rows)},
        {"total", rows.size()}};
    // Set after the defaults, so an option takes the place of a default with the same key:
    // {"total", 7} beside one row gives a report that says 7.
    for (const Record::Entry& e : options)
        data.set(e.first, e.second);
    return data;
}

// The amount is a QVariant so that a test can also pass an absent one, QVariant(), which the
// report draws as "0.00 ₽".
Record money_row(const QString& date, const QString& category, const QString& vehicle, const QVariant& amount)
{
    return Record {{"date", date}, {"category", category}, {"vehicle", vehicle}, {"amount", amount}};
}

// Row i carries the category "Фрахт i+1", so a text read back tells the row's place in the list.
// Each amount is 100, so n rows add up to n * 100.
QList<Record> money_rows(int n)
{
    QList<Record> rows;
    for (int i = 0; i < n; ++i)
        rows << money_row("2025-03-14", QString("Фрахт %1").arg(i + 1), "А123ВС77", 100.0);
    return rows;
}

// The texts of a page in reading order without its page number and its period line.
QStringList content(const PdfPage& page)
{
    // Anchored at both ends, so that a body text which merely contains such words is kept.
    static const QRegularExpression page_number("^Стр\\. \\d+ из \\d+$");
    QStringList out;
    for (const QString& text : page.texts()) {
        if (!page_number.match(text).hasMatch() && !text.startsWith("Период: "))
            out << text;
    }
    return out;
}

// The texts of a first page below its three header lines, in reading order.
QStringList body_texts(const PdfPage& page)
{
    // The three lines dropped are the company name, the date and the title. An empty company name
    // draws nothing, so with one the third text dropped would already belong to the body; the same
    // holds for a continuation page, which starts with its column titles.
    return QStringList(content(page).mid(3));
}

// The comparison behind the position and size checks. The tolerance is tight enough to tell the
// 595 point page from an exact A4 of 595.28.
bool near(double a, double b)
{
    return std::fabs(a - b) <= kTolerance;
}

// Rows of a money body on a page: the runs at the "Дата" column below the header row.
int money_rows_on(const PdfPage& page)
{
    // Counts dates that begin with "03-", so it works for March rows of a report within one
    // calendar year. A period over two years draws "2025-03-14" instead, which is not counted.
    int n = 0;
    for (const PdfTextRun& run : page.runs) {
        if (near(run.left, mm(20)) && run.text.startsWith("03-"))
            ++n;
    }
    return n;
}

// Rows of every report body at the longest lengths the program allows: a 1 999 999 km truck beside a
// 9 999 999 km one, 40-character names, 25-character categories and more, the largest amounts, wide letters.
QList<Record> worst_case_rows(const QString& type, int n)
{
    const QString name40 = "Шереметьевский-Жуковский Щукин Шамильевич"; // 41, cut at 40
    // Wide capitals make a text of a given length take about the most room, which is what strains
    // the columns.
    const QString wide = "ЖЩШЮЖЩШЮЖЩШЮЖЩШЮЖЩШЮЖЩШЮЖЩШЮЖЩШЮЖЩШЮЖЩШЮ";
    QList<Record> rows;
    // In the calculator and planner bodies rows 1 and 2 carry the labels "ВЫГОДНЕЕ" and "Время в
    // пути". In the money body two rows of three have a category of exactly 25 letters, the
    // longest drawn whole, and the third has 30 letters and a digit, so it gets cut. The digit i %
    // 5 also makes several categories for the grouped reports: rows 0, 3, 6, 9 and 12 end in 0, 3,
    // 1, 4 and 2.
    for (int i = 0; i < n; ++i) {
        // The dates alternate between two years, to go with a period that spans both and so draws
        // the longer date with its year.
        const QString date = i % 2 ? "2024-12-31" : "2025-03-14";
        if (type == "Транспортные средства")
            rows << Record {{"license_plate", "Ж999ЖЖ799"},
                            {"brand", wide},
                            {"model", wide},
                            {"current_mileage", i % 2 ? 9999999 : 1999999},
                            {"driver_name", name40}};
        else if (type == "Водители")
            rows << Record {{"full_name", name40},
                            {"phone", "+7 (999) 999-99-99"},
                            {"license", "99 ЖЖ 999999 ЖЩШЮЖЩШЮ"},
                            {"license_expiry", "2026-05-01"},
                            {"medical_expiry", "2025-12-31"}};
        else if (type == "Техобслуживание")
            rows << Record {{"date", date},       {"license_plate", "Ж999ЖЖ799"}, {"work_type", wide},
                            {"mileage", 9999999}, {"work_cost", 1000000.0},       {"parts_cost", 1000000.0}};
        else if (type == "Замена масла")
            rows << Record {
                {"date", date}, {"license_plate", "Ж999ЖЖ799"}, {"mileage", 9999999}, {"next_change_km", 200000}};
        else if (type == "Плотность заказов")
            rows << Record {{"Показатель", wide}, {"Значение", wide}, {"Норма", wide}};
        else if (type == "Калькулятор рейса" || type == "Тактический планировщик")
            rows << Record {{"Параметр", i == 1 ? "ВЫГОДНЕЕ" : i == 2 ? "Время в пути" : wide}, {"Значение", wide}};
        else
            rows << money_row(date, i % 3 ? wide.left(25) : wide.left(30) + QString::number(i % 5), "Ж999ЖЖ799",
                              10000000.0);
    }
    return rows;
}

// Texts of a page that overprint each other: two character boxes that share more than a sliver of area.
QStringList overprints(const PdfPage& page)
{
    QStringList found;
    const QList<PdfCharBox>& boxes = page.boxes;
    // Neighbouring letters may touch or overlap by a hair, so a pair counts only if it shares more
    // than half a point in both directions.
    constexpr double kSliver = 0.5;
    for (int i = 0; i < boxes.size(); ++i) {
        const PdfCharBox& a = boxes[i];
        // A pictogram without a glyph in the report fonts is drawn however the writer draws it.
        if (a.c == ' ' || a.c == 0xFFFD)
            continue;
        // Starting behind i takes each pair once and never compares a box with itself.
        for (int j = i + 1; j < boxes.size(); ++j) {
            const PdfCharBox& b = boxes[j];
            if (b.c == ' ' || b.c == 0xFFFD)
                continue;
            // The shared width; it is negative when the boxes stand apart. Boxes from 10 to 16 and
            // from 15 to 21 share 1 point and can be reported, from 10 to 16 and from 15.8 to 21
            // only 0.2 and cannot.
            const double across = std::min(a.right, b.right) - std::max(a.left, b.left);
            // Heights grow upwards, so the shared part runs from the higher bottom to the lower
            // top.
            const double down = std::min(a.top, b.top) - std::max(a.bottom, b.bottom);
            if (across > kSliver && down > kSliver)
                found << QString("'%1' and '%2' at %3, %4")
                             .arg(QString::fromUcs4(&a.c, 1), QString::fromUcs4(&b.c, 1))
                             .arg(a.left)
                             .arg(a.bottom);
        }
    }
    return found;
}

// Lists the fonts of a file with the external pdffonts tool, which has to be on the PATH. If it
// cannot be started the result is empty, and the callers' font checks fail on that.
QString pdffonts(const QString& path)
{
    QProcess p;
    p.start("pdffonts", {path});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Opens its own Connection to the same database file and so goes past the DatabaseManager, for
// changes the manager is not asked to make, such as dropping a table.
void run_sql(DatabaseManager& db, const QString& sql)
{
    Connection c(db.db_path());
    c.exec(sql, {});
}

// A macro and not a function because QVERIFY2 returns from the function it stands in: here a
// failure ends the test itself and is reported at the caller's line. The null check comes first,
// as page.find gives null for a text that is not on the page. The run argument is evaluated
// several times, so it must have no side effects.
#define VERIFY_AT(run, x, y)                                                                                           \
    do {                                                                                                               \
        QVERIFY2((run) != nullptr, "text not drawn");                                                                  \
        QVERIFY2(near((run)->left, (x)) && near((run)->baseline, (y)),                                                 \
                 qPrintable(QString("%1 at %2, %3; expected %4, %5")                                                   \
                                .arg((run)->text)                                                                      \
                                .arg((run)->left)                                                                      \
                                .arg((run)->baseline)                                                                  \
                                .arg(x)                                                                                \
                                .arg(y)));                                                                             \
    } while (0)

// The counterpart for right-aligned texts: their right end is fixed, while the left one moves with
// the width of the text.
#define VERIFY_RIGHT_AT(run, x, y)                                                                                     \
    do {                                                                                                               \
        QVERIFY2((run) != nullptr, "text not drawn");                                                                  \
        QVERIFY2(near((run)->right, (x)) && near((run)->baseline, (y)),                                                \
                 qPrintable(QString("%1 ends at %2, %3; expected %4, %5")                                              \
                                .arg((run)->text)                                                                      \
                                .arg((run)->right)                                                                     \
                                .arg((run)->baseline)                                                                  \
                                .arg(x)                                                                                \
                                .arg(y)));                                                                             \
    } while (0)

} // namespace

// Each test describes a report as a Record, draws it to a real file through generate_pdf and
// checks what is read back from it. The database, the clock and the fonts are set anew before each
// test; the output folder is shared by the whole run.
class PdfLayoutTest : public QObject
{
    Q_OBJECT

private:
    // Holds the database the reports read the company from. It lives for one test, so a saved
    // company name or a dropped table does not reach the next one.
    std::unique_ptr<TestHome> home;
    // One folder for all tests, which is why draw_to_file puts the test's name into the file name.
    QTemporaryDir out;
    // Writes the report and returns its path, for tests that need the file itself. A second call
    // with the same name in one test writes to the same path, so whatever is wanted from the first
    // file must be read before.
    QString draw_to_file(const Record& data, const QString& name = "report.pdf")
    {
        // The tag is null outside data-driven tests, which gives an empty string. Blanks become
        // underscores: "Водители portrait" ends up in
        // "no_text_overprints-Водители_portrait-report.pdf".
        const QString tag = QString(QTest::currentDataTag()).replace(' ', '_');
        const QString path
            = out.filePath(QString(QTest::currentTestFunction()) + (tag.isEmpty() ? "" : "-" + tag) + "-" + name);
        pdf_reports::generate_pdf(data, path, home->db());
        return path;
    }
    // Draws and reads back at once. The result is held in memory, so a later draw may overwrite
    // the file.
    PdfText draw(const Record& data)
    {
        const PdfText text = read_pdf_text(draw_to_file(data));
        // A read error is printed but does not stop the test here; it goes back to the caller in
        // text.error.
        if (!text.error.isEmpty())
            qWarning("%s", qPrintable(text.error));
        if (qEnvironmentVariableIsSet("PDF_TEST_KEEP")) {
            for (const PdfPage& page : text.pages)
                qInfo("%s", qPrintable(page.texts().join(" | ")));
        }
        return text;
    }

private slots:
    void initTestCase()
    {
        // PDF_TEST_KEEP=1 keeps the drawn files for a look (their folder is printed).
        if (qEnvironmentVariableIsSet("PDF_TEST_KEEP")) {
            // Without this QTemporaryDir deletes the folder and the reports in it when the test
            // object is destroyed.
            out.setAutoRemove(false);
            qInfo("reports in %s", qPrintable(out.path()));
        }
    }
    // Qt Test calls this before each test function and, in data-driven tests, before each data
    // row.
    void init()
    {
        home = std::make_unique<TestHome>();
        // The fixed time makes the printed dates predictable: "Дата: 14.03.2025" in the page
        // header and "14.03.2025 09:30" in the planner's body.
        clock_seam::set_fixed_now(QDateTime(QDate(2025, 3, 14), QTime(9, 30)));
        // Set every time because fonts_missing_fall_back points the writer to other folders, and
        // that choice would otherwise last into the tests after it.
        pdf_reports::setup_fonts_in(kFontsDir);
    }
    // Drops the old home before init makes the next one. The assignment in init alone would build
    // the new home first and destroy the old one after it, so that two would exist for a moment.
    void cleanup() { home.reset(); }

    void header_without_company_information();
    void header_with_company_short_name();
    void money_rows_and_totals();
    void text_rules_data();
    void text_rules();
    void hundred_rows_on_three_pages();
    void totals_and_signature_only_when_asked();
    void closing_lines_never_below_the_margin();
    void group_by_category_keeps_order_and_totals();
    void vehicle_and_driver_lists();
    void maintenance_and_oil_change_lists();
    void bodies_no_screen_produces();
    void landscape_pages();
    void fonts_embedded_and_subset();
    void fonts_missing_fall_back();
    void failed_report_keeps_the_old_file();
    void no_text_overprints_data();
    void no_text_overprints();
    void period_line_years_and_page_numbers();
    void long_company_name_stops_before_the_date();
};

void PdfLayoutTest::header_without_company_information()
{
    // The single row has an empty vehicle, so the body is as short as it gets with a row in it.
    const PdfText pdf = draw(report("Доходы", {money_row("2025-03-14", "Фрахт", "", 1)}, {{"signature", true}}));
    QCOMPARE(pdf.pages.size(), 1);
    const PdfPage& page = pdf.pages[0];
    QVERIFY(near(page.size.width(), kA4W) && near(page.size.height(), kA4H));

    // With no company information saved the header shows the program's own name.
    const PdfTextRun* company = page.find("Корвелла");
    // mm(20) is about 56.7 points, so the baseline is expected near 842 - 56.7 = 785.3.
    VERIFY_AT(company, mm(20), kA4H - mm(20));
    // The pointer can be used without a check of its own: VERIFY_AT has already left the test if
    // it was null.
    QCOMPARE(company->font, QString("DejaVuSans-Bold"));
    QVERIFY(near(company->size, 16));
    const PdfTextRun* type = page.find("Отчёт: Доходы");
    VERIFY_AT(type, mm(20), kA4H - mm(30));
    QCOMPARE(type->font, QString("DejaVuSans-Bold"));
    QVERIFY(near(type->size, 14));
    const PdfTextRun* date = page.find("Дата: 14.03.2025");
    VERIFY_RIGHT_AT(date, kA4W - mm(20), kA4H - mm(20));
    QCOMPARE(date->font, QString("DejaVuSans"));
    QVERIFY(near(date->size, 10));

    // The body's header row starts 45 mm below the top; the signature has no name under its line.
    VERIFY_AT(page.find("Дата"), mm(20), kA4H - mm(45));
    const PdfTextRun* stamp = page.find("М.П.");
    // Added up from the top: the column titles at 45 mm, the row 5 mm lower, 5 mm more after it
    // and 15 mm to the signature, which makes 70 mm.
    VERIFY_RIGHT_AT(stamp, kA4W - mm(20), kA4H - mm(45) - mm(5) - mm(5) - mm(15));
    QCOMPARE(content(page).last(), QString("М.П."));
}

void PdfLayoutTest::header_with_company_short_name()
{
    home->db().save_company_info({{"short_name", "ООО «Север-Транс»"}, {"director", "Иванов И. И."}});
    // A type the writer has no body for leaves just the header and the signature, so their
    // distances can be checked without rows in between.
    const Record data = report("Неизвестный отчёт", {}, {{"signature", true}});
    // value(0) gives an empty page when nothing could be read: the checks below then fail with a
    // message instead of an index out of range.
    PdfPage page = draw(data).pages.value(0);
    VERIFY_AT(page.find("ООО «Север-Транс»"), mm(20), kA4H - mm(20));
    QVERIFY(!page.find("Корвелла"));
    // A type without a body: the signature line 15 mm below the body's start, the name 5 mm below the line.
    VERIFY_AT(page.find("Иванов И. И."), mm(20), kA4H - mm(60) - mm(5));
    VERIFY_RIGHT_AT(page.find("М.П."), kA4W - mm(20), kA4H - mm(60));
    // Compares the whole page, so an extra line would fail as well. "М.П." comes before the
    // director because it stands on the signature line and the name 5 mm below it.
    QCOMPARE(
        content(page),
        (QStringList {"ООО «Север-Транс»", "Дата: 14.03.2025", "Отчёт: Неизвестный отчёт", "М.П.", "Иванов И. И."}));

    // An empty short name draws nothing in the first line.
    home->db().save_company_info({{"short_name", ""}});
    page = draw(data).pages.value(0);
    QCOMPARE(page.texts().first(), QString("Дата: 14.03.2025"));
    // A name saved as empty is not replaced by the program's name, unlike a company with nothing
    // saved in the test before.
    QVERIFY(!page.find("Корвелла"));
}

void PdfLayoutTest::money_rows_and_totals()
{
    const QString category30 = "Перевозка сборного груза Казань"; // 31 characters
    // (A cut category at this size reaches into the next column: the row has no vehicle.)
    const QList<Record> rows {money_row("2025-03-14", category30.left(30), "", 1234567.891),
                              money_row("2025-03-02", "Ровно двадцать пять симв.", "", QVariant()),
                              money_row("2025-03-01", "Аренда", "В456ОР99", -50.5)};
    // Guards the test data: this category sits exactly on the limit and has to be drawn whole,
    // while the 30-character one above is cut to 25 and "...".
    QCOMPARE(rows[1].text("category").size(), 25);
    const PdfPage page = draw(report("Доходы", rows, {{"show_totals", true}})).pages.value(0);

    // An empty vehicle draws no text, so the first two rows give three texts and the last one
    // four. The absent amount shows as "0.00 ₽" and adds nothing: 1234567.891 + 0 - 50.5 =
    // 1234517.391.
    QCOMPARE(body_texts(page),
             (QStringList {"Дата", "Категория", "ТС", "Сумма", //
                           "03-14", category30.left(25) + "...", "1,234,567.89 ₽", //
                           "03-02", "Ровно двадцать пять симв.", "0.00 ₽", //
                           "03-01", "Аренда", "В456ОР99", "-50.50 ₽", //
                           "ИТОГО:", "1,234,517.39 ₽"}));
    const double header = kA4H - mm(45);
    // The columns stand where their header stands; the amounts end at W - 30 mm.
    VERIFY_AT(page.find("Дата"), mm(20), header);
    // The third row, 5 mm a row below the titles. Comparing with the left edge of the title ties
    // the column to its heading and not to a number written here.
    VERIFY_AT(page.find("Аренда"), page.find("Категория")->left, header - mm(15));
    VERIFY_AT(page.find("В456ОР99"), page.find("ТС")->left, header - mm(15));
    VERIFY_RIGHT_AT(page.find("Сумма"), kA4W - mm(30), header);
    QCOMPARE(page.find("Сумма")->font, QString("DejaVuSans-Bold"));
    VERIFY_AT(page.find("03-14"), mm(20), header - mm(5));
    VERIFY_RIGHT_AT(page.find("1,234,567.89 ₽"), kA4W - mm(30), header - mm(5));
    QCOMPARE(page.find("1,234,567.89 ₽")->font, QString("DejaVuSans"));
    VERIFY_RIGHT_AT(page.find("-50.50 ₽"), kA4W - mm(30), header - mm(15));
    VERIFY_AT(page.find("ИТОГО:"), page.find("ТС")->left, header - mm(25));
    VERIFY_RIGHT_AT(page.find("1,234,517.39 ₽"), kA4W - mm(30), header - mm(25));
    QVERIFY(near(page.find("ИТОГО:")->size, 12));
    QCOMPARE(page.find("ИТОГО:")->font, QString("DejaVuSans-Bold"));
}

void PdfLayoutTest::text_rules_data()
{
    // "rule" selects the function under test in text_rules, "value" is what goes in and "expected"
    // is the exact text that must come out.
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("money grouped") << "money" << QVariant(1234567.891) << "1,234,567.89 ₽";
    QTest::newRow("money small") << "money" << QVariant(5) << "5.00 ₽";
    // 1000.005 has no exact double; the nearest one lies slightly below it, so the result rounds
    // down to 1,000.00.
    QTest::newRow("money thousand") << "money" << QVariant(1000.005) << "1,000.00 ₽";
    QTest::newRow("money negative") << "money" << QVariant(-1234.5) << "-1,234.50 ₽";
    // An amount that rounds to zero must also lose its minus sign.
    QTest::newRow("money negative zero") << "money" << QVariant(-0.001) << "0.00 ₽";
    QTest::newRow("money absent") << "money" << QVariant() << "0.00 ₽";
    // A number that arrives as text is read as a number and gets the same two decimals.
    QTest::newRow("money text") << "money" << QVariant("12.5") << "12.50 ₽";
    QTest::newRow("mileage") << "mileage" << QVariant(123456) << "123 456 км";
    // The fraction is dropped, not rounded: 999.9 stays 999 and does not become 1 000.
    QTest::newRow("mileage fraction") << "mileage" << QVariant(999.9) << "999 км";
    QTest::newRow("mileage million") << "mileage" << QVariant(1000000) << "1 000 000 км";
    // Unlike an absent amount, an absent mileage draws nothing, since a 0 would read as a real
    // reading.
    QTest::newRow("mileage absent") << "mileage" << QVariant() << "";
    QTest::newRow("date") << "date" << QVariant("2025-03-14") << "03-14";
    // A date that already lacks its year passes unchanged.
    QTest::newRow("date short") << "date" << QVariant("03-14") << "03-14";
    QTest::newRow("cut longer") << "cut5" << QVariant("Дизельное") << "Дизел...";
    // Exactly five characters fit, so no dots are added; the cut starts with the sixth.
    QTest::newRow("cut exact") << "cut5" << QVariant("Масло") << "Масло";
    // Each truck takes two UTF-16 units, so the six have a QString size of 12. The cut counts
    // whole characters and keeps five; cutting after five units would leave half a character at
    // the end.
    QTest::newRow("cut pictogram whole") << "cut5" << QVariant("🚛🚛🚛🚛🚛🚛") << "🚛🚛🚛🚛🚛...";
}

void PdfLayoutTest::text_rules()
{
    QFETCH(QString, rule);
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    // The last branch takes whatever is not named before it, so a new rule needs its own branch
    // here, or its rows are tested as a cut at 5.
    if (rule == "money")
        QCOMPARE(pdf_reports::money_form(value), expected);
    else if (rule == "mileage")
        QCOMPARE(pdf_reports::mileage_form(value), expected);
    else if (rule == "date")
        QCOMPARE(pdf_reports::day_and_month(value.toString()), expected);
    else
        QCOMPARE(pdf_reports::cut_at(value.toString(), 5), expected);
}

void PdfLayoutTest::hundred_rows_on_three_pages()
{
    const PdfText pdf = draw(report("Расходы", money_rows(100)));
    QCOMPARE(pdf.pages.size(), 3);
    // Rows start at 50 mm from the top and take 5 mm each. Row 46 stands at 45 + 46 * 5 = 275 mm,
    // just above the 20 mm margin at 277; row 47 would stand at 280.
    QCOMPARE(money_rows_on(pdf.pages[0]), 46);
    // Without a page header the column titles move up to 20 mm, so row 51 of this page stands at
    // 20 + 51 * 5 = 275 mm. That is five rows more than on the first page.
    QCOMPARE(money_rows_on(pdf.pages[1]), 51);
    QCOMPARE(money_rows_on(pdf.pages[2]), 3);
    // Rows stay in list order across the pages.
    QCOMPARE(pdf.pages[1].texts().value(5), QString("Фрахт 47"));
    // Texts 0 to 3 are the column titles and 4 is the first row's date, so 5 is its category. The
    // pages before hold 46 + 51 = 97 rows, so this one begins with row 98.
    QCOMPARE(pdf.pages[2].texts().value(5), QString("Фрахт 98"));
    for (int p = 1; p < 3; ++p) {
        const PdfPage& page = pdf.pages[p];
        QCOMPARE(page.texts().mid(0, 4), (QStringList {"Дата", "Категория", "ТС", "Сумма"}));
        VERIFY_AT(page.find("Дата"), mm(20), kA4H - mm(20));
        QCOMPARE(page.find("Дата")->font, QString("DejaVuSans-Bold"));
        VERIFY_AT(page.find("03-14"), mm(20), kA4H - mm(25));
        QCOMPARE(page.find("03-14")->font, QString("DejaVuSans"));
        // A page that continues the rows repeats the column titles but not the company name or the
        // report title.
        QVERIFY(!page.find("Корвелла"));
        QVERIFY(!page.find("Отчёт: Расходы"));
    }
    // The last row of a full page stands at or above the 20 mm margin.
    double lowest = kA4H;
    // Taken from the middle page, the one filled to its end. The page number is left out because
    // it stands inside the margin by design.
    for (const PdfTextRun& run : pdf.pages[1].runs) {
        if (!run.text.startsWith("Стр. "))
            lowest = std::min(lowest, run.baseline);
    }
    QVERIFY(lowest >= mm(20) - kTolerance);
}

void PdfLayoutTest::totals_and_signature_only_when_asked()
{
    home->db().save_company_info({{"short_name", "Север"}, {"director", "Петров П. П."}});
    const QList<Record> rows {money_row("2025-03-14", "Фрахт", "", 10)};
    const PdfPage plain = draw(report("Налоги", rows)).pages.value(0);
    // The amount of the only row is the last text, so nothing is drawn after the body.
    QCOMPARE(content(plain).last(), QString("10.00 ₽"));
    QVERIFY(!plain.find("ИТОГО:") && !plain.find("М.П.") && !plain.find("Петров П. П."));

    const PdfPage both = draw(report("Налоги", rows, {{"show_totals", true}, {"signature", true}})).pages.value(0);
    const double totals = kA4H - mm(60);
    VERIFY_AT(both.find("ИТОГО:"), both.find("ТС")->left, totals);
    VERIFY_RIGHT_AT(both.find("М.П."), kA4W - mm(20), totals - mm(15));
    // The signature line is 15 mm below the totals and the director's name another 5 mm, hence 20.
    VERIFY_AT(both.find("Петров П. П."), mm(20), totals - mm(20));
}

void PdfLayoutTest::closing_lines_never_below_the_margin()
{
    // 40 rows leave room for the totals line and the signature block below them on the first page.
    PdfText pdf = draw(report("Доходы", money_rows(40), {{"show_totals", true}, {"signature", true}}));
    // The 40th row stands at 45 + 200 = 245 mm, the totals at 255 and the signature at 270, still
    // above the margin at 277 mm.
    QCOMPARE(pdf.pages.size(), 1);
    QVERIFY(pdf.pages[0].find("ИТОГО:") && pdf.pages[0].find("М.П."));

    // 43 and 46 rows do not: the totals line and the signature go together to a second page, which
    // carries the page header; the block begins where the body began on the first page.
    for (const int rows : {43, 46}) {
        // After 43 rows the last stands at 260 mm: the totals line would fit at 270, but the
        // signature would land at 285, below the margin. After 46 rows the totals would not fit
        // either. So the two counts cover a block that fits in part and one that does not fit at
        // all.
        pdf = draw(report("Доходы", money_rows(rows), {{"show_totals", true}, {"signature", true}}));
        QCOMPARE(pdf.pages.size(), 2);
        // The rows themselves stay on the first page; none is taken along to go with the totals.
        QCOMPARE(money_rows_on(pdf.pages[0]), rows);
        // insert(1, ',') sets the thousands separator for a sum of four digits: 43 rows give 4300
        // and so "4,300.00 ₽". Row counts below 10 or from 100 on would need another form.
        QCOMPARE(content(pdf.pages[1]),
                 (QStringList {"Корвелла", "Дата: 14.03.2025", "Отчёт: Доходы", "ИТОГО:",
                               QString("%1.00 ₽").arg(QString::number(rows * 100).insert(1, ',')), "М.П."}));
        QVERIFY(pdf.pages[1].find("Период: 01.03.2025 — 31.03.2025"));
        QVERIFY(near(pdf.pages[1].find("ИТОГО:")->baseline, kA4H - mm(45)));
        VERIFY_RIGHT_AT(pdf.pages[1].find("М.П."), kA4W - mm(20), kA4H - mm(60));
        QVERIFY(pdf.pages[1].find("Стр. 2 из 2"));
    }
    // pdf still holds the last report drawn, the one with 46 rows. The limit here is 15 mm and
    // leaves out the page numbers, which stand lower.
    for (const PdfPage& page : pdf.pages) {
        for (const PdfTextRun& run : page.runs)
            QVERIFY2(run.text.startsWith("Стр. ") || run.baseline >= mm(15) - kTolerance, qPrintable(run.text));
    }
}

void PdfLayoutTest::group_by_category_keeps_order_and_totals()
{
    // The two categories alternate, so grouping has to move rows. The amounts are powers of two,
    // so a sum shows which rows went into it.
    const QList<Record> rows {money_row("2025-03-20", "Фрахт", "", 1), money_row("2025-03-19", "Аренда", "", 2),
                              money_row("2025-03-18", "Фрахт", "", 4), money_row("2025-03-17", "Аренда", "", 8),
                              money_row("2025-03-16", "Прочее", "", 16)};
    // Picks the dates in reading order; as each row has its own date, the list shows the order of
    // the rows.
    const auto dates = [](const PdfPage& page) {
        QStringList out;
        for (const QString& t : page.texts()) {
            if (t.startsWith("03-"))
                out << t;
        }
        return out;
    };
    const PdfPage plain = draw(report("Доходы", rows, {{"show_totals", true}})).pages.value(0);
    QCOMPARE(dates(plain), (QStringList {"03-20", "03-19", "03-18", "03-17", "03-16"}));
    const PdfPage grouped
        = draw(report("Доходы", rows, {{"show_totals", true}, {"group_by_cat", true}})).pages.value(0);
    // Groups come in the order in which their category first appears, not by alphabet, which would
    // put "Аренда" first. Within a group the rows keep their order in the list.
    QCOMPARE(dates(grouped), (QStringList {"03-20", "03-18", "03-19", "03-17", "03-16"}));
    // Each category under its heading, closed by its subtotal; the report's total stays.
    QCOMPARE(body_texts(grouped), (QStringList {"Дата",      "Категория", "ТС",
                                                "Сумма",     "Фрахт",     "03-20",
                                                "Фрахт",     "1.00 ₽",  "03-18",
                                                "Фрахт",     "4.00 ₽",  "Итого по категории:",
                                                "5.00 ₽",  "Аренда",    "03-19",
                                                "Аренда",    "2.00 ₽",  "03-17",
                                                "Аренда",    "8.00 ₽",  "Итого по категории:",
                                                "10.00 ₽", "Прочее",    "03-16",
                                                "Прочее",    "16.00 ₽", "Итого по категории:",
                                                "16.00 ₽", "ИТОГО:",    "31.00 ₽"}));
    // The heading is the first text "Фрахт" on the page, ahead of the same word in the category
    // column of its rows.
    QCOMPARE(grouped.find("Фрахт")->font, QString("DejaVuSans-Bold"));
    // Three headings, five rows and three subtotals take 11 lines of 5 mm, and the 10 mm gap
    // before the total counts as two more.
    QVERIFY(near(grouped.find("ИТОГО:")->baseline, kA4H - mm(45) - mm(5 * 13)));

    // A group that goes on over a page break names itself again on the next page.
    QList<Record> long_group;
    // 60 rows are more than the 46 that fit on a first page, so the single group has to break.
    for (int i = 0; i < 60; ++i)
        long_group << money_row("2025-03-14", "Фрахт", "", 1);
    const PdfText pages = draw(report("Доходы", long_group, {{"group_by_cat", true}}));
    QCOMPARE(pages.pages.size(), 2);
    // Text 4 is the first one after the four repeated column titles.
    QCOMPARE(content(pages.pages[1]).mid(4, 1), QStringList {"Фрахт (продолжение)"});
}

void PdfLayoutTest::vehicle_and_driver_lists()
{
    // A long driver's name reaches back into the mileage column: that row has no mileage.
    const QList<Record> vehicles {Record {{"license_plate", "А123ВС77"},
                                          {"brand", "Mercedes-Benz Actros"},
                                          {"model", "1845"},
                                          {"current_mileage", 123456},
                                          {"driver_name", QVariant()}},
                                  Record {{"license_plate", "В456ОР99"},
                                          {"brand", "КАМАЗ"},
                                          {"model", "54901"},
                                          {"current_mileage", QVariant()},
                                          {"driver_name", "Сидоров Алексей Викторович"}}};
    PdfPage page = draw(report("Транспортные средства", vehicles, {{"show_totals", true}})).pages.value(0);
    // The brand is cut after 15 characters and the driver's name after 20. An absent driver or
    // mileage leaves its column empty, so both rows give fewer texts than there are columns.
    QCOMPARE(body_texts(page),
             (QStringList {"Госномер", "Марка", "Модель", "Пробег", "Водитель", //
                           "А123ВС77", "Mercedes-Benz A...", "1845", "123 456 км", //
                           "В456ОР99", "КАМАЗ", "54901", "Сидоров Алексей Викт...", "Всего ТС: 2"}));
    const double row = kA4H - mm(50);
    VERIFY_AT(page.find("Mercedes-Benz A..."), page.find("Марка")->left, row);
    VERIFY_AT(page.find("1845"), page.find("Модель")->left, row);
    VERIFY_AT(page.find("123 456 км"), page.find("Пробег")->left, row);
    VERIFY_RIGHT_AT(page.find("Сидоров Алексей Викт..."), kA4W - mm(30), row - mm(5));
    QVERIFY(near(page.find("А123ВС77")->size, 9));
    // 15 mm below the first row, which is 10 mm below the second and last one.
    VERIFY_AT(page.find("Всего ТС: 2"), mm(20), row - mm(15));

    const QList<Record> drivers {Record {{"full_name", "Сидоров Алексей Викторович"},
                                         {"phone", "+7 (999) 123-45-67"},
                                         {"license", "77 АВ 123456"},
                                         {"license_expiry", "2026-05-01"},
                                         {"medical_expiry", "2025-12-31"}}};
    // In landscape: on a portrait page the two expiry columns (160 mm and W - 20 mm) run into each other.
    page = draw(report("Водители", drivers, {{"show_totals", true}, {"total", 7}, {"landscape", true}})).pages.value(0);
    // The list has one driver but the line says 7: the count comes from the data's "total" and not
    // from the rows drawn.
    QCOMPARE(body_texts(page),
             (QStringList {"ФИО", "Телефон", "ВУ", "Срок ВУ", "Медсправка", "Сидоров Алексей Викторович",
                           "+7 (999) 123-45-67", "77 АВ 123456", "2026-05-01", "2025-12-31", "Всего водителей: 7"}));
    // In landscape the page is kA4W high, so the first row, 50 mm below the top, is measured from
    // that.
    const double landscape_row = kA4W - mm(50);
    VERIFY_AT(page.find("+7 (999) 123-45-67"), page.find("Телефон")->left, landscape_row);
    VERIFY_AT(page.find("77 АВ 123456"), page.find("ВУ")->left, landscape_row);
    VERIFY_AT(page.find("2026-05-01"), page.find("Срок ВУ")->left, landscape_row);
    // The last column ends 20 mm before the right edge, and in landscape the page is kA4H wide.
    VERIFY_RIGHT_AT(page.find("2025-12-31"), kA4H - mm(20), landscape_row);
}

void PdfLayoutTest::maintenance_and_oil_change_lists()
{
    const QList<Record> maintenance {Record {{"date", "2025-03-14"},
                                             {"license_plate", "А123ВС77"},
                                             {"work_type", "Замена тормозных колодок"},
                                             {"mileage", 150000},
                                             {"work_cost", 2500.0},
                                             {"parts_cost", 7300.5}},
                                     Record {{"date", "2024-12-30"},
                                             {"license_plate", "В456ОР99"},
                                             {"work_type", "ТО-2"},
                                             {"mileage", QVariant()},
                                             {"work_cost", 1000.0},
                                             {"parts_cost", QVariant()}}};
    PdfPage page = draw(report("Техобслуживание", maintenance, {{"show_totals", true}})).pages.value(0);
    // This list draws dates with their year even within one year, and shortens the work with a
    // single "…" where the money list uses three dots. An absent mileage gives no text, an absent
    // cost gives "0.00 ₽". The total takes in both cost columns: 2500 + 7300.5 + 1000 + 0 =
    // 10800.5.
    QCOMPARE(body_texts(page),
             (QStringList {"Дата", "ТС", "Вид работ", "Пробег", "Работы", "Запчасти", //
                           "2025-03-14", "А123ВС77", "Замена тормозных коло…", "150 000 км", "2,500.00 ₽",
                           "7,300.50 ₽", //
                           "2024-12-30", "В456ОР99", "ТО-2", "1,000.00 ₽", "0.00 ₽", "ИТОГО:", "10,800.50 ₽"}));
    const double row = kA4H - mm(50);
    VERIFY_AT(page.find("Замена тормозных коло…"), page.find("Вид работ")->left, row);
    VERIFY_AT(page.find("150 000 км"), page.find("Пробег")->left, row);
    // Amounts are aligned by their right edge, so it is compared with the right edge of the
    // heading.
    VERIFY_RIGHT_AT(page.find("2,500.00 ₽"), page.find("Работы")->right, row);
    VERIFY_RIGHT_AT(page.find("7,300.50 ₽"), kA4W - mm(20), row);
    VERIFY_RIGHT_AT(page.find("10,800.50 ₽"), kA4W - mm(20), row - mm(15));

    const QList<Record> oil {
        Record {{"date", "2025-03-10"}, {"license_plate", "А123ВС77"}, {"mileage", 150000}, {"next_change_km", 38000}}};
    page = draw(report("Замена масла", oil, {{"show_totals", true}})).pages.value(0);
    // The planned mileage is not in the data; it is the mileage at the change plus the interval,
    // 150000 + 38000 = 188000.
    QCOMPARE(body_texts(page),
             (QStringList {"Дата", "ТС", "Пробег", "Интервал", "Плановый пробег", "2025-03-10", "А123ВС77",
                           "150 000 км", "38 000 км", "188 000 км", "Всего замен: 1"}));
    // row still fits here, as the first row of this list also stands 50 mm below the top.
    VERIFY_RIGHT_AT(page.find("188 000 км"), kA4W - mm(20), row);
    // Without totals asked, neither list draws its closing line.
    page = draw(report("Замена масла", oil)).pages.value(0);
    // The planned mileage of the only row comes last, so the count of changes is missing, as it
    // should be.
    QCOMPARE(content(page).last(), QString("188 000 км"));
}

void PdfLayoutTest::bodies_no_screen_produces()
{
    // The first row has neither a value nor a norm, to show that missing fields draw nothing. Its
    // text is too long for the column.
    const QList<Record> density {Record {{"Показатель", "Средняя загрузка автопарка за период"}},
                                 Record {{"Показатель", "Загрузка"}, {"Значение", 87.5}, {"Норма", "≥ 80"}}};
    PdfPage page = draw(report("Плотность заказов", density, {{"show_totals", true}})).pages.value(0);
    // The long text is shortened with no dots at all. Totals were asked for, but this body has no
    // closing line.
    QCOMPARE(
        body_texts(page),
        (QStringList {"Показатель", "Значение", "Норма", "Средняя загрузка автопарка за", "Загрузка", "87.5", "≥ 80"}));
    VERIFY_AT(page.find("87.5"), page.find("Значение")->left, kA4H - mm(55));
    VERIFY_RIGHT_AT(page.find("≥ 80"), kA4W - mm(30), kA4H - mm(55));

    const QList<Record> trip {Record {{"Параметр", "Расстояние"}, {"Значение", "1200 км"}},
                              Record {{"Параметр", "Время в пути"}, {"Значение", "18 ч"}},
                              Record {{"Параметр", "ВЫГОДНЕЕ"}, {"Значение", "Еврофура"}}};
    page = draw(report("Калькулятор рейса", trip)).pages.value(0);
    // Ten U+2500 box-drawing characters on either side of the heading.
    const QString rule = QString(10, QChar(0x2500));
    // The heading before "ВЫГОДНЕЕ" is not in the data: the writer puts it in when it reaches that
    // row.
    QCOMPARE(body_texts(page),
             (QStringList {"Параметр", "Значение", "Расстояние", "1200 км", "Время в пути", "18 ч",
                           rule + " РЕЗУЛЬТАТЫ РАСЧЁТА " + rule, "ВЫГОДНЕЕ", "Еврофура"}));
    const double top = kA4H - mm(45);
    QVERIFY(near(page.find("Параметр")->size, 12));
    VERIFY_AT(page.find("Расстояние"), mm(20), top - mm(7));
    // The first row is 7 mm below the titles, two rows take 5 mm each and the heading gets 3 mm
    // more, so it stands 20 mm below the titles.
    VERIFY_AT(page.find(rule + " РЕЗУЛЬТАТЫ РАСЧЁТА " + rule), mm(20), top - mm(7 + 5 + 5 + 3));
    const PdfTextRun* best = page.find("Еврофура");
    VERIFY_RIGHT_AT(best, kA4W - mm(20), top - mm(7 + 5 + 5 + 3 + 5));
    // Colours are read as 0xRRGGBB. The best choice is orange and bold, while an ordinary value,
    // checked below, is black.
    QCOMPARE(best->color, 0xFF6600u);
    QCOMPARE(best->font, QString("DejaVuSans-Bold"));
    QCOMPARE(page.find("18 ч")->color, 0u);

    const QList<Record> planner {Record {{"Параметр", "Груз"}, {"Значение", "20 т"}},
                                 Record {{"Параметр", "РЕЗУЛЬТАТЫ"}, {"Значение", ""}},
                                 Record {{"Параметр", "ЛУЧШИЙ ТАРИФ"}, {"Значение", "Тент 20 т"}},
                                 Record {{"Параметр", "Маржа"}, {"Значение", 12}}};
    page = draw(report("Тактический планировщик", planner)).pages.value(0);
    // The pictograms have no glyph in the report fonts: whatever the writer draws for them is left unread.
    QStringList texts;
    for (const QString& t : body_texts(page)) {
        // Keeps texts with at least one letter or digit. Without the Unicode option \w matches
        // ASCII only, and the Russian texts would be dropped with the pictograms.
        if (t.contains(QRegularExpression("\\w", QRegularExpression::UseUnicodePropertiesOption)))
            texts << t;
    }
    // A row is drawn as "name: value" in one text. "РЕЗУЛЬТАТЫ" stands as a heading without a
    // colon, and of the best tariff just the value appears, not its label.
    QCOMPARE(texts,
             (QStringList {"ТАКТИЧЕСКИЙ ПЛАНИРОВЩИК РЕЙСОВ", "Дата: 14.03.2025 09:30", "ИСХОДНЫЕ ДАННЫЕ", "Груз: 20 т",
                           "РЕЗУЛЬТАТЫ", "Тент 20 т", "Маржа: 12"}));
    QVERIFY(near(page.find("ТАКТИЧЕСКИЙ ПЛАНИРОВЩИК РЕЙСОВ")->baseline, top));
    QVERIFY(near(page.find("ТАКТИЧЕСКИЙ ПЛАНИРОВЩИК РЕЙСОВ")->size, 14));
    VERIFY_AT(page.find("Дата: 14.03.2025 09:30"), mm(20), top - mm(7));
    VERIFY_AT(page.find("Груз: 20 т"), mm(20), top - mm(7 + 12 + 6));
    VERIFY_AT(page.find("РЕЗУЛЬТАТЫ"), mm(20), top - mm(7 + 12 + 6 + 5 + 3));
    const PdfTextRun* tariff = page.find("Тент 20 т");
    QVERIFY(tariff);
    // The steps are summed one by one, in the order of the lines above, so that a change to one
    // distance can be found in each sum that holds it. Here they make 42 mm below the start of the
    // body.
    QVERIFY(near(tariff->baseline, top - mm(7 + 12 + 6 + 5 + 3 + 6 + 3)));
    QVERIFY(tariff->left > mm(20) + 5); // after the cup and a blank
    // The mask picks red and blue, which must both be zero, so the shift leaves green alone. 0.67
    // * 255 is 170.85, near 0xAB = 171; one step either way is left for rounding.
    QVERIFY2((tariff->color & 0xFF00FF) == 0 && std::abs(int(tariff->color >> 8) - 0xAB) <= 1,
             qPrintable(QString::number(tariff->color, 16))); // green 0.67 of 255
    QVERIFY(near(tariff->size, 14));
    VERIFY_AT(page.find("Маржа: 12"), mm(20), top - mm(7 + 12 + 6 + 5 + 3 + 6 + 3 + 6));
}

void PdfLayoutTest::landscape_pages()
{
    const PdfText pdf = draw(report("Доходы", money_rows(40), {{"landscape", true}}));
    QCOMPARE(pdf.pages.size(), 2);
    for (const PdfPage& page : pdf.pages)
        QVERIFY(near(page.size.width(), kA4H) && near(page.size.height(), kA4W));
    const int first = money_rows_on(pdf.pages[0]);
    // Row 29 would stand at 45 + 29 * 5 = 190 mm, and the margin of a page 595 points high lies at
    // about 189.9 mm. A tiny rounding difference decides it, so both counts are accepted.
    QVERIFY2(first == 28 || first == 29, qPrintable(QString::number(first))); // the 29th lands on the margin
    // Follows from the count above, so no row may be lost or drawn twice whichever way the break
    // falls.
    QCOMPARE(money_rows_on(pdf.pages[1]), 40 - first);
    // Right edge first, then height: both are taken with the page sizes swapped.
    VERIFY_RIGHT_AT(pdf.pages[0].find("Дата: 14.03.2025"), kA4H - mm(20), kA4W - mm(20));
    VERIFY_RIGHT_AT(pdf.pages[0].find("Сумма"), kA4H - mm(30), kA4W - mm(45));
    VERIFY_AT(pdf.pages[1].find("Дата"), mm(20), kA4W - mm(20));
}

void PdfLayoutTest::fonts_embedded_and_subset()
{
    const QString path = draw_to_file(report("Доходы", money_rows(3), {{"show_totals", true}}));
    const QString fonts = pdffonts(path);
    // Six capitals and a plus sign mark a subset font. The blank required after the name keeps the
    // bold face from matching, and MultilineOption lets ^ match at the start of each line of the
    // tool's output.
    const QRegularExpression regular("^[A-Z]{6}\\+DejaVuSans\\s.*\\byes\\s+yes\\s+yes\\b",
                                     QRegularExpression::MultilineOption);
    const QRegularExpression bold("^[A-Z]{6}\\+DejaVuSans-Bold\\s.*\\byes\\s+yes\\s+yes\\b",
                                  QRegularExpression::MultilineOption);
    QVERIFY2(regular.match(fonts).hasMatch(), qPrintable(fonts)); // embedded, subset, with its Unicode map
    QVERIFY2(bold.match(fonts).hasMatch(), qPrintable(fonts));
    // A small report stays small: subset fonts, not whole ones.
    QVERIFY(QFileInfo(path).size() < 60 * 1024);

    // The names were lengthened after the file was written: every entry of the cross-reference table
    // must still point at its object (readers repair a broken table without a word, others refuse it).
    const QByteArray bytes = file_bytes(path);
    // The last occurrence is the one that counts in a PDF, as readers start from the end of the
    // file.
    const int startxref = bytes.lastIndexOf("startxref");
    QVERIFY(startxref > 0);
    // Skips the nine letters of "startxref" and reads the number on the next line, which is the
    // byte offset of the table.
    const qint64 xref = bytes.mid(startxref + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong();
    QVERIFY(bytes.mid(int(xref), 4) == "xref");
    // After "xref" and its line end, five bytes in all, a line such as "0 25" gives the first
    // object number and the number of entries.
    const QList<QByteArray> head = bytes.mid(int(xref) + 5, 32).split('\n').value(0).trimmed().split(' ');
    QCOMPARE(head.size(), 2);
    const int first = head.at(0).toInt();
    const int count = head.at(1).toInt();
    // Makes sure that the loop below has something to check; a table read as empty would pass it
    // without a single comparison.
    QVERIFY(count > 10);
    // The first entry begins right after the line end of that "first count" line.
    int entries = int(xref) + 5 + bytes.mid(int(xref) + 5).indexOf('\n') + 1;
    // Entries have a fixed length of 20 bytes. The offset moves on in the loop header, so it keeps
    // step with n also when an entry is skipped.
    for (int n = first; n < first + count; ++n, entries += 20) {
        // The first 18 bytes, as in "0000000015 00000 n", split into the offset, the generation
        // and the kind.
        const QList<QByteArray> entry = bytes.mid(entries, 18).split(' ');
        QCOMPARE(entry.size(), 3);
        // Entries not marked "n" are free and have no object to point at.
        if (entry.at(2) != "n")
            continue;
        // 16 bytes are enough for a number and " 0 obj", the words each object begins with here.
        const QByteArray at = bytes.mid(int(entry.at(0).toLongLong()), 16);
        QVERIFY2(at.startsWith(QByteArray::number(n) + " 0 obj"),
                 qPrintable(QString("object %1: %2").arg(n).arg(QString::fromLatin1(at))));
    }
}

void PdfLayoutTest::fonts_missing_fall_back()
{
    // Only the regular face: bold texts are drawn with it.
    QTemporaryDir regular_only;
    QVERIFY(QFile::copy(kFontsDir + "/DejaVuSans.ttf", regular_only.filePath("DejaVuSans.ttf")));
    // Takes the place of the folder set by init for the rest of this test.
    pdf_reports::setup_fonts_in(regular_only.path());
    QString path = draw_to_file(report("Доходы", money_rows(1), {{"show_totals", true}}));
    QString fonts = pdffonts(path);
    // The plus sign ends the subset tag and the blank ends the name, so "+DejaVuSans " cannot be
    // matched by the bold face.
    QVERIFY2(fonts.contains("+DejaVuSans ") && !fonts.contains("DejaVuSans-Bold"), qPrintable(fonts));
    PdfPage page = read_pdf_text(path).pages.value(0);
    QVERIFY(page.find("Корвелла"));
    QCOMPARE(page.find("ИТОГО:")->font, QString("DejaVuSans"));

    // No font files at all: the standard faces stand in, and the report is still produced and readable.
    QTemporaryDir empty;
    pdf_reports::setup_fonts_in(empty.path());
    // Writes over the first file, which has already been read.
    path = draw_to_file(report("Доходы", money_rows(1), {{"show_totals", true}}));
    page = read_pdf_text(path).pages.value(0);
    QVERIFY(page.find("Отчёт: Доходы"));
    // (The system may still draw a glyph its Helvetica substitute lacks, such as "₽", from another face.)
    QVERIFY2(!page.find("Отчёт: Доходы")->font.startsWith("DejaVu"), qPrintable(page.find("Отчёт: Доходы")->font));
    // The amount has to stay readable together with its rouble sign, even without the report's own
    // fonts.
    QVERIFY(page.find("100.00 ₽"));
}

void PdfLayoutTest::failed_report_keeps_the_old_file()
{
    // A good report at the path first.
    const QString path = draw_to_file(report("Доходы", money_rows(2)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    // Closed so that the same QFile can be opened again further down and read from the start.
    file.close();
    QVERIFY(good.startsWith("%PDF"));
    // Hidden files are listed too, so a leftover temporary file is found whatever its name. Files
    // of earlier tests do no harm, as the list is only compared with a later one.
    const QStringList files = QDir(out.path()).entryList(QDir::Files | QDir::Hidden);

    // The company information cannot be read once the document has begun: the call fails with the reason,
    // the good file stays as it was and no temporary file is left in the folder.
    run_sql(home->db(), "DROP TABLE company_info");
    try {
        pdf_reports::generate_pdf(report("Расходы", money_rows(5)), path, home->db());
        // Reached if generate_pdf returns normally, which would mean that the failure was
        // swallowed.
        QFAIL("no failure reported");
    } catch (const std::exception& e) {
        // The message has to name the missing table, so that the reason reaches the user and not
        // just the fact of a failure.
        QVERIFY2(QString::fromUtf8(e.what()).contains("company_info"), e.what());
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), good);
    file.close();
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), files);

    // A path below a plain file cannot be created, not even by root: the failure names the path.
    const QString blocked = path + "/report.pdf";
    try {
        pdf_reports::generate_pdf(report("Доходы", money_rows(1)), blocked, home->db());
        QFAIL("no failure reported");
    } catch (const std::exception& e) {
        // company_info is still missing at this point, so it is the path in the message that shows
        // which failure was reported.
        QVERIFY2(QString::fromUtf8(e.what()).contains(blocked), e.what());
    }
}

void PdfLayoutTest::no_text_overprints_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<bool>("grouped");
    // "Инфраструктура" has no branch of its own in worst_case_rows and gets money rows, like
    // "Доходы".
    const QStringList types {"Доходы",
                             "Инфраструктура",
                             "Транспортные средства",
                             "Водители",
                             "Техобслуживание",
                             "Замена масла",
                             "Плотность заказов",
                             "Калькулятор рейса",
                             "Тактический планировщик"};
    for (const QString& type : types) {
        for (const bool landscape : {false, true}) {
            const QString orientation = landscape ? "landscape" : "portrait";
            // Nine types in two orientations give 18 rows; with the two grouped ones below there
            // are 20 reports.
            QTest::newRow(qPrintable(type + " " + orientation)) << type << landscape << false;
        }
    }
    // Grouping is tried with money reports, whose rows have a category, once in each orientation.
    QTest::newRow("Доходы grouped portrait") << "Доходы" << false << true;
    QTest::newRow("Расходы grouped landscape") << "Расходы" << true << true;
}

void PdfLayoutTest::no_text_overprints()
{
    QFETCH(QString, type);
    QFETCH(bool, landscape);
    QFETCH(bool, grouped);
    // Long names for the company and the director put the header and the signature under the same
    // strain as the body.
    home->db().save_company_info({{"short_name", "ООО «Северо-Западная транспортно-экспедиционная компания»"},
                                  {"director", "Шереметьевский-Жуковский Щукин Шамильевич"}});
    // Enough rows to fill the first page and move the closing lines to the next one.
    Record data = report(type, worst_case_rows(type, landscape ? 27 : 45),
                         {{"show_totals", true},
                          {"signature", true},
                          {"landscape", landscape},
                          {"group_by_cat", grouped},
                          {"start", "2024-12-01"},
                          {"end", "2025-03-31"}});
    const PdfText pdf = draw(data);
    // Checked first because a file that could not be read has no characters, and no characters
    // cannot overprint each other.
    QVERIFY(pdf.error.isEmpty());
    // Confirms that the row counts did what they are for. In a portrait money report row 45 stands
    // at 45 + 225 = 270 mm, and the totals 10 mm lower would pass the margin.
    QVERIFY(pdf.pages.size() >= 2);
    for (int p = 0; p < pdf.pages.size(); ++p) {
        const PdfPage& page = pdf.pages[p];
        const QStringList found = overprints(page);
        // Names at most five pairs, since one misplaced line can produce dozens.
        QVERIFY2(found.isEmpty(), qPrintable(QString("page %1: %2").arg(p + 1).arg(found.mid(0, 5).join("; "))));
        // Nothing runs off the page either.
        for (const PdfCharBox& box : page.boxes)
            QVERIFY2(box.c == 0xFFFD
                         || (box.left >= mm(20) - kTolerance && box.right <= page.size.width() - mm(20) + kTolerance),
                     qPrintable(QString::fromUcs4(&box.c, 1) + QString(" at %1").arg(box.left)));
    }
}

void PdfLayoutTest::period_line_years_and_page_numbers()
{
    // One calendar year: the period under the title, dates without their year, every page numbered.
    PdfText pdf = draw(report("Доходы", money_rows(100)));
    QCOMPARE(pdf.pages.size(), 3);
    const PdfTextRun* period = pdf.pages[0].find("Период: 01.03.2025 — 31.03.2025");
    // 37 mm puts the line between the title at 30 mm and the start of the body at 45 mm.
    VERIFY_AT(period, mm(20), kA4H - mm(37));
    QVERIFY(pdf.pages[0].find("03-14"));
    for (int p = 0; p < 3; ++p)
        VERIFY_RIGHT_AT(pdf.pages[p].find(QString("Стр. %1 из 3").arg(p + 1)), kA4W - mm(20), mm(10));

    // A period over two years shows the year in every date.
    QList<Record> rows {money_row("2025-01-05", "Фрахт", "", 1), money_row("2024-12-28", "Фрахт", "", 2)};
    // The options replace the March dates that report() sets.
    pdf = draw(report("Расходы", rows, {{"start", "2024-12-01"}, {"end", "2025-01-31"}}));
    QVERIFY(pdf.pages[0].find("Период: 01.12.2024 — 31.01.2025"));
    // The same money list writes "03-14" for a period within one year; here the year is needed to
    // tell January from the December before it.
    QVERIFY(pdf.pages[0].find("2025-01-05") && pdf.pages[0].find("2024-12-28"));
    QVERIFY(pdf.pages[0].find("Стр. 1 из 1"));

    // The lists of the fleet have no period.
    pdf = draw(report("Водители", {Record {{"full_name", "Иванов"}}}));
    // report() gives this list a start and an end as well, so it is the type that decides against
    // the line and not a missing date.
    for (const QString& text : pdf.pages[0].texts())
        QVERIFY2(!text.startsWith("Период"), qPrintable(text));
}

void PdfLayoutTest::long_company_name_stops_before_the_date()
{
    const QString name = "ООО «Северо-Западная транспортно-экспедиционная компания»";
    home->db().save_company_info({{"short_name", name}});
    const PdfPage page = draw(report("Доходы", money_rows(1))).pages.value(0);
    const PdfTextRun* date = page.find("Дата: 14.03.2025");
    QVERIFY(date);
    // find needs the whole text, and where the name is cut depends on its width, so the run is
    // searched by its beginning. The pointer leads into page.runs and is valid as long as page is.
    const PdfTextRun* company = nullptr;
    for (const PdfTextRun& run : page.runs) {
        if (run.text.startsWith("ООО «Северо-Западная"))
            company = &run;
    }
    QVERIFY(company);
    // Both the "…" and the smaller length are required, so a name drawn whole would fail.
    QVERIFY2(company->text.endsWith("…") && company->text.size() < name.size(), qPrintable(company->text));
    // More than 5 mm must stay free between the end of the name and the beginning of the date.
    QVERIFY(company->right < date->left - mm(5));
}

// The class is defined in this source file alone, so other code gets the test through this
// function. The object has no parent, so the caller has to delete it.
QObject* make_pdf_layout_test()
{
    return new PdfLayoutTest;
}

#include "pdf_layout_test.moc"
