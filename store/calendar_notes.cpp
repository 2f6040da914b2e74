// Store operations of the calendar notes: free text kept per calendar day. Unlike the ledgers, the
// notes' stamps are the database's own (UTC) column defaults and CURRENT_TIMESTAMP.
#include "store/database_manager.h"

namespace {
const QString kTable = QStringLiteral("calendar_notes");
}

void DatabaseManager::add_calendar_note(const QString& date, const QString& note)
{
    with_connection([&](Connection& c) {
        c.exec(QStringLiteral("INSERT INTO calendar_notes (date, note) VALUES (?, ?)"), {date, note});
        c.commit();
    });
}

QList<Record> DatabaseManager::get_calendar_notes(const QString& date) const
{
    // Newest first; of two notes written in the same second the later insert counts as the newer.
    return with_connection([&](Connection& c) {
        return c.query(QStringLiteral("SELECT * FROM calendar_notes WHERE date = ? ORDER BY created_at DESC, id DESC"),
                       {date});
    });
}

QStringList DatabaseManager::get_calendar_note_dates(const QString& start_date, const QString& end_date) const
{
    return with_connection([&](Connection& c) {
        QStringList dates;
        for (const Record& row : c.query(QStringLiteral("SELECT DISTINCT date FROM calendar_notes "
                                                        "WHERE date >= ? AND date <= ? ORDER BY date"),
                                         {start_date, end_date}))
            dates << row.text(QStringLiteral("date"));
        return dates;
    });
}

std::optional<Record> DatabaseManager::get_calendar_note_by_id(qint64 note_id) const
{
    return get_record_by_id(kTable, note_id);
}

void DatabaseManager::update_calendar_note(qint64 note_id, const QString& note, const std::optional<Record>& as_read)
{
    with_connection([&](Connection& c) {
        check_unchanged(c, kTable, note_id, as_read);
        if (c.exec(QStringLiteral("UPDATE calendar_notes SET note = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?"),
                   {note, note_id})
            == 0)
            throw RowGone();
        c.commit();
    });
}

void DatabaseManager::delete_calendar_note(qint64 note_id)
{
    delete_record(kTable, note_id);
}
