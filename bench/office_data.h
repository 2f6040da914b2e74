// A realistic office database for the benchmarks: years of a haulage fleet, generated deterministically
// (fixed seed, dates up to the given day) in one transaction.
#pragma once

#include <QDate>
#include <QString>

struct OfficeSize
{
    int years = 10;
    int vehicles = 60; // of which active_vehicles are active
    int active_vehicles = 40;
    int drivers = 300;
    int active_drivers = 100;
    int assignments = 2000;
    int incomes = 150000;
    int expenses = 250000;
    int taxes = 5000;
    int infrastructure = 30000;
    int maintenance = 20000;
    int oil_changes = 3000;
    int equipment = 2000;
    int notes = 5000;

    // Ten years of a 40-vehicle fleet.
    static OfficeSize ten_years() { return {}; }
    // The same shape, a fiftieth of the rows: finishes in a moment.
    static OfficeSize quick();
    // This office grown `times` over: the same fleet, staff and purchase list, the ledgers, logs,
    // assignments and notes `times` as long, reaching `times` as many years back at the same density.
    OfficeSize scaled(int times) const;
};

// Fills the store's database file (schema and defaults already there) with the records of that size,
// ending on today. Throws with SQLite's message on failure.
void generate_office_database(const QString& db_path, const OfficeSize& size, const QDate& today);
