// The program's one date field: a QDateEdit with the calendar pop-up that types the way an office
// worker types a date. "01.11.2026" and "01112026" both give 1 November 2026: a separator typed right
// after the field has moved on by itself (two digits of a day, two of a month) is taken as that move,
// not as a second one. Tab and Shift+Tab leave the field for the next and previous one instead of
// walking its day, month and year; the arrow keys still move between them. A day typed before its month
// ("31" while November shows, then "12") is the day the date gets, not the last day of the month shown.
// A click into the field selects the day, month or year under the pointer, so typing replaces it.
#pragma once

#include <QDateEdit>

class DateField : public QDateEdit
{
    Q_OBJECT
public:
    explicit DateField(const QDate& date, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Gives the date the day typed into the day section when the month now shown has it.
    void restore_typed_day();

    // The section moved on by itself after the last digit: a separator typed now is swallowed.
    bool advanced_by_itself_ = false;
    // Inside the toolkit's own key handling, which moves between sections through focusNextPrevChild().
    bool in_key_press_ = false;
    // The digits typed into the day section since the cursor came into it, and the day they made.
    QString day_digits_;
    int typed_day_ = 0;
};
