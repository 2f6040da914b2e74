// The copies in the "backups" folder, by name.
#include "modules/backups/backup_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace backups {

namespace {

// Keeps track of backup copies by their file names: kind and time are written into a name by
// copy_file_name and read back by copy_kind_of, so the two have to agree. list_copies runs each
// file of the folder through copy_kind_of and sorts the hits newest first. The search for the
// latest automatic copy and the choice of which ones to delete both rely on that order.
const char* prefix(CopyKind kind)
{
    switch (kind) {
    case CopyKind::Manual:
        return "korvella_backup_";
    case CopyKind::Automatic:
        return "korvella_auto_";
    case CopyKind::BeforeRestore:
        return "korvella_before_restore_";
    }
    return "";
}

const QString stamp_format = QStringLiteral("yyyyMMdd_HHmmss");

} // namespace

// Milliseconds are dropped, so two stamps within the same second give one and the same name for a
// kind.
QString copy_file_name(CopyKind kind, const QDateTime& stamp)
{
    return QLatin1String(prefix(kind)) + stamp.toString(stamp_format) + QStringLiteral(".db");
}

std::optional<CopyKind> copy_kind_of(const QString& file_name, QDateTime* stamp)
{
    // The three words here repeat the middle part of the names in prefix(); a kind changed in one
    // place only would vanish from the list and from the rotation. The anchors keep out longer
    // names such as "korvella_auto_20250301_140509.db.part".
    static const QRegularExpression pattern(
        QStringLiteral("^korvella_(backup|auto|before_restore)_(\\d{8}_\\d{6})\\.db$"));
    const QRegularExpressionMatch match = pattern.match(file_name);
    if (!match.hasMatch())
        return std::nullopt;
    const QDateTime when = QDateTime::fromString(match.captured(2), stamp_format);
    if (!when.isValid())
        return std::nullopt; // "korvella_auto_20251399_999999.db" is not one of ours
    // Written only once the name is accepted; on a nullopt the caller's value stays as it was.
    if (stamp)
        *stamp = when;
    const QString kind = match.captured(1);
    if (kind == QLatin1String("backup"))
        return CopyKind::Manual;
    if (kind == QLatin1String("auto"))
        return CopyKind::Automatic;
    return CopyKind::BeforeRestore;
}

QString kind_text(CopyKind kind)
{
    switch (kind) {
    case CopyKind::Manual:
        return QStringLiteral("Ручная");
    case CopyKind::Automatic:
        return QStringLiteral("Автоматическая");
    case CopyKind::BeforeRestore:
        return QStringLiteral("Перед восстановлением");
    }
    return QString();
}

QList<CopyFile> list_copies(const QString& folder)
{
    QList<CopyFile> copies;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : files) {
        QDateTime stamp;
        const std::optional<CopyKind> kind = copy_kind_of(info.fileName(), &stamp);
        if (kind)
            copies.append({info.absoluteFilePath(), info.fileName(), *kind, stamp, info.size(), info.lastModified()});
    }
    // The name settles equal stamps of different kinds, for which std::sort alone promises no
    // order: "korvella_before_restore_" comes ahead of "korvella_backup_", and that ahead of
    // "korvella_auto_".
    std::sort(copies.begin(), copies.end(), [](const CopyFile& a, const CopyFile& b) {
        if (a.stamp != b.stamp)
            return a.stamp > b.stamp;
        return a.file_name > b.file_name;
    });
    return copies;
}

std::optional<QDateTime> newest_automatic(const QList<CopyFile>& copies)
{
    for (const CopyFile& copy : copies) {
        if (copy.kind == CopyKind::Automatic)
            return copy.stamp; // the list is newest first
    }
    return std::nullopt;
}

bool automatic_copy_due(const QList<CopyFile>& copies, const QDateTime& now)
{
    const std::optional<QDateTime> newest = newest_automatic(copies);
    if (!newest)
        return true;
    // An age of 86399 seconds is not yet due, 86400 is. While an automatic copy dated after now is
    // the newest, the age stays negative and each call answers true.
    const qint64 age = newest->secsTo(now);
    return age < 0 || age >= 24 * 60 * 60;
}

// The comparison is strict, so a copy stamped with now itself is not in the future and
// rotate_automatic takes it into its count.
bool dated_in_future(const CopyFile& copy, const QDateTime& now)
{
    return copy.stamp > now;
}

QStringList rotate_automatic(const QString& folder, const QDateTime& now, int keep)
{
    QStringList removed;
    int kept = 0;
    // The first `keep` matches stay and the older rest goes: with keep at 10, twelve automatic
    // copies dated up to now lose the two oldest. A keep of 0 removes them all.
    for (const CopyFile& copy : list_copies(folder)) {
        if (copy.kind != CopyKind::Automatic || dated_in_future(copy, now))
            continue;
        if (kept < keep) {
            ++kept;
            continue;
        }
        // The first failure ends the run: copies deleted before it stay deleted, and the older
        // ones after it are left in place.
        if (!QFile::remove(copy.path))
            throw std::runtime_error(QStringLiteral("не удалось удалить старую копию %1").arg(copy.path).toStdString());
        removed << copy.file_name;
    }
    return removed;
}

} // namespace backups
