// Moving the data between the local file and a server database, both ways, through one routine: every
// table of the program and every row, ids kept, in one transaction on the target; then checked by each
// table's row count and the sums of its money columns before it is reported done.
#pragma once

#include <QList>
#include <QPair>

#include <QString>
#include <QStringList>
#include <functional>

namespace transfer {

// Every copy carries the program's tables and each module table declared to the store
// (schema::register_module_table) that the source holds; a missing one is made on the target from its
// definition. A source table with rows that no one declares is never dropped unseen: a move refuses it by
// name; a backup copy names it to its caller.

// What a database holds, per table carried (the program's, then the declared modules' present): its rows and the sum of
// each money column.
struct TableFigures
{
    QString table;
    qint64 rows = 0;
    QList<QPair<QString, double>> sums;
};
using Figures = QList<TableFigures>;

// Copies the file into an empty server database (made by this program or empty; refused when it already
// holds records: anything but the default settings and infrastructure articles). The server's id counters
// move past the largest ids. Returns the checked figures; throws with the reason, leaving the server as it was.
Figures copy_file_to_server(const QString& file_path, const QString& server_uri);

// Copies the server database into a new file of the program's layout at file_path (refused when a file is
// there), checked by the figures and SQLite's integrity check; a failed copy leaves no file. Without
// left_behind a table no one declares refuses the copy; with it the copy goes on and names such tables there.
Figures copy_server_to_file(const QString& server_uri, const QString& file_path, QStringList* left_behind = nullptr);

// Why the database file at file_path cannot be copied into a server as it is, or an empty text when it
// can: a column of a carried table missing (an older layout), a column of a module table that the module
// does not describe (a newer module's, which the copy would drop), a table with rows that no one
// declares. Only reads the file.
QString file_difference(const QString& file_path);

// Puts the data of a file of the program's layout (a backup) in place of the server database's, in one
// transaction on the server: the program's tables and the declared module tables locked against other
// seats' writes, then emptied (a declared module table the file does not hold is dropped, as a restore
// of the file leaves it: the module makes it anew), the file's rows copied in with their ids, the id
// counters moved past the largest ids, the figures checked, and only then committed. The other seats
// are told of every program table by its change notice. `keep_current`, when given, is called with the
// tables locked and before anything changes (the caller saves the data being replaced; nothing can
// change it in between); a failure there or anywhere after leaves the server as it was. A file that
// file_difference refuses is refused before the server is reached. Returns the checked figures.
Figures restore_file_into_server(const QString& file_path, const QString& server_uri,
                                 const std::function<void()>& keep_current = {});

// The figures of a database (a file's path, or the store's path bound to a server).
Figures figures_of(const QString& path);

} // namespace transfer
