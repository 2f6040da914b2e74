// The file and the server side by side: one fixture written through the store on each, every read operation
// of the store and the plug-ins' queries run on both, their answers compared value by value (integers as
// integers, money as doubles, texts, no value). The fixture holds what the two databases could order or
// compare differently: plates and names in Cyrillic and Latin and in both cases (the server's database
// sorts by Russian rules here, the program's texts must still sort by code), equal dates, dates that carry
// a time, money that needs every bit of a double, columns left without a value.
#include "modules/analytics/fleet_figures.h"
#include "modules/document_check/due_documents.h"
#include "store/clock.h"
#include "store/connection.h"
#include "store/database_manager.h"
#include "support/test_home.h"

#include <QtTest>

#include <functional>

namespace {

// The fixture's due dates are offsets from this day, and build_fixture() leaves the clock standing
// on the same day. The two must move together: some reads are handed kToday as an argument, others
// get no date at all.
const QDate kToday(2025, 3, 10);

// Stops the program's clock at the given stamp until the next call. The text has to be exactly in
// the form "2025-01-05 08:00:00": anything else makes QDateTime::fromString() return an invalid
// time, with no error here.
void at(const char* stamp)
{
    clock_seam::set_fixed_now(QDateTime::fromString(QString::fromLatin1(stamp), "yyyy-MM-dd HH:mm:ss"));
}

// Keys of the fixture's rows, read back from the database being filled and handed to each read.
// The answers print keys as well, so the file and the server must number their rows alike for the
// comparison to hold.
struct Ids
{
    qint64 vehicles[4];
    qint64 drivers[3];
};

// Writes the same rows in the same order whichever database stands behind db. Drivers come before
// vehicles, and both before assignments and ledgers, because later rows refer to the keys of
// earlier ones. The store must have no drivers yet: the keys are taken from the first three that
// the listing returns. Changing an amount, a date or a modulus below also changes which rows the
// filtered reads find.
Ids build_fixture(DatabaseManager& db)
{
    Ids ids {};
    at("2025-01-05 08:00:00");
    // Drivers in an order that code order and Russian order tell apart (Latin, upper and lower Cyrillic).
    const char* const names[] = {"Яковлев Я. Я.", "абрамов а. а.", "Zotov Z. Z."};
    // Licences run out on 10, 12 and 14 March, and the second driver has no medical certificate
    // date, so a column without a value stands between two filled ones.
    for (int i = 0; i < 3; ++i) {
        db.add_driver({{"full_name", QString::fromUtf8(names[i])},
                       {"phone", "+7 900 000-00-0" + QString::number(i)},
                       {"license_expiry_date", kToday.addDays(2 * i).toString("yyyy-MM-dd")},
                       {"medical_certificate_expiry", i == 1 ? QVariant() : QVariant(kToday.toString("yyyy-MM-dd"))}});
    }
    // Keys are kept in the order of the listing, not of insertion: ids.drivers[1] is the second
    // driver that get_all_drivers() returns, which need not be names[1]. A listing sorted
    // differently by the two databases would therefore give vehicles to different drivers and show
    // up in many later answers.
    const QList<Record> drivers = db.get_all_drivers();
    for (int i = 0; i < 3; ++i)
        ids.drivers[i] = drivers.at(i).integer("id");

    const char* const plates[] = {"О777ОО77", "B123BB77", "а001аа99", "Е500КХ50"};
    for (int i = 0; i < 4; ++i) {
        at("2025-01-05 09:00:00"); // four vehicles created in the same second
        // Mileages are 137999, 237999, 337999 and 437999. Insurance dates go from 10 to 13 March
        // while the inspection date is 13 March for all four, so one date column is spread out and
        // the other is all ties. The fourth vehicle starts without a driver.
        ids.vehicles[i] = db.add_vehicle({{"license_plate", QString::fromUtf8(plates[i])},
                                          {"brand", i % 2 ? "КАМАЗ" : "Volvo"},
                                          {"model", "FH " + QString::number(i)},
                                          {"year", 2015 + i},
                                          {"engine_volume", 12.8},
                                          {"current_mileage", 100000 * (i + 1) + 37999},
                                          {"osago_date", kToday.addDays(i).toString("yyyy-MM-dd")},
                                          {"inspection_date", kToday.addDays(3).toString("yyyy-MM-dd")},
                                          {"driver_id", i < 3 ? QVariant(ids.drivers[i]) : QVariant()}});
    }
    // Assignments that start on one day, with and without a time, one of them ended.
    at("2025-02-01 10:00:00");
    // Vehicle 0 passes from drivers[0] to drivers[1] while the clock stands at 10:00, so this
    // change happens at a time of day, whereas the assignment added next gives the same day as a
    // bare date.
    db.update_vehicle(ids.vehicles[0], {{"driver_id", ids.drivers[1]}});
    // Vehicle 3, created without a driver, gets a closed assignment that ends on 20 February at
    // 18:00, then an open one with another driver from the 21st.
    db.add_assignment({{"driver_id", ids.drivers[2]},
                       {"vehicle_id", ids.vehicles[3]},
                       {"assignment_date", "2025-02-01"},
                       {"unassignment_date", "2025-02-20 18:00:00"},
                       {"notes", ""}});
    db.add_assignment(
        {{"driver_id", ids.drivers[0]}, {"vehicle_id", ids.vehicles[3]}, {"assignment_date", "2025-02-21"}});

    // Ledgers: runs of equal dates and equal stamps, amounts that need every bit.
    const char* const income_types[] = {"Наработка ТС", "Аренда ТС", "Прочие доходы"};
    const char* const expense_kinds[] = {"Дизельное топливо", "Запчасти", "Автошины"};
    // Each date is used by two neighbouring rows, from 1 to 12 February. The creation second
    // follows i % 3 instead, so insertion order and stamp order disagree on some days: on 1
    // February row 0 is stamped 12:00:01 and row 1 12:00:00, on 2 February row 2 has :00 and row 3
    // :01. An ordering that leaves such ties open can come out differently on the two databases.
    for (int i = 0; i < 24; ++i) {
        at(i % 3 ? "2025-02-15 12:00:00" : "2025-02-15 12:00:01");
        const QString date = QDate(2025, 2, 1).addDays(i / 2).toString("yyyy-MM-dd");
        // Rows 4, 9, 14 and 19 belong to no vehicle; the rest go round the four vehicles by i % 4.
        const QVariant vehicle = i % 5 == 4 ? QVariant() : QVariant(ids.vehicles[i % 4]);
        // Thirds plus 0.1 have no exact binary form, so a column that stored money with fewer
        // digits than a double would return another number. The description alternates between no
        // value and a text.
        db.add_income({{"date", date},
                       {"income_type", QString::fromUtf8(income_types[i % 3])},
                       {"vehicle_id", vehicle},
                       {"amount", 1000.0 / 3.0 * (i + 1) + 0.1},
                       {"description", i % 2 ? QVariant("рейс") : QVariant()}});
        // The first amount, 0.1 * 7, is 0.7000000000000001 as a double. Unlike the incomes, the
        // description here is an empty text in each row.
        db.add_expense({{"date", date},
                        {"category", QString::fromUtf8(expense_kinds[i % 3])},
                        {"vehicle_id", vehicle},
                        {"amount", 0.1 * (i + 7)},
                        {"description", ""}});
    }
    // Two taxes fall on 31 January and two on 28 February, since addMonths() cuts the 31st down to
    // the last day of a shorter month. Equal dates thus sit on month ends, where the period of
    // get_taxes_sum also stops.
    for (int i = 0; i < 4; ++i)
        db.add_tax({{"date", QDate(2025, 1, 31).addMonths(i / 2).toString("yyyy-MM-dd")},
                    {"tax_type", i % 2 ? "НДС" : "Транспортный налог"},
                    {"amount", 12345.67 * (i + 1)}});
    // The articles are the ones the store already has, as the fixture adds none. Steps of 13 take
    // entries 0, 13, 26, 39, 52 and 65, so the list must hold at least 66; a shorter one would be
    // read past its end.
    const QList<Record> articles = db.get_infrastructure_categories();
    for (int i = 0; i < 6; ++i)
        db.add_infrastructure_expense({{"date", QDate(2025, 2, 3 + i / 2).toString("yyyy-MM-dd")},
                                       {"category_id", articles.at(i * 13).value("id")},
                                       {"amount", 999.99 + i},
                                       {"description", "хоз"}});
    const char* const works[] = {"Замена масла", "замена масла", "ТО-1", "Ремонт"};
    // Dates come in runs of three (1, 1, 1, 2, 2, 2, 3, 3 February). Each work type appears twice,
    // four rows apart and on the same vehicle, and two of the types differ only in the case of one
    // letter. Rows 0, 3 and 6 have no work cost but do have a parts cost, so sums meet a missing
    // value next to a real one.
    for (int i = 0; i < 8; ++i) {
        db.add_maintenance({{"date", QDate(2025, 2, 1 + i / 3).toString("yyyy-MM-dd")},
                            {"vehicle_id", ids.vehicles[i % 4]},
                            {"mileage", 100000 * (i % 4 + 1) + i},
                            {"work_type", QString::fromUtf8(works[i % 4])},
                            {"work_cost", i % 3 ? QVariant(1500.5 * i) : QVariant()},
                            {"parts_cost", 200.25}});
        // Every vehicle gets two changes on one day, the first as a bare date and the second with
        // a time. As text "2025-01-20" sorts before "2025-01-20 16:30:00", while a comparison by
        // day alone calls them equal. The mileage tells them apart: 80000 and 84000 for vehicle 0.
        db.add_oil_change({{"date", i < 4 ? "2025-01-20" : "2025-01-20 16:30:00"},
                           {"vehicle_id", ids.vehicles[i % 4]},
                           {"mileage", 100000 * (i % 4 + 1) - 20000 + 1000 * i},
                           {"next_change_km", 38000},
                           {"executor", "СТО"}});
    }
    // The same word in three casings tests how matching treats Cyrillic letters, and the name
    // holding _ and % tests that the two LIKE wildcards mean the same on both databases.
    const char* const items[] = {"Шина 315/70", "шина 385/65", "Аккумулятор", "Фильтр_%", "ШИНА зимняя"};
    // Only odd rows look up a vehicle, so the indexes used are 1 and 3. A sixth item would read
    // ids.vehicles[5], beyond the array of four.
    for (int i = 0; i < 5; ++i)
        db.add_equipment({{"item_name", QString::fromUtf8(items[i])},
                          {"vehicle_id", i % 2 ? QVariant(ids.vehicles[i]) : QVariant()},
                          {"status", i % 2 ? "Требуется" : "Заказано"},
                          {"priority", i % 3 + 1},
                          {"price", i == 2 ? QVariant() : QVariant(12500.5 * i)}});
    db.add_calendar_note("2025-03-10", "Сверка с бухгалтерией");
    db.add_calendar_note("2025-03-10", "ТО КАМАЗа");
    db.save_company_info({{"short_name", "ООО «Рейс»"}, {"inn", "7701000000"}});
    db.set_setting("salary_percentage", "12.5");
    // The reads run after this function returns and find the clock as it is left here, on the day
    // of kToday.
    at("2025-03-10 15:00:00");
    return ids;
}

// A value as text with its kind, so that an integer and a double of the same number differ. Doubles to 15
// significant digits: the server adds a period's rows in its own order (the last bits may move).
QString dump(const QVariant& v);

// Fields are printed in the record's own order, so columns that come back in another order count
// as a difference even when their values agree. Values go through dump(), which calls back here
// for a record inside a record.
QString dump_record(const Record& r)
{
    QStringList parts;
    for (const auto& e : r.entries()) {
        QString value = dump(e.second);
        // Stamps of the database's own clock are the real time of the run, not the fixture's.
        if ((e.first == "created_at" || e.first == "updated_at") && !e.second.toString().startsWith("2025"))
            value = "<database clock>";
        parts << e.first + "=" + value;
    }
    return "{" + parts.join(", ") + "}";
}

QString dump(const QVariant& v)
{
    // Asked before the type: a QVariant can hold nothing and still carry a type, and would
    // otherwise print as 0 or as an empty text.
    if (is_no_value(v))
        return "null";
    switch (v.userType()) {
    // Both integer widths share one prefix, because a count made in code may be an int where a
    // column gives 64 bits. A whole number in a double still stands out: i:5 against d:5.
    case QMetaType::LongLong:
    case QMetaType::Int:
        return "i:" + QString::number(v.toLongLong());
    // Fifteen digits drop the noise of the last bits: 0.7000000000000001 prints as d:0.7. A
    // difference in the fifteenth digit or before it still shows.
    case QMetaType::Double:
        return "d:" + QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QString:
        return "'" + v.toString() + "'";
    case QMetaType::QStringList:
        return "[" + v.toStringList().join(" | ") + "]";
    case QMetaType::Bool:
        return v.toBool() ? "true" : "false";
    default:
        break;
    }
    // Record and its list are the program's own types, whose ids are not constants that a case
    // label could use, so they are tested after the switch.
    if (v.canConvert<Record>())
        return dump_record(v.value<Record>());
    if (v.canConvert<QList<Record>>()) {
        QStringList rows;
        for (const Record& r : v.value<QList<Record>>())
            rows << dump_record(r);
        return "[" + rows.join(",\n ") + "]";
    }
    return "?" + QString::fromLatin1(v.typeName()) + ":" + v.toString();
}

// Wraps the list whole and unsorted, so the order of the rows is part of what is compared.
QVariant rows(const QList<Record>& list)
{
    return QVariant::fromValue(list);
}
QVariant one(const std::optional<Record>& r)
{
    return r ? QVariant::fromValue(*r) : QVariant();
}
// Flattens the compact list into one line per operation. Its rows hold numbers that stand for
// texts kept by the list, and these numbers say nothing outside it, so the texts themselves are
// written out.
QVariant operations(const OperationList& list)
{
    QStringList out;
    for (int i = 0; i < list.size(); ++i) {
        const OperationList::Row& row = list.row(i);
        // kNoText is a mark and not a number of a text, so it has to be caught before list.text()
        // is asked.
        const auto text = [&](quint32 t) { return t == OperationList::kNoText ? QString("null") : list.text(t); };
        // The four texts are filled in by a single arg() call, so a percent sign followed by a
        // digit in one of them is not taken for the place of the next. The amount needs its own
        // call for the 15-digit format.
        out << QString("%1 %2 %3 %4 %5")
                   .arg(text(row.date), text(row.type), text(row.category), text(row.license_plate))
                   .arg(row.amount, 0, 'g', 15);
    }
    return out;
}
// An absent number becomes an empty QVariant and not 0, which keeps an unknown distance apart from
// a distance of zero.
QVariant opt(const std::optional<qint64>& v)
{
    return v ? QVariant(static_cast<qlonglong>(*v)) : QVariant();
}
QVariant vehicle_figures(const analytics::VehicleFigures& f)
{
    return QVariant::fromValue(Record {{"vehicle_id", opt(f.vehicle_id)},
                                       {"plate", f.plate},
                                       {"model", f.model},
                                       {"active", f.active},
                                       {"income", f.income},
                                       {"expense", f.expense},
                                       {"maintenance", f.maintenance},
                                       {"km", opt(f.km)}});
}

using Read = std::function<QVariant(DatabaseManager&, const Ids&)>;

// Every read operation, by name.
const QList<QPair<QString, Read>>& reads()
{
    // The name is both the key under which an answer is stored and the tag of its test row, so it
    // must be unique: a second entry of the same name would overwrite the first one's answer.
    // Entries run in this order on one shared database, so they may only read; a write would
    // change what the entries after it see.
    static const QList<QPair<QString, Read>> all = {
        {"get_all_vehicles", [](DatabaseManager& db, const Ids&) { return rows(db.get_all_vehicles()); }},
        {"get_vehicle_by_id",
         [](DatabaseManager& db, const Ids& i) { return one(db.get_vehicle_by_id(i.vehicles[0])); }},
        {"get_all_drivers", [](DatabaseManager& db, const Ids&) { return rows(db.get_all_drivers()); }},
        {"get_driver_by_id", [](DatabaseManager& db, const Ids& i) { return one(db.get_driver_by_id(i.drivers[1])); }},
        {"get_assignments", [](DatabaseManager& db, const Ids&) { return rows(db.get_assignments()); }},
        {"get_current_assignments", [](DatabaseManager& db, const Ids&) { return rows(db.get_current_assignments()); }},
        {"get_incomes", [](DatabaseManager& db, const Ids&) { return rows(db.get_incomes({}, {}, {}, {}, 100)); }},
        {"get_incomes period, vehicle",
         [](DatabaseManager& db, const Ids& i) {
             // Vehicle 1 has rows exactly on both borders: row 5 on 3 February and row 17 on 9
             // February, with row 13 on the 7th between them. Row 9 would fall in the period too
             // but has no vehicle.
             return rows(db.get_incomes("2025-02-03", "2025-02-09", i.vehicles[1], {}, 100));
         }},
        {"get_incomes category, limit",
         [](DatabaseManager& db, const Ids&) { return rows(db.get_incomes({}, {}, "Все", "Аренда ТС", 3)); }},
        {"get_incomes_summary", [](DatabaseManager& db, const Ids&) { return rows(db.get_incomes_summary()); }},
        {"get_income_categories_with_all",
         [](DatabaseManager& db, const Ids&) { return QVariant(db.get_income_categories_with_all()); }},
        {"get_expenses", [](DatabaseManager& db, const Ids&) { return rows(db.get_expenses({}, {}, {}, {}, 100)); }},
        {"get_expenses filtered",
         [](DatabaseManager& db, const Ids& i) {
             // The vehicle and the category meet only in rows 10 and 22, dated 6 and 12 February,
             // with amounts of 1.7 and 2.9.
             return rows(db.get_expenses("2025-02-05", "", i.vehicles[2], "Запчасти", 20));
         }},
        {"get_diesel_expense",
         [](DatabaseManager& db, const Ids&) { return QVariant(db.get_diesel_expense("2025-02-01", "2025-02-10")); }},
        {"get_taxes", [](DatabaseManager& db, const Ids&) { return rows(db.get_taxes()); }},
        {"get_taxes limit", [](DatabaseManager& db, const Ids&) { return rows(db.get_taxes("2025-01-01", "", 2)); }},
        {"get_taxes_sum", [](DatabaseManager& db, const Ids&) { return QVariant(db.get_taxes_sum("", "2025-02-28")); }},
        {"get_infrastructure_expenses",
         [](DatabaseManager& db, const Ids&) { return rows(db.get_infrastructure_expenses()); }},
        {"get_infrastructure_expenses type, limit",
         [](DatabaseManager& db, const Ids&) {
             return rows(db.get_infrastructure_expenses("2025-02-01", "2025-02-28", "salary", {}, 1));
         }},
        {"get_infrastructure_summary",
         [](DatabaseManager& db, const Ids&) { return rows(db.get_infrastructure_summary()); }},
        {"get_infrastructure_categories",
         [](DatabaseManager& db, const Ids&) { return rows(db.get_infrastructure_categories()); }},
        {"get_infrastructure_categories_by_type",
         [](DatabaseManager& db, const Ids&) { return rows(db.get_infrastructure_categories_by_type("building")); }},
        {"get_infrastructure_total",
         [](DatabaseManager& db, const Ids&) { return QVariant(db.get_infrastructure_total("2025-02-04", "")); }},
        {"get_dashboard_stats",
         [](DatabaseManager& db, const Ids&) {
             return QVariant::fromValue(db.get_dashboard_stats("2025-01-01", "2025-03-31"));
         }},
        {"get_upcoming_events 7", [](DatabaseManager& db, const Ids&) { return rows(db.get_upcoming_events(7)); }},
        {"get_upcoming_events 0", [](DatabaseManager& db, const Ids&) { return rows(db.get_upcoming_events(0)); }},
        {"get_recent_operations", [](DatabaseManager& db, const Ids&) { return rows(db.get_recent_operations()); }},
        {"get_recent_operations period, limit",
         [](DatabaseManager& db, const Ids&) { return rows(db.get_recent_operations("2025-02-03", "2025-02-08", 7)); }},
        {"get_recent_operation_list",
         [](DatabaseManager& db, const Ids&) {
             return operations(db.get_recent_operation_list("2025-01-01", "2025-12-31"));
         }},
        {"get_overview",
         [](DatabaseManager& db, const Ids&) {
             const auto o = db.get_overview("2025-02-02", "2025-02-09");
             return QVariantList {QVariant::fromValue(o.stats), operations(o.operations)};
         }},
        {"calculate_driver_salary",
         [](DatabaseManager& db, const Ids& i) {
             // This driver takes over vehicle 0 at 10:00 on 1 February, the first day of the
             // period, so a moment with a time of day meets a border given as a bare date.
             return QVariant::fromValue(db.calculate_driver_salary(i.drivers[1], "2025-02-01", "2025-02-28"));
         }},
        {"calculate_all_drivers_salary",
         [](DatabaseManager& db, const Ids&) {
             const Record all = db.calculate_all_drivers_salary("2025-01-01", "2025-03-31");
             return QVariantList {all.value("drivers"), all.value("summary")};
         }},
        {"get_maintenance", [](DatabaseManager& db, const Ids&) { return rows(db.get_maintenance()); }},
        {"get_maintenance work type, limit",
         [](DatabaseManager& db, const Ids&) { return rows(db.get_maintenance("Все", "замена масла", 5)); }},
        {"get_maintenance vehicle, no limit",
         [](DatabaseManager& db, const Ids& i) { return rows(db.get_maintenance(i.vehicles[2], {}, -1)); }},
        {"get_maintenance_work_types",
         [](DatabaseManager& db, const Ids&) { return QVariant(db.get_maintenance_work_types()); }},
        {"get_oil_changes", [](DatabaseManager& db, const Ids&) { return rows(db.get_oil_changes()); }},
        {"get_oil_changes vehicle",
         [](DatabaseManager& db, const Ids& i) { return rows(db.get_oil_changes(i.vehicles[1], 2)); }},
        {"get_report_rows, every ledger, a period and all dates",
         [](DatabaseManager& db, const Ids&) {
             using L = DatabaseManager::ReportLedger;
             QVariantList all;
             for (const L ledger :
                  {L::Incomes, L::Expenses, L::Taxes, L::Infrastructure, L::Maintenance, L::OilChanges}) {
                 all << rows(db.get_report_rows(ledger, "2025-02-01", "2025-02-28"));
                 all << rows(db.get_report_rows(ledger, {}, {}));
             }
             return QVariant(all);
         }},
        {"get_equipment", [](DatabaseManager& db, const Ids&) { return rows(db.get_equipment()); }},
        {"get_equipment category (LIKE folds Latin letters only)",
         [](DatabaseManager& db, const Ids&) { return rows(db.get_equipment("Все", "Все ТС", "Шина")); }},
        {"get_equipment category with _ and %",
         [](DatabaseManager& db, const Ids&) { return rows(db.get_equipment({}, {}, "Фильтр_")); }},
        {"get_equipment status, vehicle",
         [](DatabaseManager& db, const Ids& i) { return rows(db.get_equipment("Требуется", i.vehicles[1], {})); }},
        {"get_equipment_categories",
         [](DatabaseManager& db, const Ids&) { return QVariant(db.get_equipment_categories()); }},
        {"get_company_info",
         [](DatabaseManager& db, const Ids&) { return QVariant::fromValue(db.get_company_info()); }},
        {"get_calendar_notes",
         [](DatabaseManager& db, const Ids&) { return rows(db.get_calendar_notes("2025-03-10")); }},
        {"get_setting",
         [](DatabaseManager& db, const Ids&) { return QVariant(db.get_setting("salary_percentage", "x")); }},
        // Streamed rows, through the row reader and through SQLite's own statement (a server's rows reach
        // that through a private in-memory copy): the same kinds and values on both.
        {"each_row, row reader",
         [](DatabaseManager& db, const Ids&) {
             QStringList out;
             db.with_connection([&](Connection& c) {
                 // ORDER BY is needed: without it SQL promises no order, and equal tables could
                 // give their rows in different sequences.
                 c.each_row("SELECT id, date, amount, description, vehicle_id FROM incomes ORDER BY id", {},
                            [&](const RowReader& row) {
                                QStringList cells;
                                // The column's kind is put before its value, so the row reader has
                                // to report the same kind on both databases and not just a value
                                // that looks the same.
                                for (int i = 0; i < row.columns(); ++i)
                                    cells << QString::number(int(row.type(i))) + ":" + dump(row.value(i));
                                out << cells.join(",");
                            });
             });
             return QVariant(out);
         }},
        {"each_row, SQLite's statement",
         [](DatabaseManager& db, const Ids&) {
             QStringList out;
             db.with_connection([&](Connection& c) {
                 // The callback's sqlite3_stmt* parameter picks the other form of each_row. The
                 // alias "day" shows whether a renamed column keeps its new name on the way into
                 // the statement.
                 c.each_row("SELECT id, date AS day, amount, description, vehicle_id FROM incomes ORDER BY id", {},
                            [&](sqlite3_stmt* st) {
                                QStringList cells;
                                // The type is asked for before the text, because
                                // sqlite3_column_text() may convert the value and the type is
                                // undefined after that. A NULL gives a null pointer, which
                                // fromUtf8() turns into an empty string, so a missing vehicle
                                // prints as "vehicle_id:5:".
                                for (int i = 0; i < sqlite3_column_count(st); ++i)
                                    cells << QString("%1:%2:%3")
                                                 .arg(QString::fromUtf8(sqlite3_column_name(st, i)))
                                                 .arg(sqlite3_column_type(st, i))
                                                 .arg(QString::fromUtf8(
                                                     reinterpret_cast<const char*>(sqlite3_column_text(st, i))));
                                out << cells.join(",");
                            });
             });
             return QVariant(out);
         }},
        {"analytics: period figures",
         [](DatabaseManager& db, const Ids&) {
             const auto p = analytics::period_figures(db, QDate(2025, 2, 1), QDate(2025, 2, 28), kToday);
             QVariantList out {p.total_income, p.total_expense, p.total_maintenance, vehicle_figures(p.no_vehicle)};
             for (const auto& v : p.vehicles)
                 out << vehicle_figures(v);
             return out;
         }},
        {"analytics: twelve months",
         [](DatabaseManager& db, const Ids& i) {
             QVariantList out;
             for (const QVariant& vehicle : {QVariant(), QVariant(i.vehicles[1])}) {
                 for (const auto& m : analytics::monthly_figures(db, QDate(2025, 3, 1), vehicle))
                     out << m.month.toString("yyyy-MM") << m.income << m.expense;
             }
             return out;
         }},
        {"analytics: first record date",
         [](DatabaseManager& db, const Ids&) {
             const auto d = analytics::first_record_date(db);
             return d ? QVariant(d->toString("yyyy-MM-dd")) : QVariant();
         }},
        {"document check: due items",
         [](DatabaseManager& db, const Ids&) {
             QStringList out;
             // Either figure may be absent from an item; -999 then stands in its place, so that
             // absence differs from a real 0.
             for (const auto& item : document_check::collect_due_items(db, kToday))
                 out << QString("%1|%2|%3|%4|%5|%6")
                            .arg(item.holder, item.document, item.due, item.state)
                            .arg(item.days_left.value_or(-999))
                            .arg(item.km_left.value_or(-999));
             return QVariant(out);
         }},
    };
    return all;
}

} // namespace

// The work is done once, in initTestCase(), which fills both maps with printed answers. The
// data-driven test then only compares strings, giving one result per operation, so a disagreement
// in one does not hide the others.
class StoreBackendsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void read_operations_agree_data();
    void read_operations_agree();

private:
    // Printed answers by operation name, one map per database.
    QMap<QString, QString> on_file_;
    QMap<QString, QString> on_server_;
};

// Qt Test runs this first, and a skip or a failure here keeps the other tests from running on
// empty maps.
void StoreBackendsTest::initTestCase()
{
    if (!testing_on_server())
        QSKIP("compares the file with a server: run with a server (scripts/test.sh starts one)");
    for (const bool server : {false, true}) {
        // Each home lasts for one pass of the loop, so the two databases are never open side by
        // side here. Default means the server at this point, as the check above has let only such
        // a run through.
        TestHome home(server ? TestHome::Backend::Default : TestHome::Backend::File);
        DatabaseManager& db = home.db();
        // Without this check a home that fell back to the file would compare the file with itself,
        // and everything would agree.
        QCOMPARE(db.is_server(), server);
        const Ids ids = build_fixture(db);
        // Answers are turned into text at once, while the database they came from still exists.
        for (const auto& read : reads())
            (server ? on_server_ : on_file_).insert(read.first, dump(read.second(db, ids)));
    }
}

// Rows come from the same list that filled the maps, so a new entry in reads() gets its test
// without a change here.
void StoreBackendsTest::read_operations_agree_data()
{
    QTest::addColumn<QString>("operation");
    for (const auto& read : reads())
        QTest::newRow(qPrintable(read.first)) << read.first;
}

void StoreBackendsTest::read_operations_agree()
{
    QFETCH(QString, operation);
    // Two empty answers would agree and prove nothing, so the file's answer must hold something. A
    // name absent from the map also yields an empty string and stops here.
    QVERIFY2(!on_file_.value(operation).isEmpty() && on_file_.value(operation) != "[]", qPrintable(operation));
    QCOMPARE(on_server_.value(operation), on_file_.value(operation));
}

// Runs with a QCoreApplication, so no display is needed. The .moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(StoreBackendsTest)
#include "store_backends_test.moc"
