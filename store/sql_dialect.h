// The one place where the store's SQL (written for the local file) is turned into the server's SQL, and
// where the server's answers are turned back into the file's terms: placeholders, INSERT OR IGNORE/REPLACE,
// the database's UTC stamp and date, the file's functions (substr from the end, printf, date modifiers),
// column types, NULL ordering, LIKE without an escape character, unnamed subqueries, and the constraint
// messages. Every statement of the store and of the plug-ins passes through server_statement() before it
// is sent to the server, so SQL written for the file keeps working there.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace sql_dialect {

struct ServerStatement
{
    QString sql; // the statement in the server's dialect, placeholders $1 ... $n
    int parameters = 0; // the highest placeholder number of the file's statement
    // Placeholders the server's statement adds after those: each repeats one of the file's parameters
    // (its number, from 1) as text, where the server could not tell a type (a parameter first tested for
    // no value, "?1 IS NULL OR vehicle_id = ?1").
    QList<int> repeated;
    QString insert_table; // the table of an INSERT, else empty
    bool names_id = false; // an INSERT that gives the id column itself (the id sequence must follow)
    bool returns_id = false; // RETURNING id was added to an INSERT into a table with an id column
    bool no_op = false; // a statement that means nothing on the server (PRAGMA): not sent
    bool several = false; // more than one statement (sent without parameters)
};

// The statement as the server understands it. Translations are cached by text.
ServerStatement server_statement(const QString& sql);

// The message the file would give for a failure the server reports (so both backends tell the user the
// same): "UNIQUE constraint failed: t.a, t.b", "NOT NULL constraint failed: t.c", "FOREIGN KEY constraint
// failed", "no such table: t", "no such column: c". Empty for any other failure (the server's own words
// are passed on then).
QString constraint_message(const QString& sqlstate, const QString& table, const QString& column,
                           const QString& constraint, const QString& server_message = QString());

} // namespace sql_dialect
