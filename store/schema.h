// The whole schema of the database file and its default rows, defined in one place.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace schema {

struct Column
{
    const char* name;
    const char* type; // declared SQLite type
    const char* constraints; // NOT NULL, DEFAULT, REFERENCES ...; empty for none
};

struct Table
{
    const char* name;
    std::vector<Column> columns;
    std::vector<const char*> table_constraints; // e.g. UNIQUE (a, b)

    bool has_column(const QString& column) const;
    QString create_statement() const;
};

// The fourteen tables in the order they are created.
const std::vector<Table>& tables();
// The table of that name, or nullptr.
const Table* find_table(const QString& name);

// The tables a plug-in module keeps of its own, declared by the module before it creates them, so that the
// copies between the file and a server carry them with the program's tables. A second declaration of a
// name replaces the first. Safe to call from any thread.
void register_module_table(const Table& table);
// Every declared module table, in the order of declaration.
std::vector<Table> module_tables();

// The layout version of a server database (its table korvella_schema_version).
constexpr int kServerVersion = 1;
// What a server database has beyond the tables: the function and the triggers that tell the other seats of
// a change, each by its name (the function's, then each trigger's) with the statement that creates it.
// Each statement may run again on a complete database; a start creates only the ones missing.
struct ServerObject
{
    QString name;
    QString statement;
};
QList<ServerObject> server_objects();

// The eight settings with their default values, in order.
const std::vector<std::pair<const char*, const char*>>& default_settings();
// The 81 default infrastructure categories as (category_type, name), in order.
const std::vector<std::pair<QString, QString>>& default_infrastructure_categories();

} // namespace schema
