// The copies in the "backups" folder, told apart by their names: copies made from the "Файл" menu
// ("korvella_backup_…"), automatic copies ("korvella_auto_…") and the copies of the database saved just
// before a restore ("korvella_before_restore_…"), each stamped with its local date and time.
// Plain files only: nothing here opens a database.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace backups {

enum class CopyKind { Manual, Automatic, BeforeRestore };

struct CopyFile
{
    QString path;
    QString file_name;
    CopyKind kind;
    QDateTime stamp; // the local time in the name: when the copy was made
    qint64 size;
    QDateTime modified;
};

// How many automatic copies are kept; older automatic copies are removed after each new one.
constexpr int kept_automatic_copies = 10;

// "korvella_auto_20250301_140509.db" and its siblings for the other kinds.
QString copy_file_name(CopyKind kind, const QDateTime& stamp);
// The copy a file name stands for, or nothing for any other file (a foreign file, a half-written copy).
std::optional<CopyKind> copy_kind_of(const QString& file_name, QDateTime* stamp = nullptr);
// The kind as the copies list says it.
QString kind_text(CopyKind kind);

// Every copy in the folder, newest first (by the stamp in the name, then by name).
QList<CopyFile> list_copies(const QString& folder);
// The newest automatic copy's stamp, or nothing when there is none.
std::optional<QDateTime> newest_automatic(const QList<CopyFile>& copies);
// Whether an automatic copy is due at `now`: none yet, the newest one 24 hours old or more, or one dated
// after `now` (the clock was set back, so its age says nothing).
bool automatic_copy_due(const QList<CopyFile>& copies, const QDateTime& now);
// Whether the copy's stamp lies after `now`: it was made while the clock was set ahead, and its age is
// not known.
bool dated_in_future(const CopyFile& copy, const QDateTime& now);
// Removes the automatic copies dated up to `now` beyond the `keep` newest of them; returns the names
// removed. A copy dated after `now` is never removed, nor counted: its stamp says nothing of its real age,
// and counting it would push out the copy just made. Touches no other file. Throws std::runtime_error
// naming a copy that could not be removed.
QStringList rotate_automatic(const QString& folder, const QDateTime& now, int keep = kept_automatic_copies);

} // namespace backups
