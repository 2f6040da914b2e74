// CalendarDialog: holidays in red, notes per day.
#include "tools/calendar_dialog.h"

#include "app/edit_conflict.h"
#include "app/ui_seams.h"
#include "store/clock.h"
#include "store/database_manager.h"

#include <QCalendarWidget>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include <exception>

namespace {
const QColor kHolidayRed(0xFF, 0x00, 0x00);
// The background of a day with notes: pale, so the holiday red and the weekend colours stay readable.
const QColor kNoteDay(0xFF, 0xF3, 0xCD);
} // namespace

QList<QPair<QString, QString>> CalendarDialog::holiday_table()
{
    // Fixed days only: movable and transferred days off are not kept.
    const QString new_year_break = QStringLiteral("Новогодние каникулы");
    return {
        {QStringLiteral("01-01"), QStringLiteral("Новый год")},
        {QStringLiteral("01-02"), new_year_break},
        {QStringLiteral("01-03"), new_year_break},
        {QStringLiteral("01-04"), new_year_break},
        {QStringLiteral("01-05"), new_year_break},
        {QStringLiteral("01-06"), new_year_break},
        {QStringLiteral("01-07"), QStringLiteral("Рождество Христово")},
        {QStringLiteral("01-08"), new_year_break},
        {QStringLiteral("02-23"), QStringLiteral("День защитника Отечества")},
        {QStringLiteral("03-08"), QStringLiteral("Международный женский день")},
        {QStringLiteral("05-01"), QStringLiteral("Праздник Весны и Труда")},
        {QStringLiteral("05-09"), QStringLiteral("День Победы")},
        {QStringLiteral("06-12"), QStringLiteral("День России")},
        {QStringLiteral("11-04"), QStringLiteral("День народного единства")},
    };
}

CalendarDialog::CalendarDialog(DatabaseManager* db, QWidget* parent)
    : BaseDialog(parent)
    , db_(db)
{
    setWindowTitle(QStringLiteral("Календарь"));
    setModal(false);
    setFixedSize(800, 600);

    holidays_ = holiday_table();
    for (const auto& holiday : holidays_)
        holiday_by_key_.insert(holiday.first, holiday.second);

    auto* layout = new QVBoxLayout(this);

    calendar_ = new QCalendarWidget(this);
    calendar_->setObjectName(QStringLiteral("calendar"));
    calendar_->setGridVisible(true);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar_->setSelectedDate(clock_seam::today());
    layout->addWidget(calendar_);

    auto* notes_group = new QGroupBox(QStringLiteral("Заметки на выбранную дату"), this);
    notes_group_ = notes_group;
    auto* notes_layout = new QVBoxLayout(notes_group);
    notes_list_ = new QListWidget(notes_group);
    notes_list_->setObjectName(QStringLiteral("calendar_notes_list"));
    notes_layout->addWidget(notes_list_);
    auto* buttons = new QHBoxLayout();
    auto* add_button = new QPushButton(QStringLiteral("➕ Добавить заметку"), notes_group);
    auto* edit_button = new QPushButton(QStringLiteral("✏️ Редактировать"), notes_group);
    auto* delete_button = new QPushButton(QStringLiteral("🗑️ Удалить"), notes_group);
    add_button->setObjectName(QStringLiteral("calendar_add_note"));
    edit_button->setObjectName(QStringLiteral("calendar_edit_note"));
    delete_button->setObjectName(QStringLiteral("calendar_delete_note"));
    // Enter in the list must not press a button of the window.
    for (QPushButton* button : {add_button, edit_button, delete_button}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    notes_layout->addLayout(buttons);
    layout->addWidget(notes_group);

    auto* legend = new QLabel(QStringLiteral("🎉 Праздники России выделены красным цветом"), this);
    legend->setStyleSheet(QStringLiteral("color: #FF0000; font-weight: bold; padding: 5px;"));
    layout->addWidget(legend);

    // Any change of the selected day reloads its list: a mouse click as well as the arrow keys,
    // Page Up / Page Down and the month and year pickers.
    connect(calendar_, &QCalendarWidget::selectionChanged, this, [this] { guarded([this] { load_notes(); }); });
    connect(calendar_, &QCalendarWidget::currentPageChanged, this, [this](int year, int month) {
        guarded([this] { highlight_holidays(); });
        follow_page(year, month);
    });
    connect(notes_list_, &QListWidget::itemDoubleClicked, this, [this] { guarded([this] { edit_note(); }); });
    connect(add_button, &QPushButton::clicked, this, [this] { guarded([this] { add_note(); }); });
    connect(edit_button, &QPushButton::clicked, this, [this] { guarded([this] { edit_note(); }); });
    connect(delete_button, &QPushButton::clicked, this, [this] { guarded([this] { delete_note(); }); });

    guarded([this] { highlight_holidays(); });
    guarded([this] { load_notes(); });
}

void CalendarDialog::follow_page(int year, int month)
{
    const QDate selected = calendar_->selectedDate();
    if (selected.year() == year && selected.month() == month)
        return;
    // The same day of the month shown (its last day when shorter): the notes box then lists a day the
    // user sees, not one of a page left behind.
    const QDate first(year, month, 1);
    calendar_->setSelectedDate(QDate(year, month, qMin(selected.day(), first.daysInMonth())));
}

QString CalendarDialog::holiday_name(const QDate& date) const
{
    return holiday_by_key_.value(date.toString(QStringLiteral("MM-dd")));
}

void CalendarDialog::highlight_holidays()
{
    // A null date clears the formats of every date, those of earlier pages' years included.
    calendar_->setDateTextFormat(QDate(), QTextCharFormat());
    QTextCharFormat holiday_format;
    holiday_format.setForeground(kHolidayRed);
    holiday_format.setFontWeight(QFont::Bold);
    const int year = calendar_->yearShown();
    for (const auto& holiday : holidays_) {
        const QDate date
            = QDate::fromString(QString::number(year) + QLatin1Char('-') + holiday.first, QStringLiteral("yyyy-MM-dd"));
        if (date.isValid())
            calendar_->setDateTextFormat(date, holiday_format);
    }
    // The grid shows up to six weeks around the month: its days with notes, from a week before to two after.
    // The marks are a help to the eye: when the notes cannot be read, the day's list reports it.
    const QDate first(year, calendar_->monthShown(), 1);
    QStringList note_days;
    try {
        note_days = db_->get_calendar_note_dates(first.addDays(-7).toString(QStringLiteral("yyyy-MM-dd")),
                                                 first.addMonths(1).addDays(14).toString(QStringLiteral("yyyy-MM-dd")));
    } catch (const std::exception&) {
        return;
    }
    for (const QString& text : note_days) {
        const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid())
            continue;
        QTextCharFormat format = calendar_->dateTextFormat(date);
        format.setBackground(kNoteDay);
        calendar_->setDateTextFormat(date, format);
    }
}

QString CalendarDialog::selected_date_text() const
{
    return calendar_->selectedDate().toString(QStringLiteral("yyyy-MM-dd"));
}

void CalendarDialog::load_notes(qint64 current_note_id)
{
    notes_group_->setTitle(QStringLiteral("Заметки на ")
                           + calendar_->selectedDate().toString(QStringLiteral("dd.MM.yyyy")));
    notes_list_->clear();
    notes_list_->setCurrentItem(nullptr);
    const QString holiday = holiday_name(calendar_->selectedDate());
    if (!holiday.isEmpty()) {
        auto* item = new QListWidgetItem(QStringLiteral("🎉 ") + holiday, notes_list_);
        item->setForeground(kHolidayRed);
        item->setData(HolidayRole, true);
    }
    for (const Record& note : db_->get_calendar_notes(selected_date_text())) {
        auto* item = new QListWidgetItem(note.text(QStringLiteral("note")), notes_list_);
        item->setData(NoteIdRole, note.value(QStringLiteral("id")));
        if (current_note_id != 0 && note.value(QStringLiteral("id")).toLongLong() == current_note_id)
            notes_list_->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
    }
}

QListWidgetItem* CalendarDialog::picked_item() const
{
    QListWidgetItem* item = notes_list_->currentItem();
    return item && item->isSelected() ? item : nullptr;
}

void CalendarDialog::add_note()
{
    const QString date = selected_date_text();
    if (save_note_text(QStringLiteral("Новая заметка"), QString(),
                       [this, date](const QString& text) { db_->add_calendar_note(date, text); })) {
        highlight_holidays();
        load_notes();
    }
}

void CalendarDialog::edit_note()
{
    QListWidgetItem* item = picked_item();
    if (!item) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Выберите заметку для редактирования"));
        return;
    }
    if (item->data(HolidayRole).toBool()) {
        ui::information(this, QStringLiteral("Информация"), QStringLiteral("Это праздник, его нельзя редактировать"));
        return;
    }
    const qint64 note_id = item->data(NoteIdRole).toLongLong();
    std::optional<Record> note = db_->get_calendar_note_by_id(note_id);
    if (!note) {
        // Removed meanwhile (by a plug-in or another seat): show the day as it is now.
        load_notes();
        return;
    }
    if (save_note_text(
            QStringLiteral("Редактирование заметки"), note->text(QStringLiteral("note")),
            [this, note_id, &note](const QString& text) { db_->update_calendar_note(note_id, text, note); }, &note))
        load_notes(note_id);
}

bool CalendarDialog::save_note_text(const QString& title, const QString& text,
                                    const std::function<void(const QString&)>& save, std::optional<Record>* as_read)
{
    QString shown = text;
    for (;;) {
        const std::optional<QString> typed = ui::get_text(this, title, QStringLiteral("Введите текст заметки:"), shown);
        if (!typed || typed->trimmed().isEmpty())
            return false;
        try {
            save(typed->trimmed());
            return true;
        } catch (const std::exception& e) {
            // The box opens again with what was typed: nothing of it is lost to the failure.
            shown = *typed;
            if (as_read && edit_conflict::handle(this, e, *as_read, [this] { load_notes(); }))
                continue;
            ui::warning(this, QStringLiteral("Ошибка"),
                        QStringLiteral("Не удалось сохранить заметку: %1").arg(error_text(e)));
        }
    }
}

void CalendarDialog::delete_note()
{
    QListWidgetItem* item = picked_item();
    if (!item) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Выберите заметку для удаления"));
        return;
    }
    if (item->data(HolidayRole).toBool()) {
        ui::information(this, QStringLiteral("Информация"), QStringLiteral("Это праздник, его нельзя удалить"));
        return;
    }
    const qint64 note_id = item->data(NoteIdRole).toLongLong();
    // The question names the note, and Enter answers No: a slip of the keyboard deletes nothing.
    if (ui::warning(this, QStringLiteral("Подтверждение удаления"),
                    QStringLiteral("Вы уверены, что хотите удалить эту заметку?\n\n«%1»").arg(item->text()),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    db_->delete_calendar_note(note_id);
    highlight_holidays();
    load_notes();
}

void CalendarDialog::guarded(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        ui::warning(this, QStringLiteral("Ошибка"), error_text(e));
    }
}
