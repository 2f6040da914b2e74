// What the ledger listings share: the WHERE part built from optional filters (every value bound) and the
// listing of a ledger whose rows may name a vehicle (incomes, expenses).
#pragma once

#include "store/connection.h"
#include "store/filters.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

class LedgerConditions
{
public:
    // date >= start, left out when the start is empty (Date texts compare as text).
    void not_before(const QString& column, const QString& start_date);
    // date <= end, left out when the end is empty.
    void not_after(const QString& column, const QString& end_date);
    // column = value, left out when the value means no condition.
    void equals(const QString& column, const QVariant& value);
    // The search text inside any of these text columns (search_condition); nothing for a blank search.
    void search(const QStringList& columns, const QString& text);
    // A fixed condition without a value, e.g. "is_active = 1".
    void require(const QString& condition);

    // "" or " WHERE a AND b ..."
    QString where() const;
    const QVariantList& params() const { return params_; }

private:
    void add(const QString& condition, const QVariant& value);

    QStringList conditions_;
    QVariantList params_;
};

// " LIMIT ?" with the limit appended to the parameters; nothing for a limit of 0 or less (every row).
QString limit_clause(int limit, QVariantList& params);

// The conditions of a ledger whose rows may name a vehicle (alias l, its vehicle v): date range, vehicle,
// category, and the search text in the category, the description or the plate.
LedgerConditions vehicle_ledger_conditions(const char* category_column, const QString& start_date,
                                           const QString& end_date, const QVariant& vehicle_id, const QString& category,
                                           const QString& search = QString());

// Every column of the ledger's rows plus the linked vehicle's license_plate (left join: rows without a
// vehicle, or with a deactivated one, stay), filtered by date range, vehicle and category, latest first;
// at most limit rows (0 or less: every row).
QList<Record> list_vehicle_ledger(Connection& c, const char* table, const char* category_column,
                                  const QString& start_date, const QString& end_date, const QVariant& vehicle_id,
                                  const QString& category, int limit, const QString& search = QString());

// "{table} l LEFT JOIN vehicles v ON v.id = l.vehicle_id": what the conditions above read from.
QString vehicle_ledger_from(const char* table);

// The number of rows ("count") and the sum of their amounts ("total", 0 without rows) that the joins and
// conditions select: what a listing of every row would add up to.
Record ledger_totals(Connection& c, const QString& from_and_joins, const LedgerConditions& where,
                     const QString& amount_column);
