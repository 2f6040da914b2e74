// Backup copies of the database file in the user's "backups" folder.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class DatabaseManager;

namespace backup {

// "korvella_backup_20250301_140509.db" for that local time.
QString file_name(const QDateTime& when);

// Copies the store's database into the folder (created with its parents when missing) under the name
// of that time, keeping the file's modification time and permission bits; a copy of the same name is
// replaced. The copy is SQLite's online backup written to a temporary file made for it alone (never an
// existing file or a link), checked, and renamed only when complete, so a failure never leaves a partial
// file under the final name. Returns the full path of the copy; throws std::runtime_error with the reason.
// left_behind (when given) gets the server's tables the copy could not carry (see copy_store_database).
QString copy_database(const DatabaseManager& db, const QString& folder, const QDateTime& when,
                      QStringList* left_behind = nullptr);

} // namespace backup
