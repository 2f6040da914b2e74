// A ten-year database of a haulage fleet, generated deterministically for the benchmarks: 60 vehicles
// of which 40 are in service on any day (one old vehicle leaves and a new one comes every half year),
// about 150 000 incomes, 250 000 expenses, 20 000 maintenance records and 3 000 oil changes, with
// odometer readings that grow by a few hundred kilometres a day.
#pragma once

#include <QDate>

class DatabaseManager;

namespace bench {

struct TenYearFleet
{
    QDate first; // the first day with records
    QDate last; // the last day with records
};

// Fills the (empty) store of db and returns the span of its records.
TenYearFleet generate_ten_year_fleet(DatabaseManager& db);

} // namespace bench
