// Rows of the PDF reports: the period is a condition of the query, so a report holds every record of
// it however long the ledger is.
#include "store/database_manager.h"

#include "store/ledger_query.h"

QList<Record> DatabaseManager::get_report_rows(ReportLedger ledger, const QString& start_date,
                                               const QString& end_date) const
{
    QString select;
    QString date_column;
    switch (ledger) {
    case ReportLedger::Incomes:
        select = QStringLiteral("SELECT l.date, l.income_type AS category, v.license_plate AS vehicle, l.amount "
                                "FROM incomes l LEFT JOIN vehicles v ON v.id = l.vehicle_id");
        date_column = QStringLiteral("l.date");
        break;
    case ReportLedger::Expenses:
        select = QStringLiteral("SELECT l.date, l.category AS category, v.license_plate AS vehicle, l.amount "
                                "FROM expenses l LEFT JOIN vehicles v ON v.id = l.vehicle_id");
        date_column = QStringLiteral("l.date");
        break;
    case ReportLedger::Taxes:
        select = QStringLiteral("SELECT l.date, l.tax_type AS category, '' AS vehicle, l.amount FROM taxes l");
        date_column = QStringLiteral("l.date");
        break;
    case ReportLedger::Infrastructure:
        select
            = QStringLiteral("SELECT l.date, c.name AS category, '' AS vehicle, l.amount "
                             "FROM infrastructure_expenses l JOIN infrastructure_categories c ON c.id = l.category_id");
        date_column = QStringLiteral("l.date");
        break;
    case ReportLedger::Maintenance:
        // Records of deactivated vehicles stay, as in the log itself.
        select = QStringLiteral("SELECT l.date, v.license_plate, l.work_type, l.mileage, l.work_cost, l.parts_cost "
                                "FROM maintenance l JOIN vehicles v ON v.id = l.vehicle_id");
        date_column = QStringLiteral("l.date");
        break;
    case ReportLedger::OilChanges:
        select = QStringLiteral("SELECT l.date, v.license_plate, l.mileage, l.next_change_km "
                                "FROM oil_changes l JOIN vehicles v ON v.id = l.vehicle_id");
        date_column = QStringLiteral("l.date");
        break;
    }
    LedgerConditions where;
    where.not_before(date_column, start_date);
    where.not_after(date_column, end_date);
    // The same day's records in the order they were entered, newest first, so a report reads the same twice.
    const QString sql = select + where.where() + QStringLiteral(" ORDER BY l.date DESC, l.id DESC");
    return with_connection([&](Connection& c) { return c.query(sql, where.params()); });
}
