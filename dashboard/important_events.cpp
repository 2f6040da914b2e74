// The start-up notice of important events.
#include "dashboard/important_events.h"

#include "app/main_window.h"
#include "app/startup.h"
#include "app/ui_seams.h"
#include "store/database_manager.h"

#include <QTimer>

// Sorts the events into three lists in one pass, then writes one section per list, so the order
// inside a section is the order of the input. With no events at all only the title line comes
// back, which is why show_important_events checks for an empty list first.
QString build_important_events_text(const QList<Record>& events)
{
    QList<Record> urgent;
    QList<Record> soon;
    QList<Record> other;
    for (const Record& e : events) {
        const QString description = e.text(QStringLiteral("description"));
        // The urgent phrase is tested first, so a description holding both phrases lands in urgent
        // alone. Matching is by substring and case-sensitive: these phrases have to stay the same
        // as those in EventsModel::colours_for, or the notice and the table would class an event
        // differently.
        if (description.contains(QStringLiteral("Требуется замена масла")))
            urgent << e;
        else if (description.contains(QStringLiteral("Скоро замена масла")))
            soon << e;
        else
            other << e;
    }

    QString text = QStringLiteral("⚠️ ВАЖНЫЕ СОБЫТИЯ\n\n");
    const auto oil_section = [&text](const QString& heading, const QList<Record>& part) {
        // An empty part leaves neither a heading nor a blank line.
        if (part.isEmpty())
            return;
        text += heading + QLatin1Char('\n');
        // Both values go through one arg call, so a "%1" inside a vehicle's text is not replaced
        // again.
        for (const Record& e : part)
            text += QStringLiteral("• %1: %2\n")
                        .arg(e.text(QStringLiteral("vehicle")), e.text(QStringLiteral("extra_info")));
        text += QLatin1Char('\n');
    };
    oil_section(QStringLiteral("🔴 СРОЧНАЯ ЗАМЕНА МАСЛА:"), urgent);
    oil_section(QStringLiteral("🟠 СКОРО ЗАМЕНА МАСЛА:"), soon);
    if (!other.isEmpty()) {
        text += QStringLiteral("📅 ПРОЧИЕ СОБЫТИЯ (7 дней):\n");
        for (const Record& e : other) {
            // A vehicle wins over a driver when the record has both; with neither, the line simply
            // ends after the description.
            const QString subject = e.contains(QStringLiteral("vehicle")) ? e.text(QStringLiteral("vehicle"))
                : e.contains(QStringLiteral("driver"))                    ? e.text(QStringLiteral("driver"))
                                                                          : QString();
            text += QStringLiteral("• %1 - %2 %3\n")
                        .arg(e.text(QStringLiteral("date")), e.text(QStringLiteral("description")), subject);
        }
    }
    return text;
}

void MainWindow::show_important_events()
{
    // Both conditions are needed to stay silent: with any setting other than "1" the notice comes
    // up on each call.
    if (db->get_setting(QStringLiteral("show_important_events_once"), QStringLiteral("0")) == QLatin1String("1")
        && important_events_shown)
        return;
    const QList<Record> events = db->get_upcoming_events(7);
    // Leaves important_events_shown untouched, so a later call looks for events again.
    if (events.isEmpty())
        return;
    // Runs once the box's own event loop has started, that is with the box on screen.
    QTimer::singleShot(0, this, [] { report_startup_moment("notice"); });
    ui::information(this, QStringLiteral("Важные события"), build_important_events_text(events));
    // Set only after the box has returned, so the flag means that a notice was really shown.
    important_events_shown = true;
}
