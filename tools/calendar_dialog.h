// CalendarDialog: the modeless calendar window. It marks the Russian public holidays of the shown year
// in red and keeps free-text notes per calendar day.
#pragma once

#include "app/base_dialog.h"
#include "store/record.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

class DatabaseManager;
class QCalendarWidget;
class QListWidget;
class QListWidgetItem;

class CalendarDialog : public BaseDialog
{
    Q_OBJECT
public:
    // Item data of the notes list: the note's id, and the mark of the holiday item.
    static constexpr int NoteIdRole = Qt::UserRole;
    static constexpr int HolidayRole = Qt::UserRole + 1;

    // Starts on today, with the holidays of this year marked and today's notes listed.
    explicit CalendarDialog(DatabaseManager* db, QWidget* parent = nullptr);

    // The fixed holidays by "MM-dd", the same in every year, in calendar order.
    static QList<QPair<QString, QString>> holiday_table();
    // The holiday's name of that day, or empty text.
    QString holiday_name(const QDate& date) const;

public slots:
    // Marks in red the holidays of the year the calendar shows, and nothing of any other year; then marks
    // with a pale yellow background the days of the shown grid that have notes.
    void highlight_holidays();
    // Lists the selected day: its holiday first, then its notes, newest first. The note with the given id
    // is current and selected afterwards; without one (or when it is gone) no item is.
    void load_notes(qint64 current_note_id = 0);
    void add_note();
    void edit_note();
    void delete_note();

private:
    // Runs one user action; a store failure is shown as "Ошибка" with its reason, the window stays.
    void guarded(const std::function<void()>& action);
    QString selected_date_text() const;
    // The item the user picked: the current item when it is also selected. A list whose current row the
    // toolkit set by itself (on focus, after a reload) shows it only as a faint frame; that is no choice.
    QListWidgetItem* picked_item() const;
    // Asks for a note's text (prefilled with text) and saves it; a store failure says so and asks again
    // with the typed text. False when the user cancelled or left the text blank.
    // as_read: the edited note as it was read; a save that finds it changed by another seat says so, shows
    // the day's notes as they are now and asks again with what was typed.
    bool save_note_text(const QString& title, const QString& text, const std::function<void(const QString&)>& save,
                        std::optional<Record>* as_read = nullptr);

    DatabaseManager* db_;
    QList<QPair<QString, QString>> holidays_;
    QHash<QString, QString> holiday_by_key_;
    // Keeps the selection in the month shown when the user pages to another one.
    void follow_page(int year, int month);

    QCalendarWidget* calendar_;
    QListWidget* notes_list_;
    class QGroupBox* notes_group_;
};
