// The program's one date field.
#include "app/date_field.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace {
// A printable key that is neither a digit nor a letter: what people type between day, month and year
// (".", "/", "-", ",", a space).
bool is_separator(const QKeyEvent* event)
{
    const QString text = event->text();
    return text.size() == 1 && text.at(0).isPrint() && !text.at(0).isLetterOrNumber()
        && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
}

bool is_digit(const QKeyEvent* event)
{
    const QString text = event->text();
    return text.size() == 1 && text.at(0).isDigit();
}
} // namespace

DateField::DateField(const QDate& date, QWidget* parent)
    : QDateEdit(date, parent)
{
    setCalendarPopup(true);
    lineEdit()->installEventFilter(this);
}

void DateField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        // Reaches here only when the window did not take Tab for focus (e.g. with a modifier held).
        event->ignore();
        return;
    }
    if (advanced_by_itself_ && is_separator(event)) {
        advanced_by_itself_ = false;
        event->accept();
        return;
    }
    const int index_before = currentSectionIndex();
    const Section section_before = currentSection();
    in_key_press_ = true;
    QDateEdit::keyPressEvent(event);
    in_key_press_ = false;
    const Section section_now = currentSection();
    advanced_by_itself_ = is_digit(event) && currentSectionIndex() != index_before;

    // The toolkit cuts a day the shown month lacks (31 in November) to its last day at once; the day
    // typed is kept aside and given back once the month is typed.
    if (section_before == DaySection) {
        if (is_digit(event))
            day_digits_ += event->text();
        if (section_now != DaySection) {
            if (!day_digits_.isEmpty())
                typed_day_ = day_digits_.toInt();
            day_digits_.clear();
        }
    } else if (section_now == DaySection) {
        day_digits_.clear();
    }
    if (section_before == MonthSection && section_now != MonthSection)
        restore_typed_day();
}

void DateField::restore_typed_day()
{
    const QDate shown = date();
    if (typed_day_ > shown.day() && typed_day_ <= shown.daysInMonth()) {
        const Section section = currentSection();
        setDate(QDate(shown.year(), shown.month(), typed_day_));
        setSelectedSection(section);
    }
}

void DateField::focusInEvent(QFocusEvent* event)
{
    QDateEdit::focusInEvent(event);
    advanced_by_itself_ = false;
    day_digits_.clear();
    typed_day_ = 0;
    // Coming in by the keyboard from either side, typing starts at the day, as a date is read.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason || event->reason() == Qt::OtherFocusReason) {
        setCurrentSectionIndex(0);
        setSelectedSection(sectionAt(0));
    }
}

bool DateField::eventFilter(QObject* watched, QEvent* event)
{
    // A click into the text only puts the cursor into a section: digits typed there would be refused as
    // long as the section is full. Selected, they replace it, and the date types on from there. (A drag
    // that selected text of its own is left as it is.)
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !lineEdit()->hasSelectedText()
        && currentSection() != NoSection) {
        advanced_by_itself_ = false;
        day_digits_.clear();
        setSelectedSection(currentSection());
    }
    return QDateEdit::eventFilter(watched, event);
}

void DateField::focusOutEvent(QFocusEvent* event)
{
    // The year typed last may give the month its day back (29 February).
    restore_typed_day();
    typed_day_ = 0;
    QDateEdit::focusOutEvent(event);
}

bool DateField::focusNextPrevChild(bool next)
{
    // QDateTimeEdit takes Tab to walk its own sections; here Tab moves to the next field of the form.
    // A separator key still moves to the next section, through this same call from the key handling.
    if (in_key_press_)
        return QDateEdit::focusNextPrevChild(next);
    return QWidget::focusNextPrevChild(next);
}
