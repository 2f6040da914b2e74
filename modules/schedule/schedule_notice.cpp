// The schedule's box at start-up.
#include "modules/schedule/schedule_notice.h"

#include "app/ui_seams.h"
#include "store/user_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace schedule {

namespace {

const QString day_format = QStringLiteral("yyyy-MM-dd");

// The day in the file, or an invalid date when the file is missing, unreadable or holds no day.
QDate shown_on()
{
    QFile file(notice_day_path());
    if (!file.open(QIODevice::ReadOnly))
        return QDate();
    return QDate::fromString(QString::fromLatin1(file.read(32)).trimmed(), day_format);
}

// Writes the day whole or not at all; a failure only costs a second box the same day, so it is logged.
void mark_shown(const QDate& day)
{
    const QString path = notice_day_path();
    QString reason;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        reason = QStringLiteral("не удалось создать папку");
    } else {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(day.toString(day_format).toLatin1() + '\n');
            if (file.commit())
                return;
        }
        reason = file.errorString();
    }
    qWarning("Регламент ТО: день показа не записан в %s: %s", qUtf8Printable(QDir::toNativeSeparators(path)),
             qUtf8Printable(reason));
}

QString line_of(const Row& row)
{
    QStringList due;
    if (row.judgement.due_date)
        due << date_text(row.judgement.due_date);
    if (row.judgement.due_km)
        due << km_text(row.judgement.due_km);
    QString line = QStringLiteral("• %1 — %2").arg(row.holder, row.what);
    if (!due.isEmpty())
        line += QStringLiteral(": срок %1, осталось %2").arg(due.join(QStringLiteral(" / ")), left_text(row));
    return line + QLatin1Char('\n');
}

} // namespace

QString notice_text(const ScheduleList& list)
{
    QList<const Row*> overdue;
    QList<const Row*> urgent;
    for (const Row& row : list.rows) {
        if (row.switched_off)
            continue;
        if (row.judgement.state == State::Overdue)
            overdue << &row;
        else if (row.judgement.state == State::Urgent)
            urgent << &row;
    }
    if (overdue.isEmpty() && urgent.isEmpty())
        return QString();
    // A section names its first rows; the rest are counted, the window lists them all.
    const auto section = [](const QString& heading, const QList<const Row*>& rows) {
        QString text = heading + QLatin1Char('\n');
        for (int i = 0; i < rows.size() && i < notice_rows_per_section; ++i)
            text += line_of(*rows[i]);
        if (rows.size() > notice_rows_per_section)
            text += QStringLiteral("… и ещё %1 (все — в окне «🗓️ Регламент ТО»)\n")
                        .arg(rows.size() - notice_rows_per_section);
        return text;
    };
    QString text = QStringLiteral("🗓️ РЕГЛАМЕНТ ТО\n\n");
    if (!overdue.isEmpty())
        text += section(QStringLiteral("🔴 ПРОСРОЧЕНО:"), overdue) + QLatin1Char('\n');
    if (!urgent.isEmpty())
        text += section(QStringLiteral("🟠 СРОЧНО:"), urgent);
    return text;
}

QString notice_day_path()
{
    return QDir(user_folder()).filePath(QStringLiteral("schedule_notice.txt"));
}

bool show_daily_notice(const DatabaseManager& db, QWidget* parent, const QDate& today)
{
    if (shown_on() == today)
        return false;
    const QString text = notice_text(collect(db, today));
    if (text.isEmpty())
        return false;
    // Long lists scroll inside the box, which stays within the screen.
    ui::information(parent, QStringLiteral("Регламент ТО"), text);
    mark_shown(today);
    return true;
}

} // namespace schedule
