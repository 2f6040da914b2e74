// The calendar window (holidays, notes, one window at a time), and the help tab and the about window,
// driven through the main window with recorded message boxes and prepared input answers.
#include "app/base_dialog.h"
#include "app/help_texts.h"
#include "app/main_window.h"
#include "store/clock.h"
#include "store/connection.h"
#include "store/database_manager.h"
#include "support/test_home.h"
#include "support/ui_driver.h"
#include "tools/calendar_dialog.h"

#include <QAction>
#include <QCalendarWidget>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextTable>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

namespace {

// Found by object name at whatever depth under the dialog. findChild gives null for an unknown
// name and the tests use the result unchecked, so renaming the widget has to be matched here.
QCalendarWidget* calendar_of(QWidget& dialog)
{
    return dialog.findChild<QCalendarWidget*>("calendar");
}

QListWidget* list_of(QWidget& dialog)
{
    return dialog.findChild<QListWidget*>("calendar_notes_list");
}

// Texts come out in row order, so comparing against a literal list checks the order and the number
// of items as well as their wording.
QStringList list_texts(QWidget& dialog)
{
    QStringList out;
    for (int row = 0; row < list_of(dialog)->count(); ++row)
        out << list_of(dialog)->item(row)->text();
    return out;
}

// click() runs the connected slots before it returns, and a box opened by such a slot would wait
// for its answer inside this call. Prepared answers therefore have to be queued before calling it.
void click(QWidget& dialog, const char* name)
{
    dialog.findChild<QPushButton*>(name)->click();
}

// Both the red text and the bold weight are required. A day that merely has the note background is
// not counted as a holiday, and a holiday that also has notes still is.
bool is_holiday_format(const QTextCharFormat& format)
{
    return format.foreground().color() == QColor("#FF0000") && format.fontWeight() == QFont::Bold;
}

// The dates that carry a text format, as "yyyy-MM-dd".
QStringList marked_dates(QCalendarWidget* calendar)
{
    QStringList out;
    // QMap iterates in key order, so the dates come out ascending however the dialog set them.
    // Formats that are not the holiday style are passed over, which is why some tests also check
    // the size of the whole map.
    const QMap<QDate, QTextCharFormat> formats = calendar->dateTextFormat();
    for (auto it = formats.cbegin(); it != formats.cend(); ++it) {
        if (is_holiday_format(it.value()))
            out << it.key().toString("yyyy-MM-dd");
    }
    return out;
}

// Puts the year before each "MM-dd" key and keeps the order given: 2025 with "01-01" gives
// "2025-01-01", the same form marked_dates() produces.
QStringList days_of(int year, const QStringList& month_days)
{
    QStringList out;
    for (const QString& md : month_days)
        out << QString::number(year) + "-" + md;
    return out;
}

// Keys are "MM-dd" and must stay in ascending order, because they are compared with the
// date-ordered result of marked_dates(). Eight January days and six later ones make the fourteen
// that the size checks expect.
const QStringList kHolidayKeys {"01-01", "01-02", "01-03", "01-04", "01-05", "01-06", "01-07",
                                "01-08", "02-23", "03-08", "05-01", "05-09", "06-12", "11-04"};

// A closed calendar can remain a child of the main window until it is deleted, so hidden ones are
// filtered out and the result counts the windows a user would see.
QList<CalendarDialog*> open_calendars(MainWindow& window)
{
    QList<CalendarDialog*> out;
    for (CalendarDialog* d : window.findChildren<CalendarDialog*>()) {
        if (d->isVisible())
            out << d;
    }
    return out;
}

QTextEdit* help_text(MainWindow& window)
{
    return window.findChild<QTextEdit*>("help_text");
}

} // namespace

// Qt Test finds the private slots by introspection and runs the tests in declaration order.
// initTestCase() runs once before them and cleanup() after each test function and each data row;
// refusals_data() supplies the rows for refusals() through its name suffix.
class UiCalendarTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void holidays_of_the_shown_year_only();
    void day_list_holiday_first_then_notes();
    void keyboard_date_change_reloads_the_list();
    void add_edit_delete_notes();
    void delete_after_a_reload_takes_only_the_picked_note();
    void note_days_marked_and_paging_follows();
    void blank_or_cancelled_input_changes_nothing();
    void refusals_data();
    void refusals();
    void store_failure_is_reported_not_fatal();
    void one_calendar_window_at_a_time();
    void russian_day_and_month_names();

    void help_page_is_read_only_with_every_section();
    void help_tables_follow_the_window();
    void help_opens_from_menu_and_f1();
    void about_box_with_its_two_links();
};

void UiCalendarTest::initTestCase()
{
    // Has to happen before a calendar is built, so that day and month names come out in Russian
    // whatever the locale of the machine running the tests.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

// The fixed time is set through free functions and so outlives the test that set it. Qt Test calls
// this after a failed test too, so one test's date cannot leak into the next.
void UiCalendarTest::cleanup()
{
    clock_seam::use_real_clock();
}

void UiCalendarTest::holidays_of_the_shown_year_only()
{
    // Declared before the dialog and therefore destroyed after it, which matters because the
    // dialog is given a pointer to this object's database. The other tests keep the same order.
    TestHome home;
    // The time is fixed before the dialog is constructed, since the dialog takes its initial date
    // at construction. December is used because its grid also shows the first days of the next
    // January.
    clock_seam::set_fixed_now(QDateTime(QDate(2025, 12, 15), QTime(10, 0)));
    CalendarDialog dialog(&home.db());
    QCalendarWidget* calendar = calendar_of(dialog);
    QCOMPARE(calendar->selectedDate(), QDate(2025, 12, 15));

    // December 2025: this year's fourteen days, not the January days at the end of the grid.
    QCOMPARE(marked_dates(calendar), days_of(2025, kHolidayKeys));
    // No notes exist here, so the holidays should be the only formats. A larger number would mean
    // that days of another year, or days in some other style, were left in the map.
    QCOMPARE(calendar->dateTextFormat().size(), 14);
    QVERIFY(!is_holiday_format(calendar->dateTextFormat(QDate(2026, 1, 1))));

    // One step from December 2025 lands in January 2026, so this crosses a year boundary: the 2025
    // dates must disappear from the map and the 2026 dates take their place.
    calendar->showNextMonth();
    QCOMPARE(calendar->yearShown(), 2026);
    QCOMPARE(marked_dates(calendar), days_of(2026, kHolidayKeys));
    QCOMPARE(calendar->dateTextFormat().size(), 14);
    // 9 January is the first day after the run from 1 to 8 January, so this catches a run that is
    // one day too long.
    QVERIFY(!is_holiday_format(calendar->dateTextFormat(QDate(2026, 1, 9))));

    // Back to the old year, and to a leap-free year far away: always the shown year alone.
    calendar->showPreviousMonth();
    QCOMPARE(marked_dates(calendar), days_of(2025, kHolidayKeys));
    calendar->setCurrentPage(2031, 6);
    QCOMPARE(marked_dates(calendar), days_of(2031, kHolidayKeys));

    // The weekend colouring is the toolkit's own and stays.
    QCOMPARE(calendar->weekdayTextFormat(Qt::Saturday).foreground().color(), QColor(Qt::red));
}

void UiCalendarTest::day_list_holiday_first_then_notes()
{
    TestHome home;
    DatabaseManager& db = home.db();
    db.add_calendar_note("2026-01-07", "Старая заметка");
    db.add_calendar_note("2026-01-07", "Новая заметка");
    {
        // Both notes may be stamped within the same second, which would leave their order open.
        // Moving the old one back to the year 2000 through a second connection makes "newest
        // first" certain; the block closes that connection before the dialog reads.
        Connection c(db.db_path());
        c.exec("UPDATE calendar_notes SET created_at = '2000-01-01 00:00:00' WHERE note = 'Старая заметка'");
    }
    // Same day and month as a date checked below but a year earlier. Notes belong to a full date
    // while holidays return yearly, so this note must not show up on 9 May 2026.
    db.add_calendar_note("2025-05-09", "Парад");
    clock_seam::set_fixed_now(QDateTime(QDate(2026, 1, 7), QTime(9, 0)));
    CalendarDialog dialog(&db);
    QCOMPARE(dialog.windowTitle(), QString("Календарь"));
    QVERIFY(!dialog.isModal());
    QCOMPARE(dialog.size(), QSize(800, 600));
    QVERIFY(calendar_of(dialog)->isGridVisible());
    QCOMPARE(calendar_of(dialog)->verticalHeaderFormat(), QCalendarWidget::NoVerticalHeader);

    // Today's list at opening.
    QCOMPARE(list_texts(dialog), (QStringList {"🎉 Рождество Христово", "Новая заметка", "Старая заметка"}));
    QListWidgetItem* holiday = list_of(dialog)->item(0);
    QCOMPARE(holiday->foreground().color(), QColor("#FF0000"));
    // The flag stored on the item marks it as a holiday independently of its text, so a note that
    // happened to begin with the same pictogram could still be told apart.
    QVERIFY(holiday->data(CalendarDialog::HolidayRole).toBool());

    calendar_of(dialog)->setSelectedDate(QDate(2026, 1, 8));
    QCOMPARE(list_texts(dialog), QStringList {"🎉 Новогодние каникулы"});
    calendar_of(dialog)->setSelectedDate(QDate(2026, 1, 9));
    QVERIFY(list_texts(dialog).isEmpty());
    // The note of 9 May 2025 stays on its own day.
    calendar_of(dialog)->setSelectedDate(QDate(2026, 5, 9));
    QCOMPARE(list_texts(dialog), QStringList {"🎉 День Победы"});
    calendar_of(dialog)->setSelectedDate(QDate(2025, 5, 9));
    QCOMPARE(list_texts(dialog), (QStringList {"🎉 День Победы", "Парад"}));
}

void UiCalendarTest::keyboard_date_change_reloads_the_list()
{
    TestHome home;
    clock_seam::set_fixed_now(QDateTime(QDate(2026, 1, 6), QTime(9, 0)));
    CalendarDialog dialog(&home.db());
    dialog.show();
    // Keys are sent to the table view inside the calendar widget, found by the object name Qt
    // gives it, because that inner view is what receives them in use. The QVERIFY stops the test
    // if the name does not match.
    auto* view = calendar_of(dialog)->findChild<QTableView*>("qt_calendar_calendarview");
    QVERIFY(view);
    QCOMPARE(list_texts(dialog), QStringList {"🎉 Новогодние каникулы"});
    // Right moves one day, from 6 to 7 January, and Down moves one week, from 7 to 14 January.
    // Neither goes through a mouse click, so the list has to follow the selection itself.
    QTest::keyClick(view, Qt::Key_Right);
    QCOMPARE(calendar_of(dialog)->selectedDate(), QDate(2026, 1, 7));
    QCOMPARE(list_texts(dialog), QStringList {"🎉 Рождество Христово"});
    QTest::keyClick(view, Qt::Key_Down);
    QCOMPARE(calendar_of(dialog)->selectedDate(), QDate(2026, 1, 14));
    QVERIFY(list_texts(dialog).isEmpty());
}

void UiCalendarTest::add_edit_delete_notes()
{
    TestHome home;
    DatabaseManager& db = home.db();
    // Today is 8 March while the first note is added on 10 March, so a note filed under the
    // current date instead of the selected one would be noticed.
    clock_seam::set_fixed_now(QDateTime(QDate(2026, 3, 8), QTime(9, 0)));
    CalendarDialog dialog(&db);
    MessageRecorder messages;
    TextInputDriver input;

    // Add: stored trimmed under the selected day (not today), inner spaces kept.
    calendar_of(dialog)->setSelectedDate(QDate(2026, 3, 10));
    input.then(QString("  Позвонить  в страховую  "));
    click(dialog, "calendar_add_note");
    QCOMPARE(input.asked().last().title, QString("Новая заметка"));
    QCOMPARE(input.asked().last().label, QString("Введите текст заметки:"));
    QCOMPARE(db.get_calendar_notes("2026-03-10").first().text("note"), QString("Позвонить  в страховую"));
    QCOMPARE(list_texts(dialog), QStringList {"Позвонить  в страховую"});
    QVERIFY(db.get_calendar_notes("2026-03-08").isEmpty());

    // Edit, by double-click: prefilled with the stored text.
    input.then(QString(" Позвонить в банк "));
    QListWidgetItem* item = list_of(dialog)->item(0);
    list_of(dialog)->setCurrentItem(item);
    // The signal is emitted directly, which avoids depending on pixel positions. The item is made
    // current beforehand because a real double-click would have done that with its first press.
    emit list_of(dialog)->itemDoubleClicked(item);
    QCOMPARE(input.asked().last().title, QString("Редактирование заметки"));
    QCOMPARE(input.asked().last().label, QString("Введите текст заметки:"));
    QCOMPARE(input.asked().last().text, QString("Позвонить  в страховую"));
    QCOMPARE(list_texts(dialog), QStringList {"Позвонить в банк"});
    // Still one record after the edit: the text was replaced in place, not saved as a second note
    // beside the old one.
    QCOMPARE(db.get_calendar_notes("2026-03-10").size(), 1);

    // Delete: No keeps the note, Yes removes it.
    list_of(dialog)->setCurrentRow(0);
    messages.answer_next(QMessageBox::No);
    click(dialog, "calendar_delete_note");
    QCOMPARE(messages.last().kind, ui::MessageKind::Warning);
    QCOMPARE(messages.lines(),
             QStringList {"Подтверждение удаления: Вы уверены, что хотите удалить эту заметку?\n\n«Позвонить в банк»"});
    QCOMPARE(messages.last().buttons, QMessageBox::Yes | QMessageBox::No);
    // With No as the default button, pressing Enter by habit keeps the note.
    QCOMPARE(messages.last().default_button, QMessageBox::No);
    QCOMPARE(db.get_calendar_notes("2026-03-10").size(), 1);
    // The row is picked again so that this step does not depend on what the declined question left
    // selected.
    list_of(dialog)->setCurrentRow(0);
    messages.answer_next(QMessageBox::Yes);
    click(dialog, "calendar_delete_note");
    QVERIFY(db.get_calendar_notes("2026-03-10").isEmpty());
    QVERIFY(list_texts(dialog).isEmpty());

    // On a holiday the note comes after the holiday item.
    calendar_of(dialog)->setSelectedDate(QDate(2026, 3, 8));
    input.then(QString("Цветы"));
    click(dialog, "calendar_add_note");
    QCOMPARE(list_texts(dialog), (QStringList {"🎉 Международный женский день", "Цветы"}));
    // No input box appeared without a prepared answer, and the next check shows that no prepared
    // answer was left over. Together they tie the number of boxes to the three queued texts.
    QCOMPARE(input.unexpected(), 0);
    QCOMPARE(input.pending(), 0);
}

// After an edit the list is filled anew; the toolkit then makes its first row current by itself (on focus),
// framed but not selected. Delete must act on the note the user edited, or ask for a choice.
void UiCalendarTest::delete_after_a_reload_takes_only_the_picked_note()
{
    TestHome home;
    DatabaseManager& db = home.db();
    db.add_calendar_note("2026-03-10", "Старая");
    clock_seam::set_fixed_now(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    CalendarDialog dialog(&db);
    // Written straight to the store after the dialog was built, so the dialog cannot know of it
    // until load_notes() is called below.
    db.add_calendar_note("2026-03-10", "Новая");
    {
        // The newer note first, whatever second the two were stamped in.
        Connection c(db.db_path());
        c.exec("UPDATE calendar_notes SET created_at = '2000-01-01 00:00:00' WHERE note = 'Старая'");
    }
    dialog.load_notes();
    QCOMPARE(list_texts(dialog), (QStringList {"Новая", "Старая"}));
    MessageRecorder messages;
    TextInputDriver input;

    // Edit the second note: after the reload it is the current, selected one.
    input.then(QString("Старая, исправленная"));
    // Row 1 is the older note, so a reload that fell back to row 0 would pick the wrong one. The
    // pointer is good only up to the edit, because refilling the list replaces the items; the
    // checks after that ask for currentItem() again.
    QListWidgetItem* older = list_of(dialog)->item(1);
    list_of(dialog)->setCurrentItem(older);
    emit list_of(dialog)->itemDoubleClicked(older);
    QCOMPARE(list_of(dialog)->currentItem()->text(), QString("Старая, исправленная"));
    QVERIFY(list_of(dialog)->currentItem()->isSelected());
    messages.answer_next(QMessageBox::Yes);
    click(dialog, "calendar_delete_note");
    // The question quotes the note it is about to delete, so its ending shows which one was
    // targeted before the store is checked for the survivor.
    QVERIFY(messages.last().text.endsWith("«Старая, исправленная»"));
    QCOMPARE(db.get_calendar_notes("2026-03-10").size(), 1);
    QCOMPARE(db.get_calendar_notes("2026-03-10").first().text("note"), QString("Новая"));

    // After the deletion nothing is picked; a row the toolkit made current by itself is not a choice.
    QCOMPARE(list_of(dialog)->currentItem(), nullptr);
    // NoUpdate moves the current index without touching the selection, which imitates the
    // toolkit's own move on focus. setCurrentRow() would select the row as well and so count as a
    // choice.
    list_of(dialog)->selectionModel()->setCurrentIndex(list_of(dialog)->model()->index(0, 0),
                                                       QItemSelectionModel::NoUpdate);
    click(dialog, "calendar_delete_note");
    QCOMPARE(messages.lines().last(), QString("Ошибка: Выберите заметку для удаления"));
    QCOMPARE(db.get_calendar_notes("2026-03-10").size(), 1);
    QCOMPARE(input.pending(), 0);
}

// Days with notes have a pale background on the grid (a holiday keeps its red); paging to another month
// selects the same day there, and the notes box names the day it lists.
void UiCalendarTest::note_days_marked_and_paging_follows()
{
    TestHome home;
    DatabaseManager& db = home.db();
    db.add_calendar_note("2026-03-08", "Цветы");
    db.add_calendar_note("2026-03-31", "Отчёт");
    db.add_calendar_note("2026-04-02", "Техосмотр");
    clock_seam::set_fixed_now(QDateTime(QDate(2026, 3, 31), QTime(9, 0)));
    CalendarDialog dialog(&db);
    MessageRecorder messages;
    TextInputDriver input;
    QCalendarWidget* calendar = calendar_of(dialog);
    // The cast looks at the direct parent only, so the list must sit immediately inside the group
    // box. An extra container widget between them would stop the test at the QVERIFY.
    auto* box = qobject_cast<QGroupBox*>(list_of(dialog)->parentWidget());
    QVERIFY(box);
    QCOMPARE(box->title(), QString("Заметки на 31.03.2026"));
    const QColor note_day("#FFF3CD");
    QCOMPARE(calendar->dateTextFormat(QDate(2026, 3, 31)).background().color(), note_day);
    QCOMPARE(calendar->dateTextFormat(QDate(2026, 4, 2)).background().color(), note_day); // shown at the grid's end
    QVERIFY(is_holiday_format(calendar->dateTextFormat(QDate(2026, 3, 8))));
    QCOMPARE(calendar->dateTextFormat(QDate(2026, 3, 8)).background().color(), note_day);
    // An ordinary day is checked by brush style, not colour, because a brush that was never set
    // still reports a colour.
    QCOMPARE(calendar->dateTextFormat(QDate(2026, 3, 9)).background().style(), Qt::NoBrush);

    calendar->setCurrentPage(2026, 2);
    // The selected day was the 31st, and February 2026 has 28 days, so the day is cut down to the
    // last one that exists.
    QCOMPARE(calendar->selectedDate(), QDate(2026, 2, 28));
    QCOMPARE(box->title(), QString("Заметки на 28.02.2026"));
    calendar->setCurrentPage(2026, 4);
    // The day carried over is the 28th now selected, not the 31st from before the February page:
    // the shortened day is not remembered as anything else.
    QCOMPARE(calendar->selectedDate(), QDate(2026, 4, 28));
    calendar->setSelectedDate(QDate(2026, 4, 2));
    QCOMPARE(list_texts(dialog), QStringList {"Техосмотр"});

    // A note added marks its day at once; the last one deleted takes the mark away.
    calendar->setSelectedDate(QDate(2026, 4, 20));
    input.then(QString("Страховка"));
    click(dialog, "calendar_add_note");
    QCOMPARE(calendar->dateTextFormat(QDate(2026, 4, 20)).background().color(), note_day);
    list_of(dialog)->setCurrentRow(0);
    messages.answer_next(QMessageBox::Yes);
    click(dialog, "calendar_delete_note");
    // The mark has to go together with the day's last note, without paging or reopening, so the
    // deletion must refresh the grid as well as the list.
    QCOMPARE(calendar->dateTextFormat(QDate(2026, 4, 20)).background().style(), Qt::NoBrush);
}

void UiCalendarTest::blank_or_cancelled_input_changes_nothing()
{
    TestHome home;
    DatabaseManager& db = home.db();
    db.add_calendar_note("2026-03-10", "Заметка");
    clock_seam::set_fixed_now(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    CalendarDialog dialog(&db);
    MessageRecorder messages;
    TextInputDriver input;

    // Three different answers: spaces only, an empty text that was accepted, and an empty optional
    // for a cancelled box. Each is used for both Add and Edit, so six boxes are answered in total.
    for (const std::optional<QString>& answer :
         {std::optional<QString>(QString("   ")), std::optional<QString>(QString()), std::optional<QString>()}) {
        input.then(answer);
        click(dialog, "calendar_add_note");
        // Without a picked row, Edit would refuse with a message instead of opening its box, and
        // the prepared answer would stay in the queue.
        list_of(dialog)->setCurrentRow(0);
        input.then(answer);
        click(dialog, "calendar_edit_note");
    }
    // A queue that is empty shows that the input boxes really opened. Without this check the test
    // would also pass if the buttons did nothing at all.
    QCOMPARE(input.pending(), 0);
    QCOMPARE(messages.count(), 0);
    const QList<Record> notes = db.get_calendar_notes("2026-03-10");
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes.first().text("note"), QString("Заметка"));
}

// Each row gives the object name of the button, whether the holiday item is made current first,
// and the expected message as "title: text". The two kinds of refusal differ in title, and
// refusals() derives the expected message kind from the same flag.
void UiCalendarTest::refusals_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<bool>("holiday_current");
    QTest::addColumn<QString>("line");
    QTest::newRow("edit, nothing chosen")
        << QByteArray("calendar_edit_note") << false << "Ошибка: Выберите заметку для редактирования";
    QTest::newRow("delete, nothing chosen")
        << QByteArray("calendar_delete_note") << false << "Ошибка: Выберите заметку для удаления";
    QTest::newRow("edit the holiday") << QByteArray("calendar_edit_note") << true
                                      << "Информация: Это праздник, его нельзя редактировать";
    QTest::newRow("delete the holiday") << QByteArray("calendar_delete_note") << true
                                        << "Информация: Это праздник, его нельзя удалить";
}

void UiCalendarTest::refusals()
{
    QFETCH(QByteArray, button);
    QFETCH(bool, holiday_current);
    QFETCH(QString, line);
    TestHome home;
    DatabaseManager& db = home.db();
    db.add_calendar_note("2026-06-12", "Выходной");
    clock_seam::set_fixed_now(QDateTime(QDate(2026, 6, 12), QTime(9, 0)));
    CalendarDialog dialog(&db);
    MessageRecorder messages;
    TextInputDriver input;
    // 12 June is both today and a holiday, so the list opens with the holiday in row 0 and the
    // note in row 1. Passing nullptr clears the current item, leaving nothing chosen even though a
    // note is there to choose.
    if (holiday_current)
        list_of(dialog)->setCurrentRow(0);
    else
        list_of(dialog)->setCurrentItem(nullptr);

    click(dialog, button.constData());
    QCOMPARE(messages.lines(), QStringList {line});
    QCOMPARE(messages.last().kind, holiday_current ? ui::MessageKind::Information : ui::MessageKind::Warning);
    // The refusal must come before the input box: asking for a text and then rejecting it would
    // leave an entry here.
    QVERIFY(input.asked().isEmpty());
    QCOMPARE(list_texts(dialog), (QStringList {"🎉 День России", "Выходной"}));
    QCOMPARE(db.get_calendar_notes("2026-06-12").size(), 1);
}

void UiCalendarTest::store_failure_is_reported_not_fatal()
{
    TestHome home;
    DatabaseManager& db = home.db();
    clock_seam::set_fixed_now(QDateTime(QDate(2026, 1, 7), QTime(9, 0)));
    MainWindow window;
    MessageRecorder messages;
    TextInputDriver input;
    {
        // The table is dropped after the main window is built and before the calendar opens, so
        // the window starts on an intact store and the first failing read belongs to the calendar.
        Connection c(db.db_path());
        c.exec("DROP TABLE calendar_notes");
    }
    // Opening still shows the calendar with its holidays; the day's notes could not be read.
    window.open_calendar();
    auto* dialog = qobject_cast<CalendarDialog*>(window.calendar_dialog);
    QVERIFY(dialog && dialog->isVisible());
    // Opening needs the notes twice, for the day's list and for the marks on the grid, yet the
    // user should see a single message.
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.last().title, QString("Ошибка"));
    QVERIFY2(messages.last().text.contains("no such table: calendar_notes"), qPrintable(messages.last().text));
    QCOMPARE(list_texts(*dialog), QStringList {"🎉 Рождество Христово"});

    // The failure names what failed, and the input box comes back with the typed text.
    input.then(QString("Заметка"));
    input.then(std::optional<QString>());
    click(*dialog, "calendar_add_note");
    QCOMPARE(messages.count(), 2);
    QCOMPARE(messages.last().text, QString("Не удалось сохранить заметку: no such table: calendar_notes"));
    QCOMPARE(input.asked().size(), 2);
    QCOMPARE(input.asked().last().title, QString("Новая заметка"));
    QCOMPARE(input.asked().last().text, QString("Заметка"));
    QCOMPARE(input.pending(), 0);
    QVERIFY(dialog->isVisible());
}

void UiCalendarTest::one_calendar_window_at_a_time()
{
    TestHome home;
    clock_seam::set_fixed_now(QDateTime(QDate(2026, 1, 7), QTime(9, 0)));
    MainWindow window;
    QVERIFY(!window.calendar_dialog);

    menu_action(window, "📅 Календарь")->trigger();
    QCOMPARE(open_calendars(window).size(), 1);
    // A QPointer turns null when its widget is destroyed, which lets the end of this test observe
    // the release of the first window without touching freed memory.
    QPointer<QWidget> first = window.calendar_dialog;
    QCOMPARE(first->parentWidget(), &window);
    calendar_of(*first)->setSelectedDate(QDate(2026, 2, 1));

    // Again from the menu, the quick-access button and Ctrl+L: the same window, left where it was.
    quick_button(window, "📅 Календарь")->click();
    QAction* shortcut = nullptr;
    // The action is looked up by its key sequence and triggered directly, so the test does not
    // rely on the window having keyboard focus.
    for (QAction* a : window.actions()) {
        if (a->shortcut() == QKeySequence("Ctrl+L"))
            shortcut = a;
    }
    QVERIFY(shortcut);
    shortcut->trigger();
    menu_action(window, "📅 Календарь")->trigger();
    QCOMPARE(open_calendars(window), QList<CalendarDialog*> {qobject_cast<CalendarDialog*>(first.data())});
    QCOMPARE(window.calendar_dialog, first.data());
    // 1 February was picked by hand while today is 7 January. A window that was rebuilt or reset
    // would show today's date instead.
    QCOMPARE(calendar_of(*first)->selectedDate(), QDate(2026, 2, 1));

    // Closed, it gives way to a new window that starts again on today.
    first->close();
    shortcut->trigger();
    QCOMPARE(open_calendars(window).size(), 1);
    // At this moment the closed window may still exist, merely hidden, so the new one must be a
    // different object and not the old one shown again.
    QVERIFY(window.calendar_dialog != first.data());
    QCOMPARE(calendar_of(*window.calendar_dialog)->selectedDate(), QDate(2026, 1, 7));
    // QTRY_VERIFY keeps the event loop running while it waits, which a deletion deferred to that
    // loop needs in order to happen. A plain QVERIFY could look too early.
    QTRY_VERIFY(!first); // the hidden one is released
    // The main window stays usable while the calendar is open.
    QVERIFY(!window.calendar_dialog->isModal());
    QVERIFY(!QApplication::activeModalWidget());
}

void UiCalendarTest::russian_day_and_month_names()
{
    TestHome home;
    clock_seam::set_fixed_now(QDateTime(QDate(2026, 1, 7), QTime(9, 0)));
    CalendarDialog dialog(&home.db());
    dialog.show();
    auto* month = calendar_of(dialog)->findChild<QToolButton*>("qt_calendar_monthbutton");
    QVERIFY(month);
    // Letter case is folded because it can vary between locale data sets; the language of the name
    // is what matters.
    QCOMPARE(month->text().toLower(), QString("январь"));
    const QAbstractItemModel* model = calendar_of(dialog)->findChild<QTableView*>()->model();
    // The first row of the grid holds the day names, Monday first.
    QCOMPARE(model->data(model->index(0, 0)).toString().toLower(), QString("пн"));
}

void UiCalendarTest::help_page_is_read_only_with_every_section()
{
    TestHome home;
    MainWindow window;
    QTabWidget* tabs = window.tab_widget;
    QCOMPARE(tabs->tabText(tabs->count() - 1), QString("📚 Справка"));
    QTextEdit* text = help_text(window);
    QVERIFY(text);
    QCOMPARE(tabs->widget(tabs->count() - 1), text->parentWidget());
    QVERIFY(text->isReadOnly());
    QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);

    // Kept for two purposes: to prove that typing, Backspace and Delete change nothing, and to
    // search for the headings at the end.
    const QString before = text->toPlainText();
    tabs->setCurrentIndex(tabs->count() - 1);
    text->setFocus();
    QTest::keyClicks(text, "abc");
    QTest::keyClick(text, Qt::Key_Backspace);
    QTest::keyClick(text, Qt::Key_Delete);
    QCOMPARE(text->toPlainText(), before);

    // Every section carries its anchor, in order, and the contents links point at them.
    QStringList anchors;
    QStringList links;
    // Anchors and link targets live in character formats, so each text fragment is visited in
    // document order. Names already seen are skipped, because one anchor or link may stretch over
    // several fragments.
    for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // A pictogram split over two fragments is drawn as two broken halves.
            const QString piece = it.fragment().text();
            // Pictograms outside the basic plane take two UTF-16 units. A fragment beginning with
            // the second unit or ending with the first means a format change fell between them.
            QVERIFY2(!piece.front().isLowSurrogate() && !piece.back().isHighSurrogate(), qPrintable(piece));
            for (const QString& name : format.anchorNames()) {
                if (!anchors.contains(name))
                    anchors << name;
            }
            if (!format.anchorHref().isEmpty() && !links.contains(format.anchorHref()))
                links << format.anchorHref();
        }
    }
    QStringList expected;
    for (const char* anchor : help::kSectionAnchors)
        expected << QString::fromLatin1(anchor);
    // The fixed number guards the comparison below: if a section vanished from both the page and
    // the constant list, the two would still agree.
    QCOMPARE(expected.size(), 18);
    QCOMPARE(anchors, expected);
    QStringList expected_links;
    for (const QString& a : expected)
        expected_links << "#" + a;
    expected_links << QString::fromLatin1(help::kSiteUrl) << QString::fromLatin1(help::kCommunityUrl);
    // Links are held in the order of first appearance: the eighteen contents entries, then the two
    // outside pages, twenty in total. Moving the outside links above the contents would break
    // this.
    QCOMPARE(links, expected_links);

    for (const char* heading :
         {"🚚 Корвелла v10.0.0", "Профессиональная версия", "✅ ЧТО ИСПРАВЛЕНО В v10.0.0:", "🎯 НОВЫЕ ФУНКЦИИ:",
          "📋 СОДЕРЖАНИЕ", "📊 1. Вкладка \"Обзор\"", "🛢️ 10. Замена моторного масла",
          "📁 17. Экспорт и резервное копирование", "🎨 18. Цветовая индикация масла", "17. Экспорт",
          "18. Цветовая индикация", "⌨️ Горячие клавиши:", "📈 Расчет рентабельности:",
          "Рентабельность = (Доходы - (Расходы + Налоги + Инфраструктура)) / Доходы * 100%", "🌐 Наши ресурсы",
          "⭐ Подписывайтесь, чтобы следить за обновлениями!", "Версия: 10.0.0 (Профессиональная версия)"}) {
        QVERIFY2(before.contains(QString::fromUtf8(heading)), heading);
    }
}

void UiCalendarTest::help_tables_follow_the_window()
{
    TestHome home;
    MainWindow window;
    QTextDocument* document = help_text(window)->document();
    // Every table's rows as "cell | cell".
    QList<QStringList> tables;
    // childFrames() returns the direct children of the root frame, so a table nested inside
    // another frame would not be collected here.
    for (QTextFrame* frame : document->rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table)
            continue;
        QStringList rows;
        for (int r = 0; r < table->rows(); ++r) {
            QStringList cells;
            for (int c = 0; c < table->columns(); ++c) {
                // The cursor is placed at the start of the cell and stretched to its last
                // position, which selects exactly the text of that cell.
                QTextCursor cursor = table->cellAt(r, c).firstCursorPosition();
                cursor.setPosition(table->cellAt(r, c).lastPosition(), QTextCursor::KeepAnchor);
                cells << cursor.selectedText().trimmed();
            }
            rows << cells.join(" | ");
        }
        tables << rows;
    }
    // The shortcuts table lists the window's own shortcuts in their order.
    QStringList shortcuts {"Клавиша | Действие"};
    // PortableText spells keys the same way on each platform and in each language, such as
    // "Ctrl+L". The expected rows come from the live actions, so adding a shortcut to the window
    // without listing it in the help fails the test.
    for (QAction* a : window.actions())
        shortcuts << a->shortcut().toString(QKeySequence::PortableText) + " | " + a->text();
    // contains() compares whole tables, so a missing, extra or moved row is a mismatch. The
    // message on failure prints the expected rows.
    QVERIFY2(tables.contains(shortcuts), qPrintable(shortcuts.join("\n")));
    QVERIFY(tables.contains(
        QStringList {"🔴 КРАСНЫЙ | Срочная замена масла (пробег превышен)",
                     "🟠 ОРАНЖЕВЫЙ | Скорая замена (осталось менее 5000 км)",
                     "🟢 ЗЕЛЕНЫЙ | В норме (более 5000 км до замены)"}));
}

void UiCalendarTest::help_opens_from_menu_and_f1()
{
    TestHome home;
    MainWindow window;
    window.activateWindow();
    // Key shortcuts are delivered to the active window, and activation is asynchronous on many
    // systems, so F1 is not pressed until it has been confirmed.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const int help = window.tab_widget->count() - 1;
    // F1 is pressed from each of the other tabs in turn, since a tab's own widgets could take the
    // key first. Help is the last tab, so the loop stops before it.
    for (int tab = 0; tab < help; ++tab) {
        window.tab_widget->setCurrentIndex(tab);
        QTest::keyClick(&window, Qt::Key_F1);
        QCOMPARE(window.tab_widget->currentIndex(), help);
    }
    QTest::keyClick(&window, Qt::Key_F1);
    QCOMPARE(window.tab_widget->currentIndex(), help);
    // Leaves the help tab first; otherwise the menu action would appear to work without doing
    // anything.
    window.tab_widget->setCurrentIndex(3);
    menu_action(window, "📚 Открыть справку (F1)")->trigger();
    QCOMPARE(window.tab_widget->currentIndex(), help);
}

void UiCalendarTest::about_box_with_its_two_links()
{
    TestHome home;
    MainWindow window;
    DialogDriver dialogs;
    // Handed to the driver to run on the box while it is open. It has to be queued before the
    // action is triggered, and the number it returns is the dialog result.
    const auto check_about = [&window](QDialog& dialog) {
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        if (!box) {
            qWarning("not a message box");
            return int(QDialog::Rejected);
        }
        // The checks sit in an inner lambda without a result because QVERIFY and QCOMPARE leave
        // through a bare return on failure, which would not compile in a lambda that returns int.
        [&] {
            // This holds for both ways of opening the box: even when it is called up from a record
            // dialog, its parent must be the main window.
            QCOMPARE(box->parentWidget(), &window);
            QCOMPARE(box->windowTitle(), QString("ℹ️ О программе"));
            QCOMPARE(box->textFormat(), Qt::RichText);
            QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
            const QString text = box->text();
            for (const char* url : {help::kSiteUrl, help::kCommunityUrl}) {
                QVERIFY(text.contains(QString("href=\"%1\"").arg(url)));
                QVERIFY(QUrl(url).host().endsWith("example.ru"));
            }
            for (const char* part :
                 {"🚚 Корвелла v10.0.0", "📦 Версия:", "10.0.0 (Профессиональная версия)",
                  "📅 Дата выпуска:", "⚙️ Технологии:", "🔗 Полезные ссылки:", "🌐 Сайт программы:",
                  "👥 Группа ВКонтакте:", "Присоединяйтесь к группе ВК для новостей и обновлений!"})
                QVERIFY2(text.contains(QString::fromUtf8(part)), part);
            // The links open in the browser: the box's label follows them outside the program.
            auto* label = box->findChild<QLabel*>("qt_msgbox_label");
            QVERIFY(label);
            QVERIFY(label->openExternalLinks());
            QVERIFY(label->textInteractionFlags() & Qt::LinksAccessibleByMouse);
        }();
        return int(QDialog::Accepted);
    };
    dialogs.then(check_about);
    menu_action(window, "ℹ️ О программе")->trigger();
    // A record dialog's what's-this help opens the same box.
    dialogs.then(check_about);
    BaseDialog record(&window);
    record.show_about_from_help();
    // Two titles prove that both ways really opened a box. If one of them did nothing, the checks
    // in check_about would never run and could not fail.
    QCOMPARE(dialogs.titles(), (QStringList {"ℹ️ О программе", "ℹ️ О программе"}));
    QCOMPARE(dialogs.unexpected(), 0);
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is declared in a .cpp file and its generated code needs that
// declaration in sight.
QTEST_MAIN(UiCalendarTest)
#include "ui_calendar_test.moc"
