// Backup copies of the database file in the user's "backups" folder.
#pragma once

#include <QDateTime>
#include <QString>

namespace backup {

// "korvella_backup_20250301_140509.db" for that local time.
QString file_name(const QDateTime& when);

// Copies the file at source into the folder (created with its parents when missing) under the name
// of that time, keeping the source's modification time and permission bits; a copy of the same name
// is replaced. The bytes go to a temporary file in the same folder that is renamed only when complete,
// so a failure never leaves a partial file under the final name. Returns the full path of the copy;
// throws std::runtime_error with the reason on failure.
QString copy_database(const QString& source, const QString& folder, const QDateTime& when);

} // namespace backup
