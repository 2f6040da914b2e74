// The waybills module: the norm formula, issuing with its prefill rules, refusals and confirmations, the
// numbering per year, closing in one transaction with the vehicle's mileage and the overview following
// it, the journal, the printed page read back, the fuel report against the stored rows and its workbook
// read back with openpyxl, and the module's tables created only where missing.
#include "app/features.h"
#include "app/main_window.h"
#include "bench/office_data.h"
#include "dashboard/overview_models.h"
#include "module_manager/module_manager.h"
#include "modules/waybills/fuel_norm.h"
#include "modules/waybills/fuel_report.h"
#include "modules/waybills/fuel_report_dialog.h"
#include "modules/waybills/journal_dialog.h"
#include "modules/waybills/norms_dialog.h"
#include "modules/waybills/settings_dialog.h"
#include "modules/waybills/waybill_dialog.h"
#include "modules/waybills/waybill_print.h"
#include "modules/waybills/waybill_store.h"
#include "reports/pdf_layout.h"
#include "reports/pdf_preview_dialog.h"
#include "store/clock.h"
#include "store/connection.h"
#include "store/database_manager.h"
#include "support/pdf_text_reader.h"
#include "support/test_home.h"
#include "support/ui_driver.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace waybills;

namespace {

// Winter: January, in the default winter months.
const QDateTime now(QDate(2026, 1, 15), QTime(9, 0));

// Row ids filled in by make_office, zero until then. The data rows that run raw SQL with "WHERE id
// = 1" mean the driver Иванов and the vehicle А100АА77, so these two must stay the first rows
// added to their tables.
struct Office
{
    qint64 truck = 0; // А100АА77, driver Иванов, 130 000 km, oil changed at 100 000 (38 000)
    qint64 second = 0; // В200ВВ77, driver Петров, 50 000 km
    qint64 ivanov = 0;
    qint64 petrov = 0;
    qint64 sidorov = 0; // no vehicle
};

// The id is read back as the highest in the table, which is right as long as nothing else adds
// drivers in between. Both documents run to 2030 by default, far beyond the fixed January 2026
// clock, so a driver made this way causes neither a refusal nor a question until a test changes a
// date.
qint64 add_driver(DatabaseManager& db, const QString& name, const QString& licence,
                  const QString& licence_until = "2030-01-01", const QString& medical_until = "2030-01-01")
{
    db.add_driver({{"full_name", name},
                   {"driver_license", licence},
                   {"license_expiry_date", licence_until},
                   {"medical_certificate_expiry", medical_until}});
    return scalar(db.db_path(), "SELECT MAX(id) FROM drivers").toLongLong();
}

// All four document dates lie in 2030, so a test that moves one of them sees the effect of that
// one alone. Unlike add_driver, the id comes straight from the store call.
qint64 add_truck(DatabaseManager& db, const QString& plate, qint64 driver, int mileage)
{
    return db.add_vehicle({{"license_plate", plate},
                           {"brand", "КАМАЗ"},
                           {"model", "5490"},
                           {"engine_type", "Дизель"},
                           {"osago_date", "2030-01-01"},
                           {"inspection_date", "2030-01-01"},
                           {"tachograph_date", "2030-01-01"},
                           {"platon_device_date", "2030-01-01"},
                           {"current_mileage", mileage},
                           {"driver_id", driver}});
}

// Common starting point of the database tests. The order matters: the clock is fixed before
// anything is stored, the module's tables exist before norms and settings go into them, and the
// drivers come before the vehicles that refer to them.
Office make_office(DatabaseManager& db)
{
    // The fixed time outlives this function, and cleanup() puts the real clock back after the
    // test.
    clock_seam::set_fixed_now(now);
    // A new home has none of the module's tables, as tables_made_once_and_the_menu_entry checks,
    // so save_fuel_norm and save_settings below would have nowhere to write without this call.
    ensure_tables(db);
    Office o;
    o.ivanov = add_driver(db, "Иванов Иван Иванович", "77 00 123456");
    o.petrov = add_driver(db, "Петров Пётр Петрович", "77 00 654321");
    o.sidorov = add_driver(db, "Сидоров Сидор Сидорович", "77 00 111111");
    o.truck = add_truck(db, "А100АА77", o.ivanov, 130000);
    o.second = add_truck(db, "В200ВВ77", o.petrov, 50000);
    // The next oil change falls due at 100 000 + 38 000 = 138 000 km, which leaves the truck 8 000
    // km at its present 130 000. closing_moves_the_main_window relies on this margin to see the
    // state change.
    db.add_oil_change(
        {{"date", "2025-12-01"}, {"vehicle_id", o.truck}, {"mileage", 100000}, {"next_change_km", 38000}});
    // Both vehicles get the same norm, valid from a year before the trips, so a waybill of any
    // January 2026 date can be closed for either. Closing is refused for a vehicle with no norm on
    // the date.
    for (qint64 v : {o.truck, o.second})
        save_fuel_norm(db,
                       {{"vehicle_id", v},
                        {"valid_from", "2025-01-01"},
                        {"base_l_100km", 30.0},
                        {"tkm_l_100", 1.3},
                        {"winter_pct", 10.0},
                        {"city_pct", 20.0}});
    // The three names are set and the other settings keep their defaults, the winter months among
    // them, so January trips carry the 10 % surcharge unless a test changes the months.
    Settings s;
    s.medic_name = "Фельдшер Смирнова А. В.";
    s.mechanic_name = "Механик Кузьмин О. П.";
    s.dispatcher_name = "Диспетчер Орлова Е. Н.";
    save_settings(db, s);
    return o;
}

// Issues straight through the store, so no dialog and no question is involved, but a refusal still
// throws StoreError. The medical check at 07:40 and the technical one at 07:50 come before the
// 08:00 departure. The default odometer suits the first truck; the calls for the second vehicle
// pass its own reading, about 50 000.
qint64 issue(DatabaseManager& db, qint64 vehicle, qint64 driver, const QString& date, int odometer = 130000,
             double fuel = 200.0)
{
    return issue_waybill(db,
                         {{"date", date},
                          {"vehicle_id", vehicle},
                          {"driver_id", driver},
                          {"departure_at", date + " 08:00"},
                          {"odometer_out", odometer},
                          {"fuel_out", fuel},
                          {"route", "Москва — Тверь — Москва"},
                          {"med_pre_at", date + " 07:40"},
                          {"med_pre_by", "Фельдшер Смирнова А. В."},
                          {"tech_at", date + " 07:50"},
                          {"tech_by", "Механик Кузьмин О. П."}});
}

// The fields that close_waybill needs. Mind the order of the arguments: the fuel left in the tank
// comes before the fuel issued on the way, so back(at, 130200, 150.0, 20.0) means 20 litres added
// and 150 left. The medical check after the trip is put at the moment of return.
FieldMap back(const QString& at, int odometer_in, double fuel_in, double issued = 0.0, double tkm = 0.0)
{
    return {{"return_at", at},
            {"odometer_in", odometer_in},
            {"fuel_issued", issued},
            {"fuel_in", fuel_in},
            {"cargo_tkm", tkm},
            {"med_post_at", at},
            {"med_post_by", "Фельдшер Смирнова А. В."}};
}

// The overview keeps an oil change among its dated events, and its "date" field holds a state such
// as "В норме" or "Скоро" in place of a day. The first event of the plate that mentions oil is
// taken; an empty string means there is none.
QString oil_state(MainWindow& w, const QString& plate)
{
    for (const Record& e : w.events_model->events()) {
        if (e.text("vehicle") == plate && e.text("description").contains("масл", Qt::CaseInsensitive))
            return e.text("date");
    }
    return QString();
}

// Joins the text runs of a one-page document with spaces. A read error or any other number of
// pages gives a short "unreadable" text instead, so a search for an expected detail fails and a
// waybill that spills onto a second page is noticed.
QString page_text(const QString& pdf)
{
    const PdfText text = read_pdf_text(pdf);
    if (!text.error.isEmpty() || text.pages.size() != 1)
        return QStringLiteral("unreadable: %1, %2 pages").arg(text.error).arg(text.pages.size());
    QStringList runs;
    for (const PdfTextRun& run : text.pages.first().runs)
        runs << run.text;
    return runs.join(QLatin1Char(' '));
}

// The words of the detail appear on the page in their order (a long text may wrap inside its cell,
// with the cells beside it read in between).
bool has_words(const QString& page, const QString& detail)
{
    // The search position moves past each word found, which keeps the order. For "КАМАЗ 5490" the
    // number has to come somewhere after the name, and text of a neighbouring cell may stand
    // between them.
    int at = 0;
    for (const QString& word : detail.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        at = page.indexOf(word, at);
        if (at < 0)
            return false;
        at += word.size();
    }
    return true;
}

// Has a Python script read the workbook and print it as JSON, so the file is checked by a reader
// other than the code that wrote it. The result is the list of sheets, each with a title and rows.
QJsonArray read_workbook(const QString& path)
{
    QProcess reader;
    reader.start("/usr/bin/python3", {XLSX_DUMP, path});
    // A process that does not start, runs longer than 60 seconds or ends with an error gives an
    // empty array, which the caller's check of the number of sheets then catches.
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object().value("sheets").toArray();
}

} // namespace

// Qt Test runs the private slots in the order they are declared, once per row where a slot has a
// matching _data function. The database tests each build their own TestHome, so ids and waybill
// numbers start from one again. The fixed clock, the file and print hooks and the plugin folder
// belong to the whole process and have to be put back.
class UiWaybillsTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test, so the feature flags and the report fonts are ready before
    // a window is built or a page is drawn. printed_page_holds_every_detail checks that the text
    // really uses these fonts.
    void initTestCase()
    {
        settle_feature_flags();
        pdf_reports::setup_fonts_in(QStringLiteral(KORVELLA_BIN_DIR "/modules/pdf_reports/fonts"));
    }
    // Qt Test calls this after every test and every data row, also after a failed one, so a fixed
    // clock cannot leak into the next.
    void cleanup() { clock_seam::use_real_clock(); }

    // The rows follow litres = 0.01 × (base × km + tonne-km norm × tonne-km) × (1 + surcharges /
    // 100). The values after << must keep the order of the columns, and the last one is the
    // expected result. Distance alone gives 0.01 × 30 × 200 = 60.
    void norm_formula_data()
    {
        QTest::addColumn<double>("base");
        QTest::addColumn<double>("tkm_norm");
        QTest::addColumn<double>("winter_pct");
        QTest::addColumn<double>("city_pct");
        QTest::addColumn<double>("distance");
        QTest::addColumn<double>("cargo_tkm");
        QTest::addColumn<double>("city_share");
        QTest::addColumn<double>("extra_pct");
        QTest::addColumn<bool>("winter");
        QTest::addColumn<double>("litres");
        QTest::newRow("summer, distance only")
            << 30.0 << 1.3 << 10.0 << 20.0 << 200.0 << 0.0 << 0.0 << 0.0 << false << 60.0;
        QTest::newRow("winter surcharge") << 30.0 << 1.3 << 10.0 << 20.0 << 200.0 << 0.0 << 0.0 << 0.0 << true << 66.0;
        QTest::newRow("tonne-km") << 30.0 << 1.3 << 10.0 << 20.0 << 200.0 << 3000.0 << 0.0 << 0.0 << false << 99.0;
        // The surcharge covers the cargo part as well as the distance: (60 + 39) × 1.10 = 108.9.
        // Applied to the distance alone it would give 66 + 39 = 105.
        QTest::newRow("winter and tonne-km")
            << 30.0 << 1.3 << 10.0 << 20.0 << 200.0 << 3000.0 << 0.0 << 0.0 << true << 108.9;
        // The town surcharge is weighted by the share of the trip driven in town: 20 % over half
        // of the way is 10 %, so 60 × 1.10 = 66.
        QTest::newRow("half in town") << 30.0 << 1.3 << 10.0 << 20.0 << 200.0 << 0.0 << 50.0 << 0.0 << false << 66.0;
        // Surcharges are added together before they are applied: 10 winter + 10 town + 5 extra =
        // 25 %, so 60 × 1.25 = 75. Multiplying them one after another would give about 76.23.
        QTest::newRow("all surcharges") << 30.0 << 1.3 << 10.0 << 20.0 << 200.0 << 0.0 << 50.0 << 5.0 << true << 75.0;
        // The extra percentage may be negative and then lowers the norm: 60 × 0.85 = 51.
        QTest::newRow("a reduction") << 30.0 << 1.3 << 10.0 << 20.0 << 200.0 << 0.0 << 0.0 << -15.0 << false << 51.0;
        QTest::newRow("zero distance, no cargo")
            << 30.0 << 1.3 << 10.0 << 20.0 << 0.0 << 0.0 << 0.0 << 0.0 << true << 0.0;
        // Cargo work counts by itself, without any distance: 0.01 × 2.0 × 500 = 10.
        QTest::newRow("zero distance, tonne-km still counts")
            << 30.0 << 2.0 << 0.0 << 0.0 << 0.0 << 500.0 << 0.0 << 0.0 << false << 10.0;
        // 0.01 × 33.3 × 123 × 1.10 = 45.0549, which has to come back as 45.05.
        QTest::newRow("rounded to hundredths")
            << 33.3 << 1.3 << 10.0 << 0.0 << 123.0 << 0.0 << 0.0 << 0.0 << true << 45.05;
    }
    void norm_formula()
    {
        QFETCH(double, base);
        QFETCH(double, tkm_norm);
        QFETCH(double, winter_pct);
        QFETCH(double, city_pct);
        QFETCH(double, distance);
        QFETCH(double, cargo_tkm);
        QFETCH(double, city_share);
        QFETCH(double, extra_pct);
        QFETCH(bool, winter);
        QFETCH(double, litres);
        // The norm is filled by position, so the order here must follow the order of its fields:
        // base, tonne-km, winter, town. Swapping two of them would still compile, as all are
        // doubles.
        const FuelNorm norm {base, tkm_norm, winter_pct, city_pct};
        Trip trip;
        trip.distance_km = distance;
        trip.cargo_tkm = cargo_tkm;
        trip.city_share = city_share;
        trip.extra_pct = extra_pct;
        trip.winter = winter;
        // QCOMPARE allows doubles only a tiny relative difference, so an unrounded 45.0549 does
        // not pass for 45.05.
        QCOMPARE(norm_litres(norm, trip), litres);
    }

    // Closing through the store: the norm of the waybill's date (a norm changed mid-period), the winter
    // months of the settings, the actual litres, and the mileage raised but never lowered.
    void closing_computes_by_the_norm_of_the_date()
    {
        TestHome home;
        DatabaseManager& db = home.db();
        const Office o = make_office(db);
        // The truck now has two norms, 30 from 2025-01-01 and 40 from 2026-01-10. The two trips
        // below are dated on either side of the change.
        save_fuel_norm(db,
                       {{"vehicle_id", o.truck},
                        {"valid_from", "2026-01-10"},
                        {"base_l_100km", 40.0},
                        {"tkm_l_100", 1.3},
                        {"winter_pct", 10.0},
                        {"city_pct", 20.0}});
        // Dated before the new norm: the old one (30), winter (January).
        const qint64 early = issue(db, o.truck, o.ivanov, "2026-01-09");
        // close_waybill returns true when it raised the vehicle's mileage, here from 130 000 to
        // 130 200. The late trip of the second vehicle further down returns false.
        QVERIFY(close_waybill(db, early, back("2026-01-09 18:00", 130200, 150.0, 20.0)));
        Record w = *get_waybill(db, early);
        QCOMPARE(w.text("status"), status_closed);
        QCOMPARE(w.number("norm_litres"), 66.0); // 0.01 × 30 × 200 × 1.10
        QCOMPARE(w.number("actual_litres"), 70.0); // 200 + 20 − 150
        QCOMPARE(db.get_vehicle_by_id(o.truck)->integer("current_mileage"), 130200);
        // From the new norm on (40), and outside the winter once the settings say so.
        Settings s = read_settings(db);
        // With December as the only winter month, the January trip below loses its surcharge: 0.01
        // × 40 × 100 = 40.0, where winter would make it 44.
        s.winter_months = {12};
        save_settings(db, s);
        // The trip starts from the reading and the fuel the first one came back with, 130 200 km
        // and 150 litres.
        const qint64 later = issue(db, o.truck, o.ivanov, "2026-01-12", 130200, 150.0);
        close_waybill(db, later, back("2026-01-12 18:00", 130300, 110.0));
        QCOMPARE(get_waybill(db, later)->number("norm_litres"), 40.0);
        // An old trip entered late leaves the higher mileage alone.
        db.update_vehicle(o.second, {{"current_mileage", 60000}});
        const qint64 old_trip = issue(db, o.second, o.petrov, "2026-01-05", 50000, 100.0);
        QVERIFY(!close_waybill(db, old_trip, back("2026-01-05 18:00", 50100, 70.0)));
        QCOMPARE(db.get_vehicle_by_id(o.second)->integer("current_mileage"), 60000);
        // A town share over 100 % is refused by the store itself, whoever calls it.
        FieldMap over = back("2026-01-05 18:00", 50100, 70.0);
        over.set("city_share", 120.0);
        // issue() succeeds inside the macro and close_waybill is what throws, so an open waybill
        // is left behind for this vehicle and driver.
        QVERIFY_EXCEPTION_THROWN(close_waybill(db, issue(db, o.second, o.petrov, "2026-01-05", 50100, 100.0), over),
                                 StoreError);
        // Clears away the waybill left open by the refused closing. While it is open, the next
        // issue for the same vehicle and driver would be refused.
        run_sql(home.db_path(), "DELETE FROM waybills WHERE status = 'open'");
        // No norm on the date: refused, nothing written.
        const qint64 before_norms = issue(db, o.second, o.petrov, "2026-01-06", 50100, 70.0);
        // The norm goes after the waybill is issued, so it is the closing that finds no norm on
        // the date. The status checked afterwards shows that the failed closing changed nothing.
        run_sql(home.db_path(), "DELETE FROM fuel_norms WHERE vehicle_id = ?", {o.second});
        QVERIFY_EXCEPTION_THROWN(close_waybill(db, before_norms, back("2026-01-06 18:00", 50200, 40.0)), StoreError);
        QCOMPARE(get_waybill(db, before_norms)->text("status"), status_open);
        // A closed waybill is recomputed on save.
        update_waybill(db, later, {{"odometer_in", 130400}, {"fuel_in", 100.0}});
        QCOMPARE(get_waybill(db, later)->number("norm_litres"), 80.0);
        QCOMPARE(get_waybill(db, later)->number("actual_litres"), 50.0);
        QCOMPARE(db.get_vehicle_by_id(o.truck)->integer("current_mileage"), 130400);
    }

    // Every row is checked against a departure at 08:00 with 130 000 km, 200 litres in the tank
    // and 20 issued on the way, so at most 220 litres can be left.
    void closing_rules_data()
    {
        QTest::addColumn<QString>("return_at");
        QTest::addColumn<int>("odometer_in");
        QTest::addColumn<double>("fuel_in");
        QTest::addColumn<QString>("error");
        QTest::newRow("back before out") << "2026-01-15 07:59" << 130100 << 100.0 << "раньше выезда";
        QTest::newRow("odometer back") << "2026-01-15 18:00" << 129999 << 100.0 << "меньше, чем при выезде";
        // One hundredth of a litre over the 220 available, the smallest step past the limit. The
        // last row, with exactly 220, is accepted.
        QTest::newRow("more fuel than there was") << "2026-01-15 18:00" << 130100 << 220.01 << "от 0 до 220,00";
        QTest::newRow("negative fuel") << "2026-01-15 18:00" << 130100 << -1.0 << "от 0 до";
        // All limits hold with equality: the return may be in the minute of departure, at the same
        // reading and with no fuel used.
        QTest::newRow("same minute, same reading, full tank") << "2026-01-15 08:00" << 130000 << 220.0 << "";
    }
    void closing_rules()
    {
        QFETCH(QString, return_at);
        QFETCH(int, odometer_in);
        QFETCH(double, fuel_in);
        QFETCH(QString, error);
        const QString found = closing_error("2026-01-15 08:00", return_at, 130000, odometer_in, 200.0, 20.0, fuel_in);
        // An empty text means the closing is allowed. It needs a comparison of its own, because
        // contains() with an empty string is true for any text and would let an unexpected refusal
        // pass.
        if (error.isEmpty())
            QCOMPARE(found, QString());
        else
            QVERIFY2(found.contains(error), qPrintable(found));
    }

    // The prefill rules, then the numbers: per year, never given twice even after a deletion.
    void prefill_and_numbering()
    {
        TestHome home;
        DatabaseManager& db = home.db();
        const Office o = make_office(db);
        Prefill p = prefill(db, o.truck, now);
        QCOMPARE(p.number, 1);
        QCOMPARE(p.driver_id.toLongLong(), o.ivanov);
        QCOMPARE(p.odometer_out, 130000); // no closed waybill yet: the current mileage
        QCOMPARE(p.fuel_out, 0.0);
        QCOMPARE(p.departure, now);
        QCOMPARE(p.medic_name, QString("Фельдшер Смирнова А. В."));
        QCOMPARE(p.mechanic_name, QString("Механик Кузьмин О. П."));

        // Leaves a closed waybill whose return values, 130 450 km and 123.45 litres, differ from
        // both the vehicle's card and the defaults, so the next prefill shows where it takes them
        // from.
        const qint64 first = issue(db, o.truck, o.ivanov, "2026-01-10");
        close_waybill(db, first, back("2026-01-10 18:00", 130450, 123.45));
        db.update_vehicle(o.truck, {{"current_mileage", 131000}}); // typed in the vehicle dialog since
        p = prefill(db, o.truck, now);
        QCOMPARE(p.odometer_out, 130450); // the last closed waybill's return, not the vehicle's mileage
        QCOMPARE(p.fuel_out, 123.45);
        QCOMPARE(p.number, 2);

        const qint64 second = issue(db, o.truck, o.ivanov, "2026-01-11", 130450, 123.45);
        // The second vehicle and driver are used because the first pair is still out on waybill 2
        // and would be refused.
        const qint64 third = issue(db, o.second, o.petrov, "2026-01-11", 50000);
        QCOMPARE(get_waybill(db, second)->integer("number"), 2);
        QCOMPARE(get_waybill(db, third)->integer("number"), 3);
        delete_waybill(db, third);
        const qint64 fourth = issue(db, o.second, o.petrov, "2026-01-12", 50000);
        QCOMPARE(get_waybill(db, fourth)->integer("number"), 4); // 3 is not given again
        delete_waybill(db, fourth);
        delete_waybill(db, second);
        delete_waybill(db, first);
        // Four numbers were given in 2026 and none of their waybills is left, yet the next is 5.
        // The last number therefore has to be kept apart from the waybill rows; the highest stored
        // number plus one would start again from 1.
        QCOMPARE(prefill(db, o.second, now).number, 5); // nor any other, with the year's waybills all gone
        // The year is taken from the waybill's date and not from the clock, which still stands in
        // January 2026. Numbering for 2027 starts at 1 whatever was given the year before.
        const qint64 next_year = issue(db, o.second, o.petrov, "2027-01-02", 50000);
        QCOMPARE(get_waybill(db, next_year)->integer("number"), 1);
        QCOMPARE(get_waybill(db, next_year)->integer("year"), 2027);
        // The number belongs to its year: an edit cannot move the date into another one.
        QVERIFY_EXCEPTION_THROWN(update_waybill(db, next_year, {{"date", "2026-12-31"}}), StoreError);
    }

    // The setup is either an SQL statement run as it stands or an "open:" word that the test turns
    // into a waybill issued beforehand. The reason is a part of the expected message, with dates
    // written day first.
    void refusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("reason");
        QTest::newRow("vehicle deleted") << "UPDATE vehicles SET is_active = 0 WHERE license_plate = 'А100АА77'"
                                         << "удалено из парка";
        QTest::newRow("driver deleted") << "UPDATE drivers SET is_active = 0 WHERE full_name LIKE 'Иванов%'"
                                        << "уволен";
        // The licence ended the day before the fixed date of 15 January, the closest case that is
        // refused. documents_valid_through_their_last_day covers the day itself.
        QTest::newRow("licence expired") << "UPDATE drivers SET license_expiry_date = '2026-01-14' WHERE id = 1"
                                         << "водительского удостоверения истёк 14.01.2026";
        QTest::newRow("ОСАГО expired") << "UPDATE vehicles SET osago_date = '2025-12-31' WHERE id = 1"
                                       << "полис ОСАГО истёк 31.12.2025";
        QTest::newRow("inspection expired") << "UPDATE vehicles SET inspection_date = '2026-01-01' WHERE id = 1"
                                            << "технического осмотра истёк 01.01.2026";
        QTest::newRow("vehicle has an open waybill") << "open:vehicle"
                                                     << "у ТС А100АА77 есть незакрытый путевой лист № 1";
        QTest::newRow("driver has an open waybill")
            << "open:driver"
            << "у водителя Иванов Иван Иванович есть незакрытый путевой лист № 1";
    }
    // Each refusal shows its reason in the dialog and is refused again by the store itself.
    void refusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, reason);
        TestHome home;
        DatabaseManager& db = home.db();
        const Office o = make_office(db);
        // The waybill left open shares just one side with the pair tried later. The vehicle case
        // sends another driver out in the truck, and the driver case sends Иванов out in the other
        // vehicle, so the message can name only the side meant.
        if (setup == "open:vehicle")
            issue(db, o.truck, o.sidorov, "2026-01-14");
        else if (setup == "open:driver")
            issue(db, o.second, o.ivanov, "2026-01-14", 50000);
        else
            run_sql(home.db_path(), setup);
        const qint64 before = count_rows(home.db_path(), "waybills");

        MessageRecorder messages;
        WaybillDialog dialog(db, WaybillDialog::Mode::Issue);
        dialog.choose_vehicle(o.truck);
        // The dismissed driver is put into the list by hand, otherwise findData might have no
        // entry to select. This stands for a window opened before he was dismissed.
        if (setup.startsWith("UPDATE drivers SET is_active"))
            dialog.findChild<QComboBox*>("waybill_driver")->addItem("Иванов Иван Иванович", o.ivanov);
        auto* driver = dialog.findChild<QComboBox*>("waybill_driver");
        driver->setCurrentIndex(driver->findData(o.ivanov));
        if (setup.contains("vehicles SET is_active")) // no longer offered: picked as a stale window would hold it
            dialog.findChild<QComboBox*>("waybill_vehicle")->addItem("А100АА77", o.truck);
        dialog.findChild<QComboBox*>("waybill_vehicle")
            ->setCurrentIndex(dialog.findChild<QComboBox*>("waybill_vehicle")->findData(o.truck));
        // Choosing a vehicle fills in its own driver, so the driver is selected again after the
        // vehicle to be sure of the pair being tested.
        driver->setCurrentIndex(driver->findData(o.ivanov));
        // The dialog must not accept, must show exactly one message and must leave the number of
        // waybills as it was.
        QCOMPARE(press_ok(dialog), int(QDialog::Rejected));
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.last().title, QString("Ошибка"));
        QVERIFY2(messages.last().text.contains(reason), qPrintable(messages.last().text));
        QCOMPARE(count_rows(home.db_path(), "waybills"), before);
        // The same vehicle and driver go straight to the store, without the dialog's own check in
        // between, and are still refused.
        QVERIFY_EXCEPTION_THROWN(issue(db, o.truck, o.ivanov, "2026-01-15"), StoreError);
    }

    void documents_valid_through_their_last_day()
    {
        TestHome home;
        DatabaseManager& db = home.db();
        const Office o = make_office(db);
        // All three documents whose expiry refuses a waybill end on the very date of issue. A
        // document counts as valid through that day, so the list of refusals has to be empty.
        run_sql(home.db_path(), "UPDATE drivers SET license_expiry_date = '2026-01-15' WHERE id = ?", {o.ivanov});
        run_sql(home.db_path(), "UPDATE vehicles SET osago_date = '2026-01-15', inspection_date = '2026-01-15'");
        QCOMPARE(check_issue(db, o.truck, o.ivanov, now.date()).refusals, QStringList());
    }

    // The expiry of these three documents raises a question and does not refuse, unlike the
    // licence, ОСАГО and the inspection. The limit is seven days, counted inclusively: from 15
    // January the 22nd is asked about and the 23rd is not. An empty second column means no
    // question is expected.
    void confirmations_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("named");
        QTest::newRow("medical certificate in 7 days")
            << "UPDATE drivers SET medical_certificate_expiry = '2026-01-22' WHERE id = 1"
            << "медицинская справка водителя истекает 22.01.2026";
        QTest::newRow("medical certificate expired")
            << "UPDATE drivers SET medical_certificate_expiry = '2026-01-01' WHERE id = 1"
            << "медицинская справка водителя истёк 01.01.2026";
        QTest::newRow("tachograph today") << "UPDATE vehicles SET tachograph_date = '2026-01-15' WHERE id = 1"
                                          << "калибровка тахографа истекает 15.01.2026";
        QTest::newRow("road-toll device expired")
            << "UPDATE vehicles SET platon_device_date = '2026-01-10' WHERE id = 1"
            << "бортовое устройство «Платон» истёк 10.01.2026";
        QTest::newRow("in 8 days: nothing to ask") << "UPDATE vehicles SET tachograph_date = '2026-01-23' WHERE id = 1"
                                                   << "";
        QTest::newRow("departure reading off the last one")
            << "odometer:129500"
            << "показания одометра при выезде 129 500 км не совпадают с последними показаниями ТС 130 000 км";
    }
    // A document that runs out within a week is named in a question; No issues nothing, Yes issues.
    void confirmations()
    {
        QFETCH(QString, setup);
        QFETCH(QString, named);
        TestHome home;
        DatabaseManager& db = home.db();
        const Office o = make_office(db);
        if (!setup.startsWith("odometer:"))
            run_sql(home.db_path(), setup);
        // Both answers are tried on the same office, with No first. It must leave no waybill
        // behind, so the second pass starts from the same state and Yes brings the count to one.
        // In the other order the open waybill would refuse the second pass.
        for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
            MessageRecorder messages;
            messages.answer_next(answer);
            WaybillDialog dialog(db, WaybillDialog::Mode::Issue);
            dialog.choose_vehicle(o.truck);
            // The reading follows the nine characters of "odometer:". It is set after
            // choose_vehicle, which fills the field with the vehicle's last reading.
            if (setup.startsWith("odometer:"))
                dialog.findChild<QSpinBox*>("waybill_odometer_out")->setValue(setup.mid(9).toInt());
            const int result = press_ok(dialog);
            // With nothing to ask, the waybill is issued on the first pass and the prepared answer
            // stays unused. A second pass would meet that open waybill and be refused, hence the
            // break.
            if (named.isEmpty()) {
                QCOMPARE(messages.count(), 0);
                QCOMPARE(result, int(QDialog::Accepted));
                break;
            }
            QCOMPARE(messages.count(), 1);
            QCOMPARE(messages.last().title, QString("Подтверждение"));
            QVERIFY2(messages.last().text.contains(named), qPrintable(messages.last().text));
            QCOMPARE(result, answer == QMessageBox::Yes ? int(QDialog::Accepted) : int(QDialog::Rejected));
            QCOMPARE(count_rows(home.db_path(), "waybills"), answer == QMessageBox::Yes ? 1 : 0);
        }
    }

    // Editing to another driver checks as issuing does: refused for a driver out on another waybill,
    // asked for one whose medical certificate runs out; an edit of the route alone asks nothing.
    void editing_checks_a_new_driver()
    {
        TestHome home;
        DatabaseManager& db = home.db();
        const Office o = make_office(db);
        // The edited waybill gets number 1. The next one sends Петров out on number 2, which makes
        // him the driver who is not free.
        const qint64 id = issue(db, o.truck, o.ivanov, "2026-01-15");
        issue(db, o.second, o.petrov, "2026-01-15", 50000);
        // Five days from the fixed date, so within the week in which a question is asked.
        run_sql(home.db_path(), "UPDATE drivers SET medical_certificate_expiry = '2026-01-20' WHERE id = ?",
                {o.sidorov});
        // Opens the edit window anew, picks the driver, changes the route and presses OK. A fresh
        // recorder per call keeps the messages of one attempt apart from the next, and they are
        // handed back through shown.
        const auto edit_to = [&](qint64 driver, QMessageBox::StandardButton answer, QStringList* shown) {
            MessageRecorder messages;
            messages.answer_next(answer);
            WaybillDialog dialog(db, WaybillDialog::Mode::Edit, id);
            auto* box = dialog.findChild<QComboBox*>("waybill_driver");
            box->setCurrentIndex(box->findData(driver));
            dialog.findChild<QLineEdit*>("waybill_route")->setText("Москва — Рязань");
            const int result = press_ok(dialog);
            *shown = messages.lines();
            return result;
        };
        QStringList shown;
        // The prepared Yes makes no difference: a busy driver is an error and not a question, and
        // the window does not accept.
        QCOMPARE(edit_to(o.petrov, QMessageBox::Yes, &shown), int(QDialog::Rejected));
        QVERIFY2(shown.value(0).startsWith("Ошибка: Изменения не могут быть сохранены:"), qPrintable(shown.join('|')));
        QVERIFY(shown.value(0).contains("у водителя Петров Пётр Петрович есть незакрытый путевой лист № 2"));
        QCOMPARE(edit_to(o.sidorov, QMessageBox::No, &shown), int(QDialog::Rejected));
        QVERIFY(shown.value(0).contains("медицинская справка водителя истекает 20.01.2026"));
        QCOMPARE(get_waybill(db, id)->integer("driver_id"), o.ivanov);
        // The truck has an open waybill, but it is the one being edited, so it does not stand in
        // the way of the change.
        QCOMPARE(edit_to(o.sidorov, QMessageBox::Yes, &shown), int(QDialog::Accepted));
        QCOMPARE(get_waybill(db, id)->integer("driver_id"), o.sidorov);
        // Сидоров is already the driver by now, so the same choice is no change and his
        // certificate is not asked about again.
        QCOMPARE(edit_to(o.sidorov, QMessageBox::Yes, &shown), int(QDialog::Accepted));
        QCOMPARE(shown, QStringList());
        QCOMPARE(get_waybill(db, id)->text("route"), QString("Москва — Рязань"));
    }

    // The settings window stores the winter months and the names; closing follows the months at once.
    void settings_window()
    {
        TestHome home;
        DatabaseManager& db = home.db();
        const Office o = make_office(db);
        SettingsDialog dialog(db);
        QCOMPARE(dialog.findChild<QLineEdit*>("setting_dispatcher_name")->text(), QString("Диспетчер Орлова Е. Н."));
        // The default months are 11, 12, 1, 2 and 3. Taking January out and adding October gives
        // 2, 3, 10, 11, 12, read back in calendar order. The spaces typed around the kind of
        // carriage below are trimmed on saving.
        dialog.findChild<QCheckBox*>("winter_month_1")->setChecked(false);
        dialog.findChild<QCheckBox*>("winter_month_10")->setChecked(true);
        dialog.findChild<QLineEdit*>("setting_carriage_kind")->setText("  перевозка грузов для собственных нужд ");
        QCOMPARE(press_ok(dialog), int(QDialog::Accepted));
        const Settings s = read_settings(db);
        QCOMPARE(s.winter_months, QList<int>({2, 3, 10, 11, 12}));
        QCOMPARE(s.carriage_kind, QString("перевозка грузов для собственных нужд"));
        const qint64 id = issue(db, o.truck, o.ivanov, "2026-01-15");
        // 0.01 × 30 × 200 = 60 litres. Had January still counted as winter, the result would be
        // 66.
        close_waybill(db, id, back("2026-01-15 18:00", 130200, 140.0));
        QCOMPARE(get_waybill(db, id)->number("norm_litres"), 60.0); // January no longer a winter month
    }

    // The norms window: a vehicle's history newest first, a norm of the same date replaced, a new one
    // proposed from the latest, the tonne-km norm of a petrol engine by default, deletion asked.
    void norms_history()
    {
        TestHome home;
        DatabaseManager& db = home.db();
        const Office o = make_office(db);
        // A vehicle with a petrol engine and no norm at all, for the empty table and the default
        // tonne-km norm at the end.
        const qint64 petrol = db.add_vehicle(
            {{"license_plate", "С300СС77"}, {"brand", "ГАЗ"}, {"model", "Next"}, {"engine_type", "Бензин"}});
        NormsDialog dialog(db, o.truck);
        auto* table = dialog.findChild<QTableWidget*>("norms_table");
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(dialog.findChild<QDoubleSpinBox*>("norm_base")->value(), 30.0); // the latest, to change
        // Two saves follow for the same first day, 31.5 and then 32. The second replaces the
        // first, so the table holds two rows and not three, and the newer date stands on top.
        dialog.findChild<QDateEdit*>("norm_valid_from")->setDate(QDate(2026, 2, 1));
        dialog.findChild<QDoubleSpinBox*>("norm_base")->setValue(31.5);
        dialog.save_norm();
        dialog.findChild<QDoubleSpinBox*>("norm_base")->setValue(32.0);
        dialog.save_norm(); // the same date: replaced
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 1)->text(), QString("2026-02-01"));
        QCOMPARE(table->item(0, 2)->text(), QString("32,00"));
        QCOMPARE(table->item(1, 1)->text(), QString("2025-01-01"));
        // norm_on works on an open connection and picks the latest norm that starts on or before
        // the date. The last day of January still has 30, the first of February has 32, and a day
        // before the first norm has none.
        db.with_connection([&](Connection& c) {
            QCOMPARE(norm_on(c, o.truck, "2026-01-31")->base_l_100km, 30.0);
            QCOMPARE(norm_on(c, o.truck, "2026-02-01")->base_l_100km, 32.0);
            QVERIFY(!norm_on(c, o.truck, "2024-12-31"));
        });
        table->setCurrentCell(0, 1);
        MessageRecorder messages;
        messages.answer_next(QMessageBox::No);
        dialog.delete_norm();
        QCOMPARE(table->rowCount(), 2);
        QVERIFY(messages.last().text.contains("2026-02-01"));
        // The row is selected again before the second attempt, so that deletion has a current row.
        // No answer is queued this time, and the recorder then answers Yes.
        table->setCurrentCell(0, 1);
        dialog.delete_norm();
        QCOMPARE(table->rowCount(), 1);

        auto* vehicle = dialog.findChild<QComboBox*>("norms_vehicle");
        // Changing the vehicle reloads the table and the proposed values. With no earlier norm to
        // copy, the tonne-km norm starts at 2.0, the value for petrol.
        vehicle->setCurrentIndex(vehicle->findData(petrol));
        QCOMPARE(table->rowCount(), 0);
        QCOMPARE(dialog.findChild<QDoubleSpinBox*>("norm_tkm")->value(), 2.0);
        // Without a base norm the save stops with a message and the table stays empty.
        dialog.save_norm(); // no base norm typed
        QCOMPARE(messages.last().text, QString("Введите базовую норму расхода"));
        QCOMPARE(table->rowCount(), 0);
    }

    // Issued and closed from the journal over the main window: the vehicle's mileage, the oil-change
    // state of the overview and the vehicles tab follow the return reading at once.
    void closing_moves_the_main_window()
    {
        TestHome home;
        DatabaseManager& db = home.db();
        const Office o = make_office(db);
        std::unique_ptr<MainWindow> window;
        {
            // Catches any message the main window shows while starting, which would otherwise wait
            // for a user. The block ends its life once the window stands.
            MessageRecorder startup;
            window = std::make_unique<MainWindow>();
        }
        QCOMPARE(oil_state(*window, "А100АА77"), QString("В норме")); // 8 000 km left

        JournalDialog journal(db, window.get());
        // Each handler queued with then() is run for the next dialog that opens, so it has to be
        // queued before the journal call that opens the dialog. What the handler returns is the
        // dialog's result.
        DialogDriver dialogs;
        dialogs.then([&](QDialog& d) {
            // The cast is to a reference, so a dialog of another type throws here and is not read
            // as a waybill window.
            auto& w = dynamic_cast<WaybillDialog&>(d);
            w.choose_vehicle(o.truck);
            // DCOMPARE is used inside the handlers because QCOMPARE leaves with a plain return,
            // which a function that returns a result does not allow.
            DCOMPARE(w.findChild<QComboBox*>("waybill_driver")->currentText(), QString("Иванов Иван Иванович"));
            DCOMPARE(w.findChild<QSpinBox*>("waybill_odometer_out")->value(), 130000);
            DCOMPARE(w.findChild<QLineEdit*>("waybill_med_pre_by")->text(), QString("Фельдшер Смирнова А. В."));
            DCOMPARE(w.findChild<QDateTimeEdit*>("waybill_departure")->dateTime(), now);
            w.findChild<QDoubleSpinBox*>("waybill_fuel_out")->setValue(300);
            // Another day, of another year: its number; what was typed stays.
            auto* date = w.findChild<QDateEdit*>("waybill_date");
            // Moving the date to 2027 shows the first number of that year and leaves the 300
            // litres typed before. Moving it back must restore the number for 2026 and the
            // departure at 09:00.
            date->setDate(QDate(2027, 1, 2));
            DCOMPARE(w.findChild<QLabel*>("waybill_number")->text(), QString("№ 1 (2027 г.)"));
            DCOMPARE(w.findChild<QDoubleSpinBox*>("waybill_fuel_out")->value(), 300.0);
            date->setDate(now.date());
            DCOMPARE(w.findChild<QLabel*>("waybill_number")->text(), QString("№ 1 (2026 г.)"));
            DCOMPARE(w.findChild<QDateTimeEdit*>("waybill_departure")->dateTime(), now);
            return press_ok(w);
        });
        journal.issue();
        QCOMPARE(journal.table()->rowCount(), 1);
        QCOMPARE(journal.table()->item(0, 11)->text(), QString("Открыт"));
        journal.table()->setCurrentCell(0, 1);
        // Ten hours later, so the closing takes place at 19:00, after the departure at 09:00. The
        // handler below does not set a return time itself.
        clock_seam::set_fixed_now(now.addSecs(10 * 3600));
        dialogs.then([&](QDialog& d) {
            auto& w = dynamic_cast<WaybillDialog&>(d);
            DCOMPARE(w.findChild<QSpinBox*>("waybill_odometer_in")->value(), 130000);
            w.findChild<QSpinBox*>("waybill_odometer_in")->setValue(134000);
            w.findChild<QDoubleSpinBox*>("waybill_fuel_issued")->setValue(1000);
            w.findChild<QDoubleSpinBox*>("waybill_fuel_in")->setValue(100);
            // The label follows the typed values before anything is saved. Actual use is 300 + 1
            // 000 − 100 = 1 200 litres, the norm 0.01 × 30 × 4 000 × 1.10 = 1 320, and a minus
            // means less was used than the norm allows.
            DCOMPARE(w.findChild<QLabel*>("waybill_computed")->text(),
                     QString("Пробег: 4 000 км; по норме: 1 320,00 л (отклонение -120,00 л); фактически: 1 200,00 л"));
            return press_ok(w);
        });
        journal.close_selected();
        // Both handlers have run. Without this check a dialog that did not open would take its
        // comparisons with it unnoticed.
        QCOMPARE(dialogs.pending(), 0);
        QCOMPARE(db.get_vehicle_by_id(o.truck)->integer("current_mileage"), 134000);
        QCOMPARE(oil_state(*window, "А100АА77"), QString("Скоро")); // 4 000 km left, shown without a reload
        QCOMPARE(journal.table()->item(0, 7)->text(), QString("4 000"));
        QCOMPARE(journal.table()->item(0, 8)->text(), QString("1 320,00")); // 0.01 × 30 × 4000 × 1.10
        QCOMPARE(journal.table()->item(0, 9)->text(), QString("1 200,00"));
        QCOMPARE(journal.table()->item(0, 10)->text(), QString("-120,00"));
        auto* vehicles = window->findChild<QTableWidget*>("vehicles_table");
        QVERIFY(vehicles);
        QCOMPARE(vehicles->item(0, 8)->text(), QString("134 000"));
    }

    // The journal's filters and columns, rows over the norm marked, and deletion asked by number, date
    // and plate.
    void journal_filters_marks_and_deletion()
    {
        TestHome home;
        DatabaseManager& db = home.db();
        const Office o = make_office(db);
        // 200 litres at departure less 150 left is 50 used over 100 km, where the winter norm
        // allows 0.01 × 30 × 100 × 1.10 = 33. The row is therefore 17 litres over and has to be
        // marked.
        const qint64 over = issue(db, o.truck, o.ivanov, "2026-01-10");
        close_waybill(db, over, back("2026-01-10 18:00", 130100, 150.0)); // 50 l against 33 by the norm
        const qint64 open = issue(db, o.second, o.petrov, "2026-01-12", 50000);
        Q_UNUSED(open);
        // The fuel report over the same rows: the closed one only.
        const FuelReport report = fuel_report(db, QDate(2026, 1, 1), QDate(2026, 1, 31));
        QCOMPARE(report.vehicles.size(), 1);
        QCOMPARE(report.vehicles.first().plate, QString("А100АА77"));
        QCOMPARE(report.fleet.waybills, 1);
        QCOMPARE(report.fleet.km, 100);
        QCOMPARE(report.fleet.norm, 33.0);
        QCOMPARE(report.fleet.actual, 50.0);
        QCOMPARE(report.months.first().sums.actual, 50.0);

        JournalDialog journal(db, nullptr);
        QTableWidget* table = journal.table();
        QStringList headers;
        // Starts from 1 because column 0 is hidden; the check further down confirms that. The cell
        // numbers used in these tests count the hidden column too.
        for (int c = 1; c < table->columnCount(); ++c)
            headers << table->horizontalHeaderItem(c)->text();
        QCOMPARE(headers,
                 QStringList({"№", "Дата", "ТС", "Водитель", "Выезд", "Возврат", "Пробег", "По норме", "Факт",
                              "Отклонение", "Статус"}));
        QVERIFY(table->isColumnHidden(0));
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 3)->text(), QString("В200ВВ77")); // latest first
        QCOMPARE(table->item(1, 10)->text(), QString("+17,00"));
        QCOMPARE(table->item(1, 3)->background().color(), QColor("#FFE5E5"));
        // The open waybill has no figures to compare, so its row keeps the plain background.
        QCOMPARE(table->item(0, 3)->background().style(), Qt::NoBrush);

        journal.findChild<QComboBox*>("waybills_status_filter")->setCurrentIndex(2); // closed
        journal.refresh();
        QCOMPARE(table->rowCount(), 1);
        // Index 0 lifts the status filter. The open waybill of Петров could not be found below if
        // the closed ones were still asked for.
        journal.findChild<QComboBox*>("waybills_status_filter")->setCurrentIndex(0);
        auto* driver = journal.findChild<QComboBox*>("waybills_driver_filter");
        driver->setCurrentIndex(driver->findData(o.petrov));
        journal.refresh();
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 4)->text(), QString("Петров Пётр Петрович"));
        journal.clear_filters();
        auto* vehicle = journal.findChild<QComboBox*>("waybills_vehicle_filter");
        vehicle->setCurrentIndex(vehicle->findData(o.truck));
        journal.refresh();
        QCOMPARE(table->rowCount(), 1);
        // The vehicle filter is still on and its one waybill is dated 10 January, so a start date
        // of the 11th leaves nothing. The filters apply together.
        journal.findChild<QDateEdit*>("waybills_start_date")->setDate(QDate(2026, 1, 11));
        journal.refresh();
        QCOMPARE(table->rowCount(), 0);

        journal.clear_filters();
        // With the filters cleared both rows are back, latest first, so row 1 is waybill 1 of the
        // truck, the one the question must name.
        table->setCurrentCell(1, 1);
        MessageRecorder messages;
        messages.answer_next(QMessageBox::No);
        journal.delete_selected();
        QCOMPARE(messages.last().title, QString("Подтверждение удаления"));
        QVERIFY2(messages.last().text.contains("№ 1 от 2026-01-10 (ТС А100АА77)"), qPrintable(messages.last().text));
        QCOMPARE(count_rows(home.db_path(), "waybills"), 2);
        table->setCurrentCell(1, 1);
        journal.delete_selected(); // Yes
        QCOMPARE(count_rows(home.db_path(), "waybills"), 1);
        QCOMPARE(db.get_vehicle_by_id(o.truck)->integer("current_mileage"), 130100); // not taken back
    }

    // The printed page holds every required detail; an open waybill leaves the return fields blank.
    void printed_page_holds_every_detail()
    {
        TestHome home;
        DatabaseManager& db = home.db();
        const Office o = make_office(db);
        db.save_company_info({{"full_name", "Общество с ограниченной ответственностью «Северный путь»"},
                              {"short_name", "ООО «Северный путь»"},
                              {"inn", "7701234567"},
                              {"kpp", "770101001"},
                              {"ogrn", "1027700123456"},
                              {"legal_address", "г. Москва, ул. Складская, д. 5"},
                              {"phone", "+7 (495) 123-45-67"}});
        Settings s = read_settings(db);
        s.carriage_kind = "коммерческая перевозка грузов";
        save_settings(db, s);
        // Issued on the 14th and closed on the 15th, so the page has to show a period of two days
        // and the return date can be told from the date of issue.
        const qint64 id = issue(db, o.truck, o.ivanov, "2026-01-14", 130000, 250.5);
        QTemporaryDir dir;
        const QString open_pdf = dir.filePath("open.pdf");
        // Printed before the waybill is closed, because the same waybill is then printed in its
        // second state. The two files are compared with different expectations below.
        write_waybill_pdf(db, id, open_pdf);
        close_waybill(db, id, back("2026-01-15 19:30", 131234, 80.25, 100.0, 4500.0));
        const QString closed_pdf = dir.filePath("closed.pdf");
        write_waybill_pdf(db, id, closed_pdf);

        const QString closed = page_text(closed_pdf);
        const QStringList required
            = {"ПУТЕВОЙ ЛИСТ", "№ 1", "Дата выдачи: 14.01.2026", "с 14.01.2026 по 15.01.2026",
               "Общество с ограниченной ответственностью «Северный путь»", "ИНН 7701234567", "ОГРН 1027700123456",
               "г. Москва, ул. Складская, д. 5", "КАМАЗ 5490", "А100АА77", "Иванов Иван Иванович", "77 00 123456",
               "коммерческая перевозка грузов", "Москва — Тверь — Москва", "Предрейсовый медицинский осмотр",
               "14.01.2026 07:40", "Фельдшер Смирнова А. В.", "Предрейсовый контроль технического", "14.01.2026 07:50",
               "Механик Кузьмин О. П.", "Послерейсовый медицинский осмотр", "15.01.2026 19:30", "Выезд с парковки",
               "14.01.2026 08:00", "130 000", "Возвращение на парковку", "131 234", "250,50", "100,00", "80,25",
               // 0.01 × (30 × 1234 + 1.3 × 4500) × 1.10 = 471.57; actual 250.5 + 100 − 80.25 = 270.25
               "471,57", "270,25", "экономия 201,32", "Диспетчер", "Диспетчер Орлова Е. Н.", "(подпись)"};
        for (const QString& detail : required)
            QVERIFY2(has_words(closed, detail), qPrintable("missing: " + detail));
        // A font from the system in place of the bundled one would show here by its name.
        const PdfText text = read_pdf_text(closed_pdf);
        for (const PdfTextRun& run : text.pages.first().runs)
            QVERIFY2(run.font.startsWith("DejaVuSans"), qPrintable(run.font));

        const QString blank = page_text(open_pdf);
        // These details must be found first: they prove that the open page was read at all, which
        // the search for absent details below could not tell from an unreadable file.
        for (const char* detail : {"ПУТЕВОЙ ЛИСТ", "130 000", "250,50", "14.01.2026 07:40", "Диспетчер Орлова Е. Н."})
            QVERIFY2(blank.contains(QString::fromUtf8(detail)), detail);
        // Values known only after the return. The fixed clock also stands at 15.01.2026, so the
        // page must not fill the empty return fields with today's date either.
        for (const char* detail : {"131 234", "471,57", "15.01.2026", "экономия"})
            QVERIFY2(!blank.contains(QString::fromUtf8(detail)), detail);
    }

    // Printing from the journal opens the preview of the one page; saving it proposes the waybill's name.
    void printing_goes_through_the_preview()
    {
        TestHome home;
        DatabaseManager& db = home.db();
        const Office o = make_office(db);
        issue(db, o.truck, o.ivanov, "2026-01-14");
        JournalDialog journal(db, nullptr);
        journal.table()->setCurrentCell(0, 1);
        QTemporaryDir dir;
        QString proposed;
        // Stands in for the window that asks for a file name: it notes the name proposed and
        // answers with a path in the temporary folder. It refers to local variables, so it is
        // taken off again before the function ends.
        ui::testing::set_file_hook([&](const QString&, const QString& name) {
            proposed = name;
            return dir.filePath("saved.pdf");
        });
        DialogDriver dialogs;
        dialogs.then([&](QDialog& d) {
            auto& preview = dynamic_cast<PDFPreviewDialog&>(d);
            DCOMPARE(preview.total_pages(), 1);
            // Collects the messages of both saving and printing while the preview is open, so
            // neither waits for a user.
            MessageRecorder saved;
            preview.export_pdf();
            DCOMPARE(saved.last().title, QString("Успех"));
            // Printed: the page on a printer writing to a file, as the print dialog would send it.
            ui::testing::set_print_hook([&](QPrinter& printer) {
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(dir.filePath("printed.pdf"));
                return true;
            });
            preview.print_pdf();
            ui::testing::set_print_hook(nullptr);
            DCOMPARE(saved.last().text, QString("Документ отправлен на печать"));
            // Closes the preview, which lets print_selected return.
            return int(QDialog::Rejected);
        });
        journal.print_selected();
        ui::testing::set_file_hook(nullptr);
        QCOMPARE(dialogs.pending(), 0);
        // The proposed name is built from the waybill's number and year, here 1 and 2026. Numbers
        // repeat from year to year, so the number alone would not tell two files apart.
        QCOMPARE(QFileInfo(proposed).fileName(), QString("путевой_лист_1_2026.pdf"));
        QVERIFY(page_text(dir.filePath("saved.pdf")).contains("А100АА77"));
        // Drawn again at the printer's resolution, not as a picture: its text reads back.
        QVERIFY(page_text(dir.filePath("printed.pdf")).contains("ПУТЕВОЙ ЛИСТ"));
    }

    // The report's figures equal plain sums over the stored rows of a generated office; its workbook
    // reads back with the same figures.
    void fuel_report_against_the_stored_rows()
    {
        // The generated office is written straight into the database file.
        if (qEnvironmentVariableIsSet("KORVELLA_TEST_SERVER"))
            QSKIP(
                "the generated office is a file of its own; the report's queries run on the server in the other cases");
        TestHome home;
        DatabaseManager& db = home.db();
        // A date late in December, so the period from 1 January touches all twelve months and the
        // report has a row for each.
        const QDate today(2026, 12, 21);
        clock_seam::set_fixed_now(QDateTime(today, QTime(12, 0)));
        generate_office_database(db.db_path(), OfficeSize::quick(), today);
        const QDate from(2026, 1, 1);
        const FuelReport report = fuel_report(db, from, today);
        // Makes sure the generated office gave the report something to add up. Comparing two empty
        // results would prove nothing.
        QVERIFY(report.vehicles.size() >= 4);

        // Plain sums kept beside the report's own: one per plate, one per month and one for the
        // fleet, all starting from zero.
        struct Expected
        {
            qint64 count = 0, km = 0;
            double norm = 0, actual = 0;
        };
        QMap<QString, Expected> by_plate;
        QMap<QString, Expected> by_month;
        Expected fleet;
        // The query takes every waybill, and the choice of rows is made here in plain code, so the
        // expected figures do not depend on the conditions in the report's own query.
        db.with_connection([&](Connection& c) {
            for (const Record& r : c.query("SELECT v.license_plate, w.date, w.odometer_out, w.odometer_in, "
                                           "w.norm_litres, w.actual_litres, w.status FROM waybills w "
                                           "JOIN vehicles v ON v.id = w.vehicle_id")) {
                // Dates are stored as year-month-day text, so comparing them as text is comparing
                // them in time. Both ends of the period are included.
                if (r.text("status") != "closed" || r.text("date") < "2026-01-01" || r.text("date") > "2026-12-21")
                    continue;
                // One row is added to three sums at once. The square brackets create a plate or a
                // month on first use, and left(7) cuts "2026-03-14" to "2026-03", the key used for
                // the months below.
                for (Expected* e : {&by_plate[r.text("license_plate")], &by_month[r.text("date").left(7)], &fleet}) {
                    ++e->count;
                    e->km += r.integer("odometer_in") - r.integer("odometer_out");
                    e->norm += r.number("norm_litres");
                    e->actual += r.number("actual_litres");
                }
            }
        });
        QCOMPARE(report.vehicles.size(), by_plate.size());
        for (const VehicleFuel& v : report.vehicles) {
            const Expected e = by_plate.value(v.plate);
            QCOMPARE(v.sums.waybills, e.count);
            QCOMPARE(v.sums.km, e.km);
            // Sums of fractional litres may differ in the last digits with the order of adding, so
            // they are compared within a small tolerance, while counts and kilometres must match
            // exactly.
            QVERIFY(qAbs(v.sums.norm - e.norm) < 1e-6);
            QVERIFY(qAbs(v.sums.actual - e.actual) < 1e-6);
        }
        QCOMPARE(report.fleet.waybills, fleet.count);
        QCOMPARE(report.fleet.km, fleet.km);
        QCOMPARE(report.months.size(), 12);
        for (const MonthFuel& m : report.months) {
            // value() gives zeros for a month without closed waybills, so the report has to show
            // such a month with zeros and not leave it out.
            const Expected e = by_month.value(m.month.toString("yyyy-MM"));
            QCOMPARE(m.sums.waybills, e.count);
            QVERIFY(qAbs(m.sums.actual - e.actual) < 1e-6);
        }
        const FuelSums& f = report.fleet;
        // Both figures are optional and are read here without a check, which needs a fleet with a
        // norm and a distance above zero. The deviation is a share of the norm, and the
        // consumption is litres per 100 km.
        QVERIFY(qAbs(*f.deviation_pct() - (fleet.actual - fleet.norm) / fleet.norm * 100.0) < 1e-9);
        QVERIFY(qAbs(*f.per_100km() - fleet.actual / double(fleet.km) * 100.0) < 1e-9);

        // The window: both tables, the chart of two bar sets per vehicle, and the workbook read back.
        FuelReportDialog dialog(db);
        QCOMPARE(dialog.findChild<QTableWidget*>("fuel_report_vehicles")->rowCount(), report.vehicles.size() + 1);
        QCOMPARE(dialog.findChild<QTableWidget*>("fuel_report_months")->rowCount(), 13);
        QTemporaryDir dir;
        const QString path = dir.filePath("fuel.xlsx");
        ui::testing::set_file_hook([&](const QString&, const QString&) { return path; });
        MessageRecorder messages;
        dialog.export_report();
        ui::testing::set_file_hook(nullptr);
        QCOMPARE(messages.lines().join("\n"), QString("Успех: Данные экспортированы в %1").arg(path));
        const QJsonArray sheets = read_workbook(path);
        QCOMPARE(sheets.size(), 2);
        const QJsonArray rows = sheets[0].toObject().value("rows").toArray();
        QCOMPARE(sheets[0].toObject().value("title").toString(), QString("Топливо по ТС"));
        QCOMPARE(rows[2].toArray()[0].toString(), QString("ТС"));
        // The total is the last row of the sheet. Numbers come back from the script with a leading
        // "#", which is cut off before the litres are converted; those are written rounded to
        // hundredths.
        const QJsonArray fleet_row = rows.last().toArray();
        QCOMPARE(fleet_row[0].toString(), QString("Весь парк"));
        QCOMPARE(fleet_row[1].toString(), QString("#%1").arg(fleet.count));
        QCOMPARE(fleet_row[2].toString(), QString("#%1").arg(fleet.km));
        QCOMPARE(fleet_row[4].toString().mid(1).toDouble(), std::round(fleet.actual * 100) / 100);
        const QJsonArray months = sheets[1].toObject().value("rows").toArray();
        // Three rows above the data, twelve months and the total. January is therefore at index 3.
        QCOMPARE(months.size(), 3 + 12 + 1);
        QCOMPARE(months[3].toArray()[0].toString(), QString("янв 2026"));
    }

    // The module's tables are made where missing, reading first: a second start writes nothing, and a
    // changed setting stays. The menu entry of the module file opens the journal.
    void tables_made_once_and_the_menu_entry()
    {
        TestHome home;
        DatabaseManager& db = home.db();
        for (const char* table : {"waybills", "fuel_norms", "waybill_settings"})
            QCOMPARE(scalar(home.db_path(), "SELECT COUNT(*) FROM sqlite_master WHERE name = ?", {table}).toInt(), 0);
        ensure_tables(db);
        Settings s = read_settings(db);
        QCOMPARE(s.winter_months, QList<int>({11, 12, 1, 2, 3}));
        // A value other than the default, so a second ensure_tables that wrote the defaults again
        // would show in both checks below.
        s.dispatcher_name = "Орлова Е. Н.";
        save_settings(db, s);
        // The whole file is compared byte by byte, which catches a write that the module's own
        // functions would not show.
        const QByteArray before = file_bytes(home.db_path());
        ensure_tables(db);
        QCOMPARE(file_bytes(home.db_path()), before);
        QCOMPARE(read_settings(db).dispatcher_name, QString("Орлова Е. Н."));
        QCOMPARE(scalar(home.db_path(), "SELECT COUNT(*) FROM sqlite_master WHERE type IN ('trigger', 'view')").toInt(),
                 0);

        // Two steps up from the module file: the first path() drops the file name, the second the
        // module's own folder, which leaves the folder that holds the modules. It is set before
        // the main window is built, so that the window finds the module there.
        module_manager_testing::set_plugin_folder(QFileInfo(QFileInfo(WAYBILLS_MODULE).path()).path());
        std::unique_ptr<MainWindow> window;
        {
            MessageRecorder startup;
            window = std::make_unique<MainWindow>();
        }
        QAction* entry = nullptr;
        for (QAction* a : window->modules_menu->actions()) {
            if (a->text() == "🧾 Путевые листы")
                entry = a;
        }
        QVERIFY(entry);
        DialogDriver dialogs;
        QString title;
        // The journal opens as a dialog and would wait for a user, so the handler notes its title
        // and closes it at once.
        dialogs.then([&](QDialog& d) {
            title = d.windowTitle();
            return int(QDialog::Rejected);
        });
        entry->trigger();
        QCOMPARE(title, QString("🧾 Путевые листы"));
        // An empty name takes the test folder off again. cleanup() restores just the clock, so
        // this has to be done here.
        module_manager_testing::set_plugin_folder(QString());
    }
};

// Supplies main() with the application object that the widgets need. The .moc file is included
// after it because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(UiWaybillsTest)
#include "ui_waybills_test.moc"
