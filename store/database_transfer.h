// Moving the data between the local file and a server database, both ways, through one routine: every
// table of the program and every row, ids kept, in one transaction on the target; then checked by each
// table's row count and the sums of its money columns before it is reported done.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace transfer {

// What a database holds, per table of the program: its rows and the sum of each money column.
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
// there), checked by the figures and SQLite's integrity check; a failed copy leaves no file.
Figures copy_server_to_file(const QString& server_uri, const QString& file_path);

// The figures of a database (a file's path, or the store's path bound to a server).
Figures figures_of(const QString& path);

} // namespace transfer
