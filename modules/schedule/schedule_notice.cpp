// The schedule's box at start-up.
#include "modules/schedule/schedule_notice.h"

#include "app/ui_seams.h"
#include "modules/schedule/schedule_store.h"

namespace schedule {

namespace {

const QString shown_key = QStringLiteral("last_notice_date");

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

bool show_daily_notice(const DatabaseManager& db, QWidget* parent, const QDate& today)
{
    const QString day = today.toString(QStringLiteral("yyyy-MM-dd"));
    if (get_setting(db, shown_key) == day)
        return false;
    const QString text = notice_text(collect(db, today));
    if (text.isEmpty())
        return false;
    // Long lists scroll inside the box, which stays within the screen.
    ui::information(parent, QStringLiteral("Регламент ТО"), text);
    set_setting(db, shown_key, day);
    return true;
}

} // namespace schedule
