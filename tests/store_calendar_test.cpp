// The calendar-note store: notes per day, newest first, stamped by the database itself.
#include "store/connection.h"
#include "store/database_manager.h"
#include "support/test_home.h"

#include <QtTest>

namespace {

// Keeps the order in which the store returns the notes, so comparing with a list checks the
// sorting too.
QStringList notes_of(DatabaseManager& db, const QString& date)
{
    QStringList out;
    for (const Record& r : db.get_calendar_notes(date))
        out << r.text("note");
    return out;
}

// Looks the key up in the table through a connection of its own, past the store. The text is all
// that identifies the row, so notes within one test need different texts.
qint64 id_of(DatabaseManager& db, const QString& note)
{
    Connection c(db.db_path());
    return c.scalar("SELECT id FROM calendar_notes WHERE note = ?", {note}).toLongLong();
}

} // namespace

// Each test creates its own TestHome, so the notes it counts are only those it has written.
class StoreCalendarTest : public QObject
{
    Q_OBJECT

private slots:
    void notes_belong_to_one_day_newest_first();
    void update_changes_text_and_stamp_not_order();
    void read_by_id_and_delete();
    void failures_carry_the_database_message();
};

void StoreCalendarTest::notes_belong_to_one_day_newest_first()
{
    TestHome home;
    DatabaseManager& db = home.db();
    db.add_calendar_note("2025-05-09", "Первая");
    db.add_calendar_note("2025-05-09", "Вторая");
    db.add_calendar_note("2026-05-09", "Через год");

    // Written in the same second: the later one counts as the newer.
    QCOMPARE(notes_of(db, "2025-05-09"), (QStringList {"Вторая", "Первая"}));
    // A note does not recur: the same day of the next year has only its own.
    QCOMPARE(notes_of(db, "2026-05-09"), QStringList {"Через год"});
    QVERIFY(notes_of(db, "2025-05-10").isEmpty());

    // The order follows the creation stamp, not the key.
    run_sql(db.db_path(), "UPDATE calendar_notes SET created_at = '2099-01-01 00:00:00' WHERE note = 'Первая'");
    // "Первая" was inserted first and still has the smaller key; only its later stamp can bring it
    // to the front.
    QCOMPARE(notes_of(db, "2025-05-09"), (QStringList {"Первая", "Вторая"}));

    // The stamps are the database's own, taken at insertion, in the stamp form.
    const Record note = db.get_calendar_notes("2026-05-09").first();
    QCOMPARE(note.keys(), (QStringList {"id", "date", "note", "created_at", "updated_at"}));
    QDateTime created = QDateTime::fromString(note.text("created_at"), "yyyy-MM-dd HH:mm:ss");
    // The stamp is in UTC but its text names no zone, so fromString() reads it as local time. This
    // keeps the clock reading and changes only the zone; otherwise a machine three hours from UTC
    // would be 10800 seconds off, against the 60 allowed.
    created.setTimeSpec(Qt::UTC);
    QVERIFY2(created.isValid(), qPrintable(note.text("created_at")));
    QVERIFY(qAbs(created.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    QCOMPARE(note.text("updated_at"), note.text("created_at"));
}

void StoreCalendarTest::update_changes_text_and_stamp_not_order()
{
    TestHome home;
    DatabaseManager& db = home.db();
    db.add_calendar_note("2025-03-01", "Старая");
    db.add_calendar_note("2025-03-01", "Новая");
    // Both stamps are moved far back because the whole test may run within one second, when a
    // renewed updated_at could equal the old one.
    run_sql(db.db_path(),
            "UPDATE calendar_notes SET created_at = '2000-01-01 00:00:00', updated_at = '2000-01-01 00:00:00' "
            "WHERE note = 'Старая'");

    db.update_calendar_note(id_of(db, "Старая"), "Исправленная");

    QCOMPARE(notes_of(db, "2025-03-01"), (QStringList {"Новая", "Исправленная"}));
    const Record changed = *db.get_calendar_note_by_id(id_of(db, "Исправленная"));
    QCOMPARE(changed.text("created_at"), QString("2000-01-01 00:00:00"));
    // Comparing as text works because the stamp starts with the year: any stamp from 2020 on is
    // greater than "2020", and the one set above is not.
    QVERIFY(changed.text("updated_at") > QString("2020"));
    QCOMPARE(changed.text("date"), QString("2025-03-01"));
}

void StoreCalendarTest::read_by_id_and_delete()
{
    TestHome home;
    DatabaseManager& db = home.db();
    db.add_calendar_note("2025-03-01", "Одна");
    db.add_calendar_note("2025-03-01", "Другая");
    const qint64 one = id_of(db, "Одна");
    QCOMPARE(db.get_calendar_note_by_id(one)->text("note"), QString("Одна"));
    // Only two notes exist, so a key 100 further on belongs to none.
    QVERIFY(!db.get_calendar_note_by_id(one + 100));

    db.delete_calendar_note(one);
    QVERIFY(!db.get_calendar_note_by_id(one));
    QCOMPARE(notes_of(db, "2025-03-01"), QStringList {"Другая"});
    // Already gone (another seat deleted it): said so, and nothing else changes.
    QVERIFY_EXCEPTION_THROWN(db.delete_calendar_note(one), RowGone);
    QCOMPARE(notes_of(db, "2025-03-01"), QStringList {"Другая"});
}

void StoreCalendarTest::failures_carry_the_database_message()
{
    TestHome home;
    DatabaseManager& db = home.db();
    run_sql(db.db_path(), "DROP TABLE calendar_notes");
    try {
        db.add_calendar_note("2025-03-01", "Заметка");
        // QFAIL records the failure and returns from the test without throwing, so the handler
        // below does not catch it.
        QFAIL("no failure");
    } catch (const std::exception& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains("no such table: calendar_notes"), e.what());
    }
    // Reading must fail as well: an empty list would look like a day without notes.
    QVERIFY_EXCEPTION_THROWN(db.get_calendar_notes("2025-03-01"), std::exception);
}

QTEST_GUILESS_MAIN(StoreCalendarTest)
#include "store_calendar_test.moc"
