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
const QString kFontsDir = QStringLiteral(KORVELLA_BIN_DIR "/modules/pdf_reports/fonts");
// A4 as the writer makes it: 595 x 842 points (210 x 297 mm is 595.28 x 841.89).
const double kA4W = 595;
const double kA4H = 842;

Record report(const QString& type, const QList<Record>& rows, std::initializer_list<Record::Entry> options = {})
{
    Record data {
        {"type", type},         {"start", "2025-03-01"}, {"end", "2025-03-31"}, {"group_by_cat", false},
        {"show_totals", false}, {"signature", false},    {"landscape", false},  {"rows", QVariant::fromValue(rows)},
        {"total", rows.size()}};
    for (const Record::Entry& e : options)
        data.set(e.first, e.second);
    return data;
}

Record money_row(const QString& date, const QString& category, const QString& vehicle, const QVariant& amount)
{
    return Record {{"date", date}, {"category", category}, {"vehicle", vehicle}, {"amount", amount}};
}

QList<Record> money_rows(int n)
{
    QList<Record> rows;
    for (int i = 0; i < n; ++i)
        rows << money_row("2025-03-14", QString("Фрахт %1").arg(i + 1), "А123ВС77", 100.0);
    return rows;
}

// The texts of a first page below its three header lines, in reading order.
QStringList body_texts(const PdfPage& page)
{
    return QStringList(page.texts().mid(3));
}

bool near(double a, double b)
{
    return std::fabs(a - b) <= kTolerance;
}

// Rows of a money body on a page: the runs at the "Дата" column below the header row.
int money_rows_on(const PdfPage& page)
{
    int n = 0;
    for (const PdfTextRun& run : page.runs) {
        if (near(run.left, mm(20)) && run.text.startsWith("03-"))
            ++n;
    }
    return n;
}

QString pdffonts(const QString& path)
{
    QProcess p;
    p.start("pdffonts", {path});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

void run_sql(DatabaseManager& db, const QString& sql)
{
    Connection c(db.db_path());
    c.exec(sql, {});
}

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

class PdfLayoutTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHome> home;
    QTemporaryDir out;
    QString draw_to_file(const Record& data, const QString& name = "report.pdf")
    {
        const QString path = out.filePath(QString(QTest::currentTestFunction()) + "-" + name);
        pdf_reports::generate_pdf(data, path, home->db());
        return path;
    }
    PdfText draw(const Record& data)
    {
        const PdfText text = read_pdf_text(draw_to_file(data));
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
            out.setAutoRemove(false);
            qInfo("reports in %s", qPrintable(out.path()));
        }
    }
    void init()
    {
        home = std::make_unique<TestHome>();
        clock_seam::set_fixed_now(QDateTime(QDate(2025, 3, 14), QTime(9, 30)));
        pdf_reports::setup_fonts_in(kFontsDir);
    }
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
};

void PdfLayoutTest::header_without_company_information()
{
    const PdfText pdf = draw(report("Доходы", {money_row("2025-03-14", "Фрахт", "", 1)}, {{"signature", true}}));
    QCOMPARE(pdf.pages.size(), 1);
    const PdfPage& page = pdf.pages[0];
    QVERIFY(near(page.size.width(), kA4W) && near(page.size.height(), kA4H));

    const PdfTextRun* company = page.find("Корвелла");
    VERIFY_AT(company, mm(20), kA4H - mm(20));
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
    VERIFY_RIGHT_AT(stamp, kA4W - mm(20), kA4H - mm(45) - mm(5) - mm(5) - mm(15));
    QCOMPARE(page.texts().last(), QString("М.П."));
}

void PdfLayoutTest::header_with_company_short_name()
{
    home->db().save_company_info({{"short_name", "ООО «Север-Транс»"}, {"director", "Иванов И. И."}});
    const Record data = report("Неизвестный отчёт", {}, {{"signature", true}});
    PdfPage page = draw(data).pages.value(0);
    VERIFY_AT(page.find("ООО «Север-Транс»"), mm(20), kA4H - mm(20));
    QVERIFY(!page.find("Корвелла"));
    // A type without a body: the signature line 15 mm below the body's start, the name 5 mm below the line.
    VERIFY_AT(page.find("Иванов И. И."), mm(20), kA4H - mm(60) - mm(5));
    VERIFY_RIGHT_AT(page.find("М.П."), kA4W - mm(20), kA4H - mm(60));
    QCOMPARE(
        page.texts(),
        (QStringList {"ООО «Север-Транс»", "Дата: 14.03.2025", "Отчёт: Неизвестный отчёт", "М.П.", "Иванов И. И."}));

    // An empty short name draws nothing in the first line.
    home->db().save_company_info({{"short_name", ""}});
    page = draw(data).pages.value(0);
    QCOMPARE(page.texts().first(), QString("Дата: 14.03.2025"));
    QVERIFY(!page.find("Корвелла"));
}

void PdfLayoutTest::money_rows_and_totals()
{
    const QString category30 = "Перевозка сборного груза Казань"; // 31 characters
    // (A cut category at this size reaches into the next column: the row has no vehicle.)
    const QList<Record> rows {money_row("2025-03-14", category30.left(30), "", 1234567.891),
                              money_row("2025-03-02", "Ровно двадцать пять симв.", "", QVariant()),
                              money_row("2025-03-01", "Аренда", "В456ОР99", -50.5)};
    QCOMPARE(rows[1].text("category").size(), 25);
    const PdfPage page = draw(report("Доходы", rows, {{"show_totals", true}})).pages.value(0);

    QCOMPARE(body_texts(page),
             (QStringList {"Дата", "Категория", "ТС", "Сумма", //
                           "03-14", category30.left(25) + "...", "1,234,567.89 ₽", //
                           "03-02", "Ровно двадцать пять симв.", "0.00 ₽", //
                           "03-01", "Аренда", "В456ОР99", "-50.50 ₽", //
                           "ИТОГО:", "1,234,517.39 ₽"}));
    const double header = kA4H - mm(45);
    VERIFY_AT(page.find("Категория"), mm(50), header);
    VERIFY_AT(page.find("ТС"), mm(100), header);
    VERIFY_RIGHT_AT(page.find("Сумма"), kA4W - mm(30), header);
    QCOMPARE(page.find("Сумма")->font, QString("DejaVuSans-Bold"));
    VERIFY_AT(page.find("03-14"), mm(20), header - mm(5));
    VERIFY_RIGHT_AT(page.find("1,234,567.89 ₽"), kA4W - mm(30), header - mm(5));
    QCOMPARE(page.find("1,234,567.89 ₽")->font, QString("DejaVuSans"));
    VERIFY_RIGHT_AT(page.find("-50.50 ₽"), kA4W - mm(30), header - mm(15));
    VERIFY_AT(page.find("ИТОГО:"), mm(100), header - mm(25));
    VERIFY_RIGHT_AT(page.find("1,234,517.39 ₽"), kA4W - mm(30), header - mm(25));
    QVERIFY(near(page.find("ИТОГО:")->size, 12));
    QCOMPARE(page.find("ИТОГО:")->font, QString("DejaVuSans-Bold"));
}

void PdfLayoutTest::text_rules_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("money grouped") << "money" << QVariant(1234567.891) << "1,234,567.89 ₽";
    QTest::newRow("money small") << "money" << QVariant(5) << "5.00 ₽";
    QTest::newRow("money thousand") << "money" << QVariant(1000.005) << "1,000.00 ₽";
    QTest::newRow("money negative") << "money" << QVariant(-1234.5) << "-1,234.50 ₽";
    QTest::newRow("money negative zero") << "money" << QVariant(-0.001) << "0.00 ₽";
    QTest::newRow("money absent") << "money" << QVariant() << "0.00 ₽";
    QTest::newRow("money text") << "money" << QVariant("12.5") << "12.50 ₽";
    QTest::newRow("mileage") << "mileage" << QVariant(123456) << "123 456 км";
    QTest::newRow("mileage fraction") << "mileage" << QVariant(999.9) << "999 км";
    QTest::newRow("mileage million") << "mileage" << QVariant(1000000) << "1 000 000 км";
    QTest::newRow("mileage absent") << "mileage" << QVariant() << "";
    QTest::newRow("date") << "date" << QVariant("2025-03-14") << "03-14";
    QTest::newRow("date short") << "date" << QVariant("03-14") << "03-14";
    QTest::newRow("cut longer") << "cut5" << QVariant("Дизельное") << "Дизел...";
    QTest::newRow("cut exact") << "cut5" << QVariant("Масло") << "Масло";
    QTest::newRow("cut pictogram whole") << "cut5" << QVariant("🚛🚛🚛🚛🚛🚛") << "🚛🚛🚛🚛🚛...";
}

void PdfLayoutTest::text_rules()
{
    QFETCH(QString, rule);
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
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
    QCOMPARE(money_rows_on(pdf.pages[0]), 46);
    QCOMPARE(money_rows_on(pdf.pages[1]), 51);
    QCOMPARE(money_rows_on(pdf.pages[2]), 3);
    // Rows stay in list order across the pages.
    QCOMPARE(pdf.pages[1].texts().value(5), QString("Фрахт 47"));
    QCOMPARE(pdf.pages[2].texts().value(5), QString("Фрахт 98"));
    for (int p = 1; p < 3; ++p) {
        const PdfPage& page = pdf.pages[p];
        QCOMPARE(page.texts().mid(0, 4), (QStringList {"Дата", "Категория", "ТС", "Сумма"}));
        VERIFY_AT(page.find("Дата"), mm(20), kA4H - mm(20));
        QCOMPARE(page.find("Дата")->font, QString("DejaVuSans-Bold"));
        VERIFY_AT(page.find("03-14"), mm(20), kA4H - mm(25));
        QCOMPARE(page.find("03-14")->font, QString("DejaVuSans"));
        QVERIFY(!page.find("Корвелла"));
        QVERIFY(!page.find("Отчёт: Расходы"));
    }
    // The last row of a full page stands at or above the 20 mm margin.
    double lowest = kA4H;
    for (const PdfTextRun& run : pdf.pages[1].runs)
        lowest = std::min(lowest, run.baseline);
    QVERIFY(lowest >= mm(20) - kTolerance);
}

void PdfLayoutTest::totals_and_signature_only_when_asked()
{
    home->db().save_company_info({{"short_name", "Север"}, {"director", "Петров П. П."}});
    const QList<Record> rows {money_row("2025-03-14", "Фрахт", "", 10)};
    const PdfPage plain = draw(report("Налоги", rows)).pages.value(0);
    QCOMPARE(plain.texts().last(), QString("10.00 ₽"));
    QVERIFY(!plain.find("ИТОГО:") && !plain.find("М.П.") && !plain.find("Петров П. П."));

    const PdfPage both = draw(report("Налоги", rows, {{"show_totals", true}, {"signature", true}})).pages.value(0);
    const double totals = kA4H - mm(60);
    VERIFY_AT(both.find("ИТОГО:"), mm(100), totals);
    VERIFY_RIGHT_AT(both.find("М.П."), kA4W - mm(20), totals - mm(15));
    VERIFY_AT(both.find("Петров П. П."), mm(20), totals - mm(20));
}

void PdfLayoutTest::closing_lines_never_below_the_margin()
{
    // 46 rows fill the first page: the totals line opens the second page, the signature follows it there.
    PdfText pdf = draw(report("Доходы", money_rows(46), {{"show_totals", true}, {"signature", true}}));
    QCOMPARE(pdf.pages.size(), 2);
    QCOMPARE(money_rows_on(pdf.pages[0]), 46);
    QCOMPARE(pdf.pages[1].texts(), (QStringList {"ИТОГО:", "4,600.00 ₽", "М.П."}));
    VERIFY_AT(pdf.pages[1].find("ИТОГО:"), mm(100), kA4H - mm(20));
    VERIFY_RIGHT_AT(pdf.pages[1].find("М.П."), kA4W - mm(20), kA4H - mm(35));

    // 43 rows leave room for the totals line but not for the signature block below it.
    pdf = draw(report("Доходы", money_rows(43), {{"show_totals", true}, {"signature", true}}));
    QCOMPARE(pdf.pages.size(), 2);
    QVERIFY(pdf.pages[0].find("ИТОГО:"));
    QCOMPARE(pdf.pages[1].texts(), QStringList {"М.П."});
    VERIFY_RIGHT_AT(pdf.pages[1].find("М.П."), kA4W - mm(20), kA4H - mm(20));
    for (const PdfPage& page : pdf.pages) {
        for (const PdfTextRun& run : page.runs)
            QVERIFY2(run.baseline >= mm(15) - kTolerance, qPrintable(run.text));
    }
}

void PdfLayoutTest::group_by_category_keeps_order_and_totals()
{
    const QList<Record> rows {money_row("2025-03-20", "Фрахт", "", 1), money_row("2025-03-19", "Аренда", "", 2),
                              money_row("2025-03-18", "Фрахт", "", 4), money_row("2025-03-17", "Аренда", "", 8),
                              money_row("2025-03-16", "Прочее", "", 16)};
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
    QCOMPARE(dates(grouped), (QStringList {"03-20", "03-18", "03-19", "03-17", "03-16"}));
    QVERIFY(grouped.find("31.00 ₽"));
    QCOMPARE(grouped.find("ИТОГО:")->baseline, plain.find("ИТОГО:")->baseline);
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
    QCOMPARE(body_texts(page),
             (QStringList {"Госномер", "Марка", "Модель", "Пробег", "Водитель", //
                           "А123ВС77", "Mercedes-Benz A...", "1845", "123 456 км", //
                           "В456ОР99", "КАМАЗ", "54901", "Сидоров Алексей Викт...", "Всего ТС: 2"}));
    const double row = kA4H - mm(50);
    VERIFY_AT(page.find("Mercedes-Benz A..."), mm(60), row);
    VERIFY_AT(page.find("1845"), mm(100), row);
    VERIFY_AT(page.find("123 456 км"), mm(140), row);
    VERIFY_RIGHT_AT(page.find("Сидоров Алексей Викт..."), kA4W - mm(30), row - mm(5));
    QVERIFY(near(page.find("А123ВС77")->size, 9));
    VERIFY_AT(page.find("Всего ТС: 2"), mm(20), row - mm(15));

    const QList<Record> drivers {Record {{"full_name", "Сидоров Алексей Викторович"},
                                         {"phone", "+7 (999) 123-45-67"},
                                         {"license", "77 АВ 123456"},
                                         {"license_expiry", "2026-05-01"},
                                         {"medical_expiry", "2025-12-31"}}};
    // In landscape: on a portrait page the two expiry columns (160 mm and W - 20 mm) run into each other.
    page = draw(report("Водители", drivers, {{"show_totals", true}, {"total", 7}, {"landscape", true}})).pages.value(0);
    QCOMPARE(body_texts(page),
             (QStringList {"ФИО", "Телефон", "ВУ", "Срок ВУ", "Медсправка", "Сидоров Алексей Викторович",
                           "+7 (999) 123-45-67", "77 АВ 123456", "2026-05-01", "2025-12-31", "Всего водителей: 7"}));
    const double landscape_row = kA4W - mm(50);
    VERIFY_AT(page.find("+7 (999) 123-45-67"), mm(90), landscape_row);
    VERIFY_AT(page.find("77 АВ 123456"), mm(130), landscape_row);
    VERIFY_AT(page.find("2026-05-01"), mm(160), landscape_row);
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
    QCOMPARE(body_texts(page),
             (QStringList {"Дата", "ТС", "Вид работ", "Пробег", "Работы", "Запчасти", //
                           "2025-03-14", "А123ВС77", "Замена тормозных к...", "150 000 км", "2,500.00 ₽",
                           "7,300.50 ₽", //
                           "2024-12-30", "В456ОР99", "ТО-2", "1,000.00 ₽", "0.00 ₽", "ИТОГО:", "10,800.50 ₽"}));
    const double row = kA4H - mm(50);
    VERIFY_AT(page.find("Замена тормозных к..."), mm(63), row);
    VERIFY_AT(page.find("150 000 км"), mm(106), row);
    VERIFY_RIGHT_AT(page.find("2,500.00 ₽"), kA4W - mm(48), row);
    VERIFY_RIGHT_AT(page.find("7,300.50 ₽"), kA4W - mm(20), row);
    VERIFY_RIGHT_AT(page.find("10,800.50 ₽"), kA4W - mm(20), row - mm(15));

    const QList<Record> oil {
        Record {{"date", "2025-03-10"}, {"license_plate", "А123ВС77"}, {"mileage", 150000}, {"next_change_km", 38000}}};
    page = draw(report("Замена масла", oil, {{"show_totals", true}})).pages.value(0);
    QCOMPARE(body_texts(page),
             (QStringList {"Дата", "ТС", "Пробег", "Интервал", "Плановый пробег", "2025-03-10", "А123ВС77",
                           "150 000 км", "38 000 км", "188 000 км", "Всего замен: 1"}));
    VERIFY_RIGHT_AT(page.find("188 000 км"), kA4W - mm(20), row);
    // Without totals asked, neither list draws its closing line.
    page = draw(report("Замена масла", oil)).pages.value(0);
    QCOMPARE(page.texts().last(), QString("188 000 км"));
}

void PdfLayoutTest::bodies_no_screen_produces()
{
    const QList<Record> density {Record {{"Показатель", "Средняя загрузка автопарка за период"}},
                                 Record {{"Показатель", "Загрузка"}, {"Значение", 87.5}, {"Норма", "≥ 80"}}};
    PdfPage page = draw(report("Плотность заказов", density, {{"show_totals", true}})).pages.value(0);
    QCOMPARE(
        body_texts(page),
        (QStringList {"Показатель", "Значение", "Норма", "Средняя загрузка автопарка за", "Загрузка", "87.5", "≥ 80"}));
    VERIFY_AT(page.find("87.5"), mm(80), kA4H - mm(55));
    VERIFY_RIGHT_AT(page.find("≥ 80"), kA4W - mm(30), kA4H - mm(55));

    const QList<Record> trip {Record {{"Параметр", "Расстояние"}, {"Значение", "1200 км"}},
                              Record {{"Параметр", "Время в пути"}, {"Значение", "18 ч"}},
                              Record {{"Параметр", "ВЫГОДНЕЕ"}, {"Значение", "Еврофура"}}};
    page = draw(report("Калькулятор рейса", trip)).pages.value(0);
    const QString rule = QString(10, QChar(0x2500));
    QCOMPARE(body_texts(page),
             (QStringList {"Параметр", "Значение", "Расстояние", "1200 км", "Время в пути", "18 ч",
                           rule + " РЕЗУЛЬТАТЫ РАСЧЁТА " + rule, "ВЫГОДНЕЕ", "Еврофура"}));
    const double top = kA4H - mm(45);
    QVERIFY(near(page.find("Параметр")->size, 12));
    VERIFY_AT(page.find("Расстояние"), mm(20), top - mm(7));
    VERIFY_AT(page.find(rule + " РЕЗУЛЬТАТЫ РАСЧЁТА " + rule), mm(20), top - mm(7 + 5 + 5 + 3));
    const PdfTextRun* best = page.find("Еврофура");
    VERIFY_RIGHT_AT(best, kA4W - mm(20), top - mm(7 + 5 + 5 + 3 + 5));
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
        if (t.contains(QRegularExpression("\\w", QRegularExpression::UseUnicodePropertiesOption)))
            texts << t;
    }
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
    QVERIFY(near(tariff->baseline, top - mm(7 + 12 + 6 + 5 + 3 + 6 + 3)));
    QVERIFY(tariff->left > mm(20) + 5); // after the cup and a blank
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
    QVERIFY2(first == 28 || first == 29, qPrintable(QString::number(first))); // the 29th lands on the margin
    QCOMPARE(money_rows_on(pdf.pages[1]), 40 - first);
    VERIFY_RIGHT_AT(pdf.pages[0].find("Дата: 14.03.2025"), kA4H - mm(20), kA4W - mm(20));
    VERIFY_RIGHT_AT(pdf.pages[0].find("Сумма"), kA4H - mm(30), kA4W - mm(45));
    VERIFY_AT(pdf.pages[1].find("Дата"), mm(20), kA4W - mm(20));
}

void PdfLayoutTest::fonts_embedded_and_subset()
{
    const QString path = draw_to_file(report("Доходы", money_rows(3), {{"show_totals", true}}));
    const QString fonts = pdffonts(path);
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
    const int startxref = bytes.lastIndexOf("startxref");
    QVERIFY(startxref > 0);
    const qint64 xref = bytes.mid(startxref + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong();
    QVERIFY(bytes.mid(int(xref), 4) == "xref");
    const QList<QByteArray> head = bytes.mid(int(xref) + 5, 32).split('\n').value(0).trimmed().split(' ');
    QCOMPARE(head.size(), 2);
    const int first = head.at(0).toInt();
    const int count = head.at(1).toInt();
    QVERIFY(count > 10);
    int entries = int(xref) + 5 + bytes.mid(int(xref) + 5).indexOf('\n') + 1;
    for (int n = first; n < first + count; ++n, entries += 20) {
        const QList<QByteArray> entry = bytes.mid(entries, 18).split(' ');
        QCOMPARE(entry.size(), 3);
        if (entry.at(2) != "n")
            continue;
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
    pdf_reports::setup_fonts_in(regular_only.path());
    QString path = draw_to_file(report("Доходы", money_rows(1), {{"show_totals", true}}));
    QString fonts = pdffonts(path);
    QVERIFY2(fonts.contains("+DejaVuSans ") && !fonts.contains("DejaVuSans-Bold"), qPrintable(fonts));
    PdfPage page = read_pdf_text(path).pages.value(0);
    QVERIFY(page.find("Корвелла"));
    QCOMPARE(page.find("ИТОГО:")->font, QString("DejaVuSans"));

    // No font files at all: the standard faces stand in, and the report is still produced and readable.
    QTemporaryDir empty;
    pdf_reports::setup_fonts_in(empty.path());
    path = draw_to_file(report("Доходы", money_rows(1), {{"show_totals", true}}));
    page = read_pdf_text(path).pages.value(0);
    QVERIFY(page.find("Отчёт: Доходы"));
    // (The system may still draw a glyph its Helvetica substitute lacks, such as "₽", from another face.)
    QVERIFY2(!page.find("Отчёт: Доходы")->font.startsWith("DejaVu"), qPrintable(page.find("Отчёт: Доходы")->font));
    QVERIFY(page.find("100.00 ₽"));
}

void PdfLayoutTest::failed_report_keeps_the_old_file()
{
    // A good report at the path first.
    const QString path = draw_to_file(report("Доходы", money_rows(2)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();
    QVERIFY(good.startsWith("%PDF"));
    const QStringList files = QDir(out.path()).entryList(QDir::Files | QDir::Hidden);

    // The company information cannot be read once the document has begun: the call fails with the reason,
    // the good file stays as it was and no temporary file is left in the folder.
    run_sql(home->db(), "DROP TABLE company_info");
    try {
        pdf_reports::generate_pdf(report("Расходы", money_rows(5)), path, home->db());
        QFAIL("no failure reported");
    } catch (const std::exception& e) {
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
        QVERIFY2(QString::fromUtf8(e.what()).contains(blocked), e.what());
    }
}

QObject* make_pdf_layout_test()
{
    return new PdfLayoutTest;
}

#include "pdf_layout_test.moc"
