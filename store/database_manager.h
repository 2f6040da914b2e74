// DatabaseManager: the one object through which every screen reads and writes the database file.
// Its operations are defined in one source file per record kind (vehicles.cpp, incomes.cpp, ...);
// construction, settings and the field-map conventions live in database_manager.cpp.
#pragma once

#include "store/connection.h"
#include "store/operation_list.h"
#include "store/record.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>

class ServerSession;

class DatabaseManager
{
public:
    // The one store object of the process; the first call creates the user folders,
    // the database file, its schema and its defaults. Throws when any of that fails.
    static DatabaseManager& instance();
    // Tests only: forget the object, so that the next instance() builds it anew (e.g. for another HOME).
    static void reset_instance();

    DatabaseManager(const DatabaseManager&) = delete;
    DatabaseManager& operator=(const DatabaseManager&) = delete;

    // The file of the local database. On a server the same path names the server's session in the
    // connection scope (Connection binds it), and no file exists there.
    const QString& db_path() const { return db_path_; }

    // Where the data lives. The server is chosen before the first instance(): --server (set_server_uri),
    // else KORVELLA_SERVER, else the user folder's server.conf; none of them: the local file.
    static void set_server_uri(const QString& uri);
    // The server URI that the next instance() would use, and where it came from ("--server",
    // "KORVELLA_SERVER", the configuration file's path); empty for the local file.
    struct ServerChoice
    {
        QString uri;
        QString source;
    };
    static ServerChoice server_choice();
    bool is_server() const { return server_ != nullptr; }
    // The server's URI without its password (empty on the file).
    QString server_display() const;
    ServerSession* server_session() const { return server_.get(); }

    // Creates the missing tables, then writes the missing settings and default categories.
    void init_database();
    // The same on any connection (a copy's target): read first, create what is missing, refuse an older layout.
    static void init_schema(Connection& c);

    // ---- settings ----
    // The stored value of the key, or nothing when there is no row (or it holds NULL).
    std::optional<QString> get_setting(const QString& key) const;
    // The stored value of the key, or the given default when there is no row.
    QString get_setting(const QString& key, const QString& default_value) const;
    // Stores the pair, replacing any row with that key as a whole; updated_at is the database's UTC stamp.
    void set_setting(const QString& key, const QString& value);
    // Stores every pair in the given order on one connection with one commit: either all of them
    // take their new values or, when one fails, none does. as_read, when given, holds each key as the
    // settings dialog read it (no value for a key without a row): another seat's change to one of them since
    // throws EditConflict (table "settings", the keys' values now) and stores nothing.
    void set_settings(const QList<QPair<QString, QString>>& pairs, const std::optional<Record>& as_read = std::nullopt);
    // The stored values of these keys, as set_settings() checks them (no value for a key without a row).
    Record read_settings(const QStringList& keys) const;

    // Every update_* operation (and save_company_info) takes, last, the row as the edit's dialog read it:
    // when given, the update first checks that the row still holds it (check_unchanged) and throws
    // EditConflict, storing nothing, when another seat changed it since; a row gone throws RowGone.

    // ---- vehicles ----
    // Active vehicles with driver_name, ordered by plate in plain code order; with a search text, those whose
    // plate, brand, model, VIN, notes or driver's name holds it.
    QList<Record> get_all_vehicles(const QString& search = QString()) const;
    // Adds the vehicle; with a driver in the map it also opens that driver's assignment on it,
    // dated with the vehicle's creation stamp. Both rows are committed together or not at all.
    qint64 add_vehicle(FieldMap fields);
    // The vehicle, active or not, or nothing.
    std::optional<Record> get_vehicle_by_id(qint64 id) const;
    // Updates the vehicle; a change of driver closes the vehicle's open assignment and opens one for
    // the new driver, both dated with the update stamp. A map without driver_id leaves the driver alone.
    void update_vehicle(qint64 id, FieldMap fields, const std::optional<Record>& as_read = std::nullopt);
    // Soft deletion: the vehicle's open assignment (lowest id) is closed today (UTC), the driver cleared,
    // the vehicle made inactive. Its plate stays taken.
    void delete_vehicle(qint64 id);
    // Sets the vehicle's driver alone (no value: none), closing and opening assignments as a change requires.
    void update_vehicle_driver(qint64 vehicle_id, const QVariant& driver_id);
    // Raises the vehicle's current mileage to the odometer reading when the reading is higher (updated_at
    // set to the local stamp), on the caller's connection and inside its transaction (no commit); a lower
    // or equal reading changes nothing. True when the mileage was raised. For operations of plug-ins that
    // record trips (an odometer reading at the end of a trip).
    static bool raise_vehicle_mileage_on(Connection& c, qint64 vehicle_id, qint64 mileage);

    // ---- drivers ----
    // The add convention: both stamps local, insert, commit.
    void add_driver(FieldMap fields);
    // Active drivers, ordered by full name in plain code order.
    // With a search text: those whose name, phone, licence number or notes hold it.
    QList<Record> get_all_drivers(const QString& search = QString()) const;
    // The driver, active or not, or nothing.
    std::optional<Record> get_driver_by_id(qint64 id) const;
    // The update convention; touches no vehicle and no assignment.
    void update_driver(qint64 id, FieldMap fields, const std::optional<Record>& as_read = std::nullopt);
    // Soft deletion: every open assignment of the driver is closed today (UTC) and its vehicle loses
    // its driver; then the driver is made inactive.
    void delete_driver(qint64 id);

    // ---- driver-to-vehicle assignments ----
    // Adds an assignment; without an end date it also makes its driver the vehicle's current driver.
    qint64 add_assignment(FieldMap fields);
    // The same steps on the caller's connection and inside its transaction (no commit).
    static qint64 add_assignment_on(Connection& c, FieldMap fields);
    // Every assignment with driver_name and license_plate, newest start first.
    // With a search text: those whose driver's name, plate or notes hold it.
    QList<Record> get_assignments(const QString& search = QString()) const;
    // The same, current assignments (no end date) only.
    QList<Record> get_current_assignments() const;
    std::optional<Record> get_assignment_by_id(qint64 id) const;
    // Updates the assignment; its vehicle then gets no driver when an end date is set, else its driver.
    void update_assignment(qint64 id, FieldMap fields, const std::optional<Record>& as_read = std::nullopt);
    // Removes the assignment; a current one takes the driver off its vehicle first.
    void delete_assignment(qint64 id);

    // ---- finance ledgers ----
    // Optional filter arguments: an empty date leaves its bound out; a vehicle, category or type that is
    // no value, empty text or "Все" leaves its condition out. Bounds are inclusive; listings are ordered
    // by date, latest first. A search text keeps the rows whose texts (category, description, plate)
    // hold it (search_condition); a blank one keeps every row.

    // Incomes. The income's category is its income_type.
    void add_income(FieldMap fields);
    // Every column plus the vehicle's license_plate (no value without a vehicle), at most limit rows (0 or less: all).
    QList<Record> get_incomes(const QString& start_date = QString(), const QString& end_date = QString(),
                              const QVariant& vehicle_id = QVariant(), const QString& category = QString(),
                              int limit = 20, const QString& search = QString()) const;
    // What a listing of every income under these filters adds up to: count (rows) and total (amount).
    Record get_incomes_totals(const QString& start_date, const QString& end_date, const QVariant& vehicle_id,
                              const QString& category, const QString& search = QString()) const;
    // Per income_type in the date range: category, count, total; largest total first.
    QList<Record> get_incomes_summary(const QString& start_date = QString(), const QString& end_date = QString()) const;
    std::optional<Record> get_income_by_id(qint64 income_id) const;
    void update_income(qint64 income_id, FieldMap fields, const std::optional<Record>& as_read = std::nullopt);
    void delete_income(qint64 income_id);
    QStringList get_income_categories() const;
    QStringList get_income_categories_with_all() const;

    // Expenses of the vehicles and their operation.
    void add_expense(FieldMap fields);
    QList<Record> get_expenses(const QString& start_date = QString(), const QString& end_date = QString(),
                               const QVariant& vehicle_id = QVariant(), const QString& category = QString(),
                               int limit = 20, const QString& search = QString()) const;
    // count and total of every expense under these filters.
    Record get_expenses_totals(const QString& start_date, const QString& end_date, const QVariant& vehicle_id,
                               const QString& category, const QString& search = QString()) const;
    std::optional<Record> get_expense_by_id(qint64 expense_id) const;
    void update_expense(qint64 expense_id, FieldMap fields, const std::optional<Record>& as_read = std::nullopt);
    void delete_expense(qint64 expense_id);
    QStringList get_expense_categories() const;
    QStringList get_expense_categories_with_all() const;
    // Sum of the expenses of exactly the category "Дизельное топливо" in the period (bounds included); 0 when none.
    double get_diesel_expense(const QString& start_date, const QString& end_date) const;

    // Taxes.
    void add_tax(FieldMap fields);
    QList<Record> get_taxes(const QString& start_date = QString(), const QString& end_date = QString(), int limit = 100,
                            const QString& search = QString()) const;
    // count and total of the taxes in the date range.
    Record get_taxes_totals(const QString& start_date, const QString& end_date,
                            const QString& search = QString()) const;
    // Sum of the taxes in the date range; 0 when none.
    double get_taxes_sum(const QString& start_date = QString(), const QString& end_date = QString()) const;
    std::optional<Record> get_tax_by_id(qint64 tax_id) const;
    void update_tax(qint64 tax_id, FieldMap fields, const std::optional<Record>& as_read = std::nullopt);
    void delete_tax(qint64 tax_id);
    QStringList get_tax_categories() const;
    QStringList get_tax_categories_with_all() const;

    // Infrastructure: articles (categories of a fixed type) and their expenses.
    QList<QPair<QString, QString>> get_infrastructure_category_types() const;
    QString get_category_type_display_name(const QString& category_type) const;
    // Adds the article unless the type already has one of exactly that name; the article's id either way.
    std::optional<qint64> add_infrastructure_category(const QString& category_type, const QString& name);
    void add_infrastructure_expense(FieldMap fields);
    // Expenses with their article's category_type and category_name; a limit of 0 or less lists every row.
    QList<Record> get_infrastructure_expenses(const QString& start_date = QString(),
                                              const QString& end_date = QString(),
                                              const QString& category_type = QString(),
                                              const QVariant& category_id = QVariant(), int limit = 1000,
                                              const QString& search = QString()) const;
    // count and total of the expenses in the date range, of one type unless it is empty or "Все".
    Record get_infrastructure_totals(const QString& start_date, const QString& end_date, const QString& category_type,
                                     const QString& search = QString()) const;
    // Per category type in the date range: category_type, type_name, count, total; largest total first.
    QList<Record> get_infrastructure_summary(const QString& start_date = QString(),
                                             const QString& end_date = QString()) const;
    std::optional<Record> get_infrastructure_expense_by_id(qint64 expense_id) const;
    void update_infrastructure_expense(qint64 expense_id, FieldMap fields,
                                       const std::optional<Record>& as_read = std::nullopt);
    void delete_infrastructure_expense(qint64 expense_id);
    // Active articles, of one type unless it is empty or "Все"; by type code, then name.
    QList<Record> get_infrastructure_categories(const QString& category_type = QString()) const;
    // Active articles of the type, by name.
    QList<Record> get_infrastructure_categories_by_type(const QString& category_type) const;
    // Sum of every infrastructure expense in the date range; 0 when none.
    double get_infrastructure_total(const QString& start_date = QString(), const QString& end_date = QString()) const;

    // ---- dashboard and events ----
    // The period's figures (both bounds included): total_income, total_expense, total_taxes,
    // total_infrastructure, diesel_expense, total_profit, rentability, active_vehicles, events_today.
    Record get_dashboard_stats(const QString& start_date, const QString& end_date) const;
    // Document deadlines from today to today + days (vehicles, then drivers, each by date), then one
    // oil-change event per active vehicle with a change on record (due, soon, in order).
    QList<Record> get_upcoming_events(int days = 7) const;
    // Every money movement of the period from the five ledgers, newest first; limit 0 means all.
    QList<Record> get_recent_operations(const QString& start_date = QString(), const QString& end_date = QString(),
                                        int limit = 0) const;
    // The same movements, all of them, in compact form for the overview's list.
    OperationList get_recent_operation_list(const QString& start_date, const QString& end_date) const;
    // What the overview shows for a period, read in one pass over the ledgers: the figures of
    // get_dashboard_stats (the same values) and the list of get_recent_operation_list.
    struct Overview
    {
        Record stats;
        OperationList operations;
    };
    Overview get_overview(const QString& start_date, const QString& end_date) const;

    // ---- driver salary ----
    // One driver's salary for the period with the counted incomes as details (amount, date, license_plate).
    Record calculate_driver_salary(qint64 driver_id, const QString& start_date, const QString& end_date) const;
    // Every active driver's salary by name ("drivers") with the totals ("summary").
    Record calculate_all_drivers_salary(const QString& start_date, const QString& end_date) const;
    // The salary_percentage setting as a number (15 when the row is missing); refuses a text that is no number.
    double salary_percentage() const;

    // ---- vehicle service ----
    // The maintenance log. Reads join vehicles (inner join) and add license_plate; records of
    // deactivated vehicles stay listed. A filter argument that is no value, empty text or "Все" sets
    // no condition. Newest date first, at most limit rows (a negative limit: no limit).
    void add_maintenance(FieldMap fields);
    QList<Record> get_maintenance(const QVariant& vehicle_id = QVariant(), const QVariant& work_type = QVariant(),
                                  int limit = 100, const QString& search = QString()) const;
    std::optional<Record> get_maintenance_by_id(qint64 maintenance_id) const;
    void update_maintenance(qint64 maintenance_id, FieldMap fields,
                            const std::optional<Record>& as_read = std::nullopt);
    void delete_maintenance(qint64 maintenance_id);
    // "Все", then every distinct work type of the log in code-point order.
    QStringList get_maintenance_work_types() const;

    // The oil-change log; same join, filter and order rules as the maintenance log.
    void add_oil_change(FieldMap fields);
    QList<Record> get_oil_changes(const QVariant& vehicle_id = QVariant(), int limit = 100,
                                  const QString& search = QString()) const;
    std::optional<Record> get_oil_change_by_id(qint64 oil_change_id) const;
    void update_oil_change(qint64 oil_change_id, FieldMap fields, const std::optional<Record>& as_read = std::nullopt);
    void delete_oil_change(qint64 oil_change_id);

    // The equipment purchase list, left-joined to vehicles (license_plate is NULL for an item of no
    // vehicle). No condition for "Все" (status), "Все ТС" (vehicle) and "Все категории" (category);
    // a category is a LIKE prefix of the item name. High priority first, then the newest. No row limit.
    void add_equipment(FieldMap fields);
    QList<Record> get_equipment(const QVariant& status = QVariant(), const QVariant& vehicle_id = QVariant(),
                                const QVariant& category = QVariant(), const QString& search = QString()) const;
    std::optional<Record> get_equipment_by_id(qint64 equipment_id) const;
    void update_equipment(qint64 equipment_id, FieldMap fields, const std::optional<Record>& as_read = std::nullopt);
    void delete_equipment(qint64 equipment_id);
    // "Все категории", then the distinct first words of the item names in code-point order.
    QStringList get_equipment_categories() const;

    // ---- report rows ----
    // The rows of a PDF report: every record dated within the period (both bounds included; an empty
    // bound leaves it out), newest first, with no row limit, in the fields the report draws.
    enum class ReportLedger { Incomes, Expenses, Taxes, Infrastructure, Maintenance, OilChanges };
    // Money ledgers: date, category (income_type, category, tax_type or the article's name), vehicle
    // (the plate; empty for taxes and infrastructure) and amount. Maintenance: date, license_plate,
    // work_type, mileage, work_cost, parts_cost. Oil changes: date, license_plate, mileage, next_change_km.
    QList<Record> get_report_rows(ReportLedger ledger, const QString& start_date, const QString& end_date) const;

    // ---- office tools ----
    // The company's requisites: the first row of company_info, or an empty map before the first save.
    Record get_company_info() const;
    // Updates exactly the map's columns of the first row (updated_at stamped), or inserts the one row
    // (created_at too) when the table is empty.
    void save_company_info(FieldMap fields, const std::optional<Record>& as_read = std::nullopt);

    // ---- calendar notes ----
    // Adds a note to that day (Date text); both stamps take the database's UTC defaults.
    void add_calendar_note(const QString& date, const QString& note);
    // The day's notes, newest first.
    QList<Record> get_calendar_notes(const QString& date) const;
    std::optional<Record> get_calendar_note_by_id(qint64 note_id) const;
    // The days from start to end (Date texts, both included) that have at least one note, in date order.
    QStringList get_calendar_note_dates(const QString& start_date, const QString& end_date) const;
    // Replaces the note's text; updated_at becomes the database's current UTC stamp.
    void update_calendar_note(qint64 note_id, const QString& note, const std::optional<Record>& as_read = std::nullopt);
    void delete_calendar_note(qint64 note_id);

    // ---- the connection scope and the field-map conventions, for the operations of every kind ----

    // The names of the tables in the file, read on the caller's connection.
    static QStringList table_names(Connection& c);

    // Runs body(Connection&) on a new connection with foreign keys on and a transaction begun.
    // The body commits explicitly as its last step; if it throws, nothing of it stays in the file.
    // On a server the operation is one SERIALIZABLE transaction; when it collides with another seat's
    // (SQLSTATE 40001 or 40P01) it runs again from the start, a few times, before the failure is passed on.
    template<typename Body> auto with_connection(Body&& body) const -> decltype(body(std::declval<Connection&>()))
    {
        for (int attempt = 1;; ++attempt) {
            Connection connection(db_path_);
            const bool outermost = connection.is_outermost();
            connection.begin();
            try {
                return body(connection);
            } catch (const std::exception& e) {
                if (!outermost || attempt >= kConflictAttempts || !is_conflict(e))
                    throw;
            }
        }
    }
    static constexpr int kConflictAttempts = 5;
    static bool is_conflict(const std::exception& e);

    // Inserts one row with exactly the map's columns, in the map's order; returns the new id.
    // Every key must be a column of the table: an unknown key is refused and nothing is written.
    static qint64 insert_fields(Connection& c, const QString& table, const FieldMap& fields);
    // Updates exactly the map's columns of the row with that id, after check_unchanged() with as_read; no
    // such row (another program deleted it) throws RowGone "Запись уже удалена".
    static void update_fields(Connection& c, const QString& table, qint64 id, const FieldMap& fields,
                              const std::optional<Record>& as_read = std::nullopt);
    // An edit's guard against another seat's change: the row with that id must still hold, in every column
    // that as_read has and the table has, what as_read holds (the row as the dialog read it). No row throws
    // RowGone, another value throws EditConflict with the row as it is now; nothing given checks nothing.
    static void check_unchanged(Connection& c, const QString& table, qint64 id, const std::optional<Record>& as_read);
    // On the file: takes the file's write lock now, before the operation reads what it is about to change, by
    // a write that changes nothing. A read first would hold the file's read lock, and the write after it would
    // then fail at once against another program's write instead of waiting for it as every write does. On a
    // server nothing is needed: the transaction is serializable.
    static void lock_for_write(Connection& c, const QString& table);

    // The add convention: created_at and updated_at set to one local stamp, insert, commit; the new id.
    qint64 add_record(const QString& table, FieldMap fields);
    // The update convention: updated_at set to the local stamp, update, commit.
    void update_record(const QString& table, qint64 id, FieldMap fields,
                       const std::optional<Record>& as_read = std::nullopt);
    // The row with that id, or nothing.
    std::optional<Record> get_record_by_id(const QString& table, qint64 id) const;
    // Removes the row with that id for good, commits; a row already gone throws RowGone.
    void delete_record(const QString& table, qint64 id);

    ~DatabaseManager();

private:
    DatabaseManager();
    static void init_server_schema(Connection& c);

    QString db_path_;
    std::unique_ptr<ServerSession> server_;
};
