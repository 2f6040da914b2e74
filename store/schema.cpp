// The whole schema: the fourteen tables, the eight settings and the default infrastructure categories.
// Nothing else in the program creates or alters a table.
#include "store/schema.h"

#include <cstring>
#include <mutex>

namespace schema {

namespace {

// SQLite accepts AUTOINCREMENT only on a column typed exactly INTEGER, so every id column below
// pairs this text with that type. The keyword also keeps the id of a deleted row from being handed
// out again.
constexpr const char* kId = "PRIMARY KEY AUTOINCREMENT";
// The default applies when an INSERT leaves the column out. An UPDATE does not touch it, so
// updated_at stays at the insertion time unless the updating statement sets it. SQLite writes this
// value in UTC.
constexpr const char* kNow = "DEFAULT CURRENT_TIMESTAMP";

// Each entry is a table name, its columns as name, type and constraints, and then the constraints
// that span columns. Vehicles refers to drivers, which comes after it: SQLite looks up the parent
// table when rows are changed, not when the table is created, so that order works there. SQLite
// carries out the ON DELETE rules only while foreign key enforcement is on for the connection.
std::vector<Table> build_tables()
{
    std::vector<Table> t;
    // A deactivated vehicle keeps its row, so its license plate stays taken under the UNIQUE rule.
    // Deleting a driver clears driver_id here and leaves the vehicle.
    t.push_back({"vehicles",
                 {{"id", "INTEGER", kId},
                  {"license_plate", "TEXT", "NOT NULL UNIQUE"},
                  {"vin", "TEXT", ""},
                  {"brand", "TEXT", "NOT NULL"},
                  {"model", "TEXT", "NOT NULL"},
                  {"year", "INTEGER", ""},
                  {"category", "TEXT", ""},
                  {"engine_type", "TEXT", ""},
                  {"engine_volume", "REAL", ""},
                  {"engine_power", "INTEGER", ""},
                  {"max_weight", "INTEGER", ""},
                  {"empty_weight", "INTEGER", ""},
                  {"color", "TEXT", ""},
                  {"country", "TEXT", ""},
                  {"tachograph_date", "TEXT", ""},
                  {"osago_date", "TEXT", ""},
                  {"inspection_date", "TEXT", ""},
                  {"platon_device_date", "TEXT", ""},
                  {"driver_id", "INTEGER", "REFERENCES drivers (id) ON DELETE SET NULL"},
                  {"current_mileage", "INTEGER", "DEFAULT 0"},
                  {"notes", "TEXT", ""},
                  {"is_active", "INTEGER", "DEFAULT 1"},
                  {"created_at", "TIMESTAMP", kNow},
                  {"updated_at", "TIMESTAMP", kNow}},
                 {}});
    // Names are not unique, so two drivers may share one and have to be told apart by id. The
    // salary list for all drivers takes only rows with is_active = 1.
    t.push_back({"drivers",
                 {{"id", "INTEGER", kId},
                  {"full_name", "TEXT", "NOT NULL"},
                  {"phone", "TEXT", ""},
                  {"driver_license", "TEXT", ""},
                  {"license_category", "TEXT", ""},
                  {"license_expiry_date", "TEXT", ""},
                  {"medical_certificate_expiry", "TEXT", ""},
                  {"employment_date", "TEXT", ""},
                  {"birth_date", "TEXT", ""},
                  {"address", "TEXT", ""},
                  {"notes", "TEXT", ""},
                  {"is_active", "INTEGER", "DEFAULT 1"},
                  {"created_at", "TIMESTAMP", kNow},
                  {"updated_at", "TIMESTAMP", kNow}},
                 {}});
    // A driver may return to the same vehicle under another start date, but the same start cannot
    // be entered twice. This matters for salaries, which count an income once per covering row:
    // with a repeated row, an income of 1000 would add 2000. Periods with different starts may
    // still overlap. A null or empty unassignment_date means the assignment is running.
    t.push_back({"driver_vehicle_assignment",
                 {{"id", "INTEGER", kId},
                  {"driver_id", "INTEGER", "NOT NULL REFERENCES drivers (id) ON DELETE CASCADE"},
                  {"vehicle_id", "INTEGER", "NOT NULL REFERENCES vehicles (id) ON DELETE CASCADE"},
                  {"assignment_date", "TEXT", "NOT NULL"},
                  {"unassignment_date", "TEXT", ""},
                  {"notes", "TEXT", ""},
                  {"created_at", "TIMESTAMP", kNow},
                  {"updated_at", "TIMESTAMP", kNow}},
                 {"UNIQUE (driver_id, vehicle_id, assignment_date)"}});
    // Deleting a vehicle keeps its incomes with a null vehicle_id. They stay in the income report,
    // which uses a LEFT JOIN, but drop out of driver salaries, which need a vehicle to match.
    // Salaries select by income_type and do not read category.
    t.push_back({"incomes",
                 {{"id", "INTEGER", kId},
                  {"date", "TEXT", "NOT NULL"},
                  {"income_type", "TEXT", "NOT NULL"},
                  {"category", "TEXT", ""},
                  {"vehicle_id", "INTEGER", "REFERENCES vehicles (id) ON DELETE SET NULL"},
                  {"amount", "REAL", "NOT NULL"},
                  {"description", "TEXT", ""},
                  {"created_at", "TIMESTAMP", kNow},
                  {"updated_at", "TIMESTAMP", kNow}},
                 {}});
    // The vehicle is optional and is cleared when the vehicle is deleted, so the expense still
    // counts in reports, with no plate. Unlike in incomes, category is required here, and it is
    // the column the report shows.
    t.push_back({"expenses",
                 {{"id", "INTEGER", kId},
                  {"date", "TEXT", "NOT NULL"},
                  {"category", "TEXT", "NOT NULL"},
                  {"vehicle_id", "INTEGER", "REFERENCES vehicles (id) ON DELETE SET NULL"},
                  {"amount", "REAL", "NOT NULL"},
                  {"description", "TEXT", ""},
                  {"created_at", "TIMESTAMP", kNow},
                  {"updated_at", "TIMESTAMP", kNow}},
                 {}});
    // A tax belongs to no vehicle; the report query supplies an empty text in the vehicle column
    // so that its rows have the same shape as those of incomes and expenses.
    t.push_back({"taxes",
                 {{"id", "INTEGER", kId},
                  {"date", "TEXT", "NOT NULL"},
                  {"tax_type", "TEXT", "NOT NULL"},
                  {"amount", "REAL", "NOT NULL"},
                  {"description", "TEXT", ""},
                  {"created_at", "TIMESTAMP", kNow},
                  {"updated_at", "TIMESTAMP", kNow}},
                 {}});
    // Deleting a vehicle deletes its maintenance log too, so deactivate the vehicle when the
    // history must remain. Both costs become 0 when left out of an INSERT, but an explicit NULL is
    // still accepted.
    t.push_back({"maintenance",
                 {{"id", "INTEGER", kId},
                  {"date", "TEXT", "NOT NULL"},
                  {"vehicle_id", "INTEGER", "NOT NULL REFERENCES vehicles (id) ON DELETE CASCADE"},
                  {"mileage", "INTEGER", ""},
                  {"work_type", "TEXT", "NOT NULL"},
                  {"executor", "TEXT", ""},
                  {"work_cost", "REAL", "DEFAULT 0"},
                  {"parts_cost", "REAL", "DEFAULT 0"},
                  {"notes", "TEXT", ""},
                  {"created_at", "TIMESTAMP", kNow},
                  {"updated_at", "TIMESTAMP", kNow}},
                 {}});
    // Both mileage and next_change_km must be given, unlike the optional mileage in maintenance.
    // These rows are also deleted together with their vehicle.
    t.push_back({"oil_changes",
                 {{"id", "INTEGER", kId},
                  {"date", "TEXT", "NOT NULL"},
                  {"vehicle_id", "INTEGER", "NOT NULL REFERENCES vehicles (id) ON DELETE CASCADE"},
                  {"mileage", "INTEGER", "NOT NULL"},
                  {"next_change_km", "INTEGER", "NOT NULL"},
                  {"executor", "TEXT", ""},
                  {"notes", "TEXT", ""},
                  {"created_at", "TIMESTAMP", kNow},
                  {"updated_at", "TIMESTAMP", kNow}},
                 {}});
    // An item outlives its vehicle: deletion just clears vehicle_id. The single quotes around the
    // default status are part of the SQL text, and its Cyrillic letters are why create_statement
    // reads constraints as UTF-8.
    t.push_back({"equipment",
                 {{"id", "INTEGER", kId},
                  {"item_name", "TEXT", "NOT NULL"},
                  {"vehicle_id", "INTEGER", "REFERENCES vehicles (id) ON DELETE SET NULL"},
                  {"status", "TEXT", "DEFAULT 'Требуется'"},
                  {"priority", "INTEGER", "DEFAULT 3"},
                  {"price", "REAL", ""},
                  {"notes", "TEXT", ""},
                  {"created_at", "TIMESTAMP", kNow},
                  {"updated_at", "TIMESTAMP", kNow}},
                 {}});
    // The date is not unique, so one day can hold several notes.
    t.push_back({"calendar_notes",
                 {{"id", "INTEGER", kId},
                  {"date", "TEXT", "NOT NULL"},
                  {"note", "TEXT", "NOT NULL"},
                  {"created_at", "TIMESTAMP", kNow},
                  {"updated_at", "TIMESTAMP", kNow}},
                 {}});
    // Registration and account numbers are TEXT because a numeric column would drop leading zeros.
    // No field is required, and the table itself does not limit the number of rows.
    t.push_back({"company_info",
                 {{"id", "INTEGER", kId},
                  {"full_name", "TEXT", ""},
                  {"short_name", "TEXT", ""},
                  {"legal_address", "TEXT", ""},
                  {"actual_address", "TEXT", ""},
                  {"postal_address", "TEXT", ""},
                  {"ogrn", "TEXT", ""},
                  {"inn", "TEXT", ""},
                  {"kpp", "TEXT", ""},
                  {"okato", "TEXT", ""},
                  {"okved", "TEXT", ""},
                  {"bank_account", "TEXT", ""},
                  {"director", "TEXT", ""},
                  {"chief_accountant", "TEXT", ""},
                  {"phone", "TEXT", ""},
                  {"email", "TEXT", ""},
                  {"website", "TEXT", ""},
                  {"created_at", "TIMESTAMP", kNow},
                  {"updated_at", "TIMESTAMP", kNow}},
                 {}});
    // The key is the primary key, so a setting has one row, found by its name. Values are kept as
    // text whatever they mean; salary_percentage, for example, is parsed into a number when it is
    // read.
    t.push_back(
        {"settings", {{"key", "TEXT", "PRIMARY KEY"}, {"value", "TEXT", ""}, {"updated_at", "TIMESTAMP", kNow}}, {}});
    // Uniqueness covers the pair, so the same name may appear under two category types but not
    // twice under one.
    t.push_back({"infrastructure_categories",
                 {{"id", "INTEGER", kId},
                  {"category_type", "TEXT", "NOT NULL"},
                  {"name", "TEXT", "NOT NULL"},
                  {"is_active", "INTEGER", "DEFAULT 1"},
                  {"created_at", "TIMESTAMP", kNow},
                  {"updated_at", "TIMESTAMP", kNow}},
                 {"UNIQUE (category_type, name)"}});
    // Deleting a category deletes all expenses booked on it and so changes past totals; setting
    // is_active to 0 on the category leaves them in place. Since category_id is required, the
    // report can use an inner join without losing rows.
    t.push_back({"infrastructure_expenses",
                 {{"id", "INTEGER", kId},
                  {"date", "TEXT", "NOT NULL"},
                  {"category_id", "INTEGER", "NOT NULL REFERENCES infrastructure_categories (id) ON DELETE CASCADE"},
                  {"amount", "REAL", "NOT NULL"},
                  {"description", "TEXT", ""},
                  {"created_at", "TIMESTAMP", kNow},
                  {"updated_at", "TIMESTAMP", kNow}},
                 {}});
    return t;
}

} // namespace

// The comparison is exact and case-sensitive, although SQLite ignores case in column names: "vin"
// is found in vehicles, "VIN" is not.
bool Table::has_column(const QString& column) const
{
    for (const Column& c : columns) {
        if (column == QLatin1String(c.name))
            return true;
    }
    return false;
}

// For settings this gives the lines "key TEXT PRIMARY KEY", "value TEXT" and "updated_at TIMESTAMP
// DEFAULT CURRENT_TIMESTAMP" inside the parentheses. Because of IF NOT EXISTS, running it against
// an existing table changes nothing, so a column added to the list above does not reach a database
// that already has the table this way.
QString Table::create_statement() const
{
    QStringList parts;
    for (const Column& c : columns) {
        // Names and types are plain ASCII, while constraints may hold other letters. A column
        // without constraints must carry an empty text, not a null pointer, because its length is
        // measured next.
        QString part = QStringLiteral("%1 %2").arg(QLatin1String(c.name), QLatin1String(c.type));
        if (std::strlen(c.constraints) > 0)
            part += QLatin1Char(' ') + QString::fromUtf8(c.constraints);
        parts << part;
    }
    // SQL requires table constraints after the last column definition, so they are appended once
    // the columns are done.
    for (const char* tc : table_constraints)
        parts << QString::fromUtf8(tc);
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\n    %2\n)")
        .arg(QLatin1String(name), parts.join(QStringLiteral(",\n    ")));
}

// The list is built on the first call, which C++ guards against concurrent threads, and is not
// changed afterwards. References and pointers into it stay valid until the program shuts down.
const std::vector<Table>& tables()
{
    static const std::vector<Table> all = build_tables();
    return all;
}

// Searches the built-in tables and gives null for an unknown name, so check the result before use.
// Tables added through register_module_table are kept in a separate list and are not found here.
// The match is case-sensitive.
const Table* find_table(const QString& name)
{
    for (const Table& t : tables()) {
        if (name == QLatin1String(t.name))
            return &t;
    }
    return nullptr;
}

namespace {

// A static inside a function is created on first use, so registration works even from the
// initializer of a global object in another source file.
std::mutex& module_tables_mutex()
{
    static std::mutex m;
    return m;
}

// Hands out the bare list without locking; hold module_tables_mutex for as long as the reference
// is in use.
std::vector<Table>& declared_module_tables()
{
    static std::vector<Table> declared;
    return declared;
}

} // namespace

// Registering a name again replaces the earlier definition in its old position, so repeated calls
// leave one entry per name. The copy still points to the caller's constraint texts, so these must
// live as long as the program, as string literals do.
void register_module_table(const Table& table)
{
    const std::lock_guard<std::mutex> lock(module_tables_mutex());
    for (Table& t : declared_module_tables()) {
        // Compares the characters; == on two C strings would compare addresses and could miss an
        // equal name.
        if (qstrcmp(t.name, table.name) == 0) {
            t = table;
            return;
        }
    }
    declared_module_tables().push_back(table);
}

// Returns a copy, so the caller can walk it without the lock while other threads register tables.
// Later registrations do not show up in it.
std::vector<Table> module_tables()
{
    const std::lock_guard<std::mutex> lock(module_tables_mutex());
    // The copy is finished before the lock is released on return.
    return declared_module_tables();
}

// Pairs of an object's name and the PostgreSQL statement that creates it. The function has to come
// first because each trigger refers to it, so run the statements in list order and after the
// tables exist. CREATE OR REPLACE lets them be run again on a database that already has them.
QList<ServerObject> server_objects()
{
    // Every change of a table tells the other seats its table's name (once per statement; the server sends
    // it when the transaction commits and drops repeats within one), so they reload what shows it.
    QList<ServerObject> out {
        {QStringLiteral("korvella_notify_change"),
         QStringLiteral("CREATE OR REPLACE FUNCTION korvella_notify_change() RETURNS trigger LANGUAGE plpgsql "
                        "AS $body$ BEGIN PERFORM pg_notify('korvella_changes', TG_TABLE_NAME); RETURN NULL; "
                        "END $body$")}};
    // One trigger per built-in table, its name ending in the table's name, so taxes and incomes
    // get separate ones. Module tables are not walked here and get no trigger from this list.
    for (const Table& t : tables()) {
        const QString name = QStringLiteral("korvella_notify_%1").arg(QLatin1String(t.name));
        out.append({name,
                    QStringLiteral("CREATE OR REPLACE TRIGGER %1 AFTER INSERT OR UPDATE OR DELETE ON %2 "
                                   "FOR EACH STATEMENT EXECUTE FUNCTION korvella_notify_change()")
                        .arg(name, QLatin1String(t.name))});
    }
    return out;
}

// Keys with their initial values, all as text. The salary percentage of 15 equals the fallback
// that salary_percentage() uses when the setting is absent; change both together.
const std::vector<std::pair<const char*, const char*>>& default_settings()
{
    // Category lists are joined with commas, so a single category name cannot contain one. The
    // first income category must match, letter for letter, the income type that the salary queries
    // look for; incomes saved under a changed name would not count towards salaries.
    static const std::vector<std::pair<const char*, const char*>> all = {
        {"theme", "light"},
        {"salary_percentage", "15"},
        {"oil_change_interval", "38000"},
        {"income_categories", "Наработка ТС,Аренда ТС,Прочие доходы"},
        {"expense_categories",
         "Дизельное топливо,Автошины,Масла и жидкости,Запчасти,Шиномонтаж,Навигация,Моторист,"
         "Автоэлектрик,Прочие расходы,Техобслуживание"},
        {"tax_categories", "Транспортный налог,Налог на прибыль,НДС,Налог на имущество,Земельный налог,Прочие налоги"},
        {"enable_notifications", "1"},
        {"show_important_events_once", "0"},
    };
    return all;
}

// Gives pairs of category type and name, in the order of those columns in
// infrastructure_categories: 30 purchase, 21 salary and 30 building entries, 81 in all.
const std::vector<std::pair<QString, QString>>& default_infrastructure_categories()
{
    // The lambda is called on the spot, so the lists are put together once, on the first call, and
    // the result can be const.
    static const std::vector<std::pair<QString, QString>> all = [] {
        // Plain literals become QString by being read as UTF-8, so this source has to be saved in
        // that encoding. A name must not be repeated within a list, since the table refuses a
        // second equal pair of type and name.
        const QStringList purchase = {"Уголь",       "Электроды",
                                      "Лопаты",      "Болты",
                                      "Гайки",       "Шурупы",
                                      "Гвозди",      "Краска",
                                      "Кисти",       "Валики",
                                      "Перчатки",    "Ведра",
                                      "Трос",        "Канат",
                                      "Цемент",      "Песок",
                                      "Щебень",      "Доски",
                                      "Брус",        "Провод",
                                      "Кабель",      "Лампочки",
                                      "Выключатели", "Розетки",
                                      "Трубы",       "Фитинги",
                                      "Краны",       "Запчасти для оборудования",
                                      "Инструменты", "Смазочные материалы"};
        // These are job titles that serve as expense categories; they are not linked to the
        // drivers table or to the salaries calculated from incomes.
        const QStringList salary = {"Инженер",
                                    "Главный бухгалтер",
                                    "Бухгалтер",
                                    "Сторож",
                                    "Разнорабочий",
                                    "Уборщик",
                                    "Электрик",
                                    "Сантехник",
                                    "Сварщик",
                                    "Токарь",
                                    "Фрезеровщик",
                                    "Механик",
                                    "Начальник цеха",
                                    "Мастер",
                                    "Кладовщик",
                                    "Грузчик",
                                    "Водитель погрузчика",
                                    "Офис-менеджер",
                                    "Секретарь",
                                    "Кадровик",
                                    "Экономист"};
        const QStringList building = {"Ремонт кровли",
                                      "Ремонт фасада",
                                      "Ремонт стен",
                                      "Ремонт полов",
                                      "Отопление",
                                      "Электрика",
                                      "Водоснабжение",
                                      "Канализация",
                                      "Вентиляция",
                                      "Кондиционирование",
                                      "Уборка территории",
                                      "Вывоз мусора",
                                      "Охрана",
                                      "Коммунальные платежи",
                                      "Электроэнергия",
                                      "Вода",
                                      "Газ",
                                      "Интернет и связь",
                                      "Канцелярия",
                                      "Хозяйственные товары",
                                      "Бытовая химия",
                                      "Противопожарное оборудование",
                                      "Охрана труда",
                                      "Спецодежда",
                                      "Дератизация",
                                      "Озеленение",
                                      "Уборка снега",
                                      "Покраска",
                                      "Побелка",
                                      "Мелкий ремонт"};
        std::vector<std::pair<QString, QString>> out;
        // The type is added here, so a name's list decides its type: "Уголь" becomes the pair
        // "purchase", "Уголь", and the 31st pair is "salary", "Инженер". Moving a name to another
        // list makes it a different category to the UNIQUE rule.
        for (const QString& n : purchase)
            out.emplace_back(QStringLiteral("purchase"), n);
        for (const QString& n : salary)
            out.emplace_back(QStringLiteral("salary"), n);
        for (const QString& n : building)
            out.emplace_back(QStringLiteral("building"), n);
        return out;
    }();
    return all;
}

} // namespace schema
