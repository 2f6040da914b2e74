// The window of the service schedule.
#include "modules/schedule/schedule_dialog.h"

#include "app/dialog_form.h"
#include "app/main_window.h"
#include "app/record_tab.h"
#include "app/ui_seams.h"
#include "modules/schedule/item_dialog.h"
#include "modules/schedule/schedule_store.h"
#include "store/clock.h"
#include "store/connection.h"
#include "store/database_manager.h"

#include <QBrush>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace schedule {

namespace {

// Shows the judged jobs and document dates in a table and runs the actions on its current row.
// refresh() reads the store into list_; fill_table() narrows list_ to shown_ by the two filters
// and writes the table from it, so a filter change needs no new read. Table row r stands for
// shown_.at(r), which is how picked_job() finds the job, so the table must not be reordered on its
// own. Actions that change jobs write to the store and reach the screen through refresh(). The
// columns keep the order of the titles given to make_table(), with COLUMNS as their count.
enum Column { ID, HOLDER, WHAT, DONE, DUE_DATE, DUE_KM, LEFT, FORECAST, PACE, STATE, COLUMNS };

// Either part may be absent: with only kilometres known the cell holds just those, with neither it
// is empty.
QString done_text(const Row& row)
{
    const Judgement& j = row.judgement;
    QStringList parts;
    if (j.done_date)
        parts << date_text(j.done_date);
    if (j.done_km)
        parts << km_text(j.done_km);
    return parts.join(QStringLiteral(", "));
}

// Adds the number of left-out readings to the pace, so a doubtful figure is noticed: 123.46 km per
// day with two ignored readings gives «123,5 км/сут (пропущено: 2)».
QString pace_cell(const Pace& pace)
{
    QString text = pace_text(pace);
    if (!pace.ignored.isEmpty())
        text += QStringLiteral(" (пропущено: %1)").arg(pace.ignored.size());
    return text;
}

// Spells out the readings that pace_cell() merely counts, one per line with date, kilometres and
// source, so the wrong entry can be found. With none ignored the text is empty and Qt shows no
// tooltip.
QString ignored_tooltip(const Pace& pace)
{
    if (pace.ignored.isEmpty())
        return QString();
    QStringList lines {QStringLiteral("Показания ниже прежних не учтены:")};
    for (const Reading& r : pace.ignored)
        lines << QStringLiteral("%1 — %2 (%3)")
                     .arg(r.date.toString(QStringLiteral("dd.MM.yyyy")), km_text(r.km), r.source);
    return lines.join(QLatin1Char('\n'));
}

// Chooses a template and where to apply it: one vehicle or every active one.
struct TemplateChoice
{
    qint64 template_id = 0;
    // Vehicle ids, with "every active one" already expanded, so the caller handles both choices
    // alike.
    QList<qint64> vehicles;
};

// Runs a small modal dialog built on the stack and reads its two pickers after it closes.
// Cancelling gives no choice, and nothing is written here: ScheduleDialog::apply_template() does
// that with the result.
std::optional<TemplateChoice> choose_template(const DatabaseManager& db, QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Применить шаблон"));
    dialog.setModal(true);
    dialog.setMinimumWidth(520);
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout();
    layout->addLayout(form);
    auto* templates = new QComboBox(&dialog);
    templates->setObjectName(QStringLiteral("schedule_template"));
    for (const Record& t : list_templates(db)) {
        // A null interval is left out of the label; with both set they are joined by «или», with
        // months alone the label reads like «name (12 мес.)». The template's id travels as the
        // item's data, so equal names do no harm.
        QStringList rule;
        if (!t.is_null(QStringLiteral("interval_km")))
            rule << km_text(t.integer(QStringLiteral("interval_km")));
        if (!t.is_null(QStringLiteral("interval_months")))
            rule << QStringLiteral("%1 мес.").arg(t.integer(QStringLiteral("interval_months")));
        templates->addItem(
            QStringLiteral("%1 (%2)").arg(t.text(QStringLiteral("name")), rule.join(QStringLiteral(" или "))),
            t.integer(QStringLiteral("id")));
    }
    form->addRow(QStringLiteral("Шаблон:"), templates);
    auto* vehicles = new QComboBox(&dialog);
    vehicles->setObjectName(QStringLiteral("schedule_template_vehicle"));
    // Read once and used twice: to fill the picker and to expand "every active vehicle", so that
    // choice means exactly the vehicles that were on offer.
    const QList<Record> active = db.get_all_vehicles();
    record_tab::fill_vehicle_picker(vehicles, active, QStringLiteral("Все активные ТС"));
    form->addRow(QStringLiteral("ТС:"), vehicles);
    dialog_form::add_ok_cancel(layout, &dialog);
    // The dialog can be accepted with no templates in the store; without the count check the
    // missing item data would turn into template id 0.
    if (ui::exec_dialog(dialog) != QDialog::Accepted || templates->count() == 0)
        return std::nullopt;
    TemplateChoice choice;
    choice.template_id = templates->currentData().toLongLong();
    const QVariant one = record_tab::current_data(vehicles);
    if (is_no_value(one)) {
        for (const Record& v : active)
            choice.vehicles << v.integer(QStringLiteral("id"));
    } else {
        choice.vehicles << one.toLongLong();
    }
    return choice;
}

} // namespace

// Builds the widgets, then loads, then connects the filters. The filters must exist before
// refresh(), because fill_table() reads them. The first load is not wrapped in guarded(), so a
// store failure leaves the constructor as an exception.
ScheduleDialog::ScheduleDialog(const DatabaseManager& db, MainWindow* main_window, QWidget* parent)
    : BaseDialog(parent)
    , db_(db)
    , main_window_(main_window)
{
    setWindowTitle(QStringLiteral("Регламент ТО"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("ТС:"), this));
    vehicle_filter_ = new QComboBox(this);
    vehicle_filter_->setObjectName(QStringLiteral("schedule_vehicle_filter"));
    record_tab::fill_vehicle_filter(vehicle_filter_, db_.get_all_vehicles(), QStringLiteral("Все ТС"));
    filters->addWidget(vehicle_filter_);
    show_documents_ = new QCheckBox(QStringLiteral("Документы ТС и водителей"), this);
    show_documents_->setObjectName(QStringLiteral("schedule_show_documents"));
    show_documents_->setChecked(true);
    filters->addWidget(show_documents_);
    filters->addStretch();
    layout->addLayout(filters);

    auto* buttons = new QHBoxLayout;
    // One entry per button, in display order. The entry without a text is a stretch, which pushes
    // the export and print buttons to the right edge.
    const struct
    {
        const char* text;
        const char* name;
        void (ScheduleDialog::*action)();
    } actions[] = {{"➕ Добавить", "schedule_add", &ScheduleDialog::add_item},
                   {"✏️ Редактировать", "schedule_edit", &ScheduleDialog::edit_item},
                   {"🗑️ Удалить", "schedule_delete", &ScheduleDialog::delete_item},
                   {"📋 Применить шаблон", "schedule_apply_template", &ScheduleDialog::apply_template},
                   {"✅ Отметить выполненным", "schedule_mark_done", &ScheduleDialog::mark_done},
                   {"🔄 Обновить", "schedule_refresh", &ScheduleDialog::refresh},
                   {nullptr, nullptr, nullptr},
                   {"📥 Экспорт в Excel", "schedule_export", &ScheduleDialog::export_list},
                   {"🖨️ Печать", "schedule_print", &ScheduleDialog::print_list}};
    for (const auto& a : actions) {
        if (!a.text) {
            buttons->addStretch();
            continue;
        }
        QPushButton* button = record_tab::add_button(buttons, QString::fromUtf8(a.text));
        button->setObjectName(QString::fromLatin1(a.name));
        // Qt makes the push buttons of a dialog auto-default; without this, Enter could press one
        // of them, such as add.
        button->setAutoDefault(false);
        // Copied out because the lambda outlives both the loop and the local array; a reference to
        // the entry would dangle by the first click.
        const auto action = a.action;
        connect(button, &QPushButton::clicked, this,
                [this, action] { guarded([this, action] { (this->*action)(); }); });
        if (action == &ScheduleDialog::mark_done)
            button->setEnabled(main_window_ != nullptr);
    }
    layout->addLayout(buttons);

    table_ = record_tab::make_table({QStringLiteral("ID"), QStringLiteral("ТС / водитель"),
                                     QStringLiteral("Работа / документ"), QStringLiteral("Выполнено"),
                                     QStringLiteral("Срок"), QStringLiteral("Срок по пробегу"),
                                     QStringLiteral("Осталось"), QStringLiteral("Прогноз"),
                                     QStringLiteral("Пробег в сутки"), QStringLiteral("Состояние")},
                                    QStringLiteral("schedule_table"), this);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    // A double click makes its row current first, so edit_item() works on the row clicked. On a
    // document's row it ends in the warning of picked_job().
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { guarded([this] { edit_item(); }); });
    layout->addWidget(table_, 1);

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("schedule_summary"));
    summary_->setWordWrap(true);
    layout->addWidget(summary_);
    // The numbers in the text come from the constants, so a changed constant changes the
    // explanation as well; the second document limit is twice the lead.
    auto* rules = new QLabel(
        QStringLiteral("Срок считается от последней записи журнала ТО, вид работ которой содержит заданный текст, "
                       "иначе от начала, введённого вручную. «Срочно» — в пределах упреждения, «Скоро» — в пределах "
                       "двойного упреждения; документы — за %1 и %2 дней. Прогноз — по пробегу в сутки за последние "
                       "%3 дней (ТО, замены масла, текущий пробег ТС, путевые листы), не меньше двух показаний с "
                       "разницей от %4 дней.")
            .arg(document_lead_days)
            .arg(2 * document_lead_days)
            .arg(pace_days)
            .arg(pace_min_span_days),
        this);
    rules->setObjectName(QStringLiteral("schedule_rules"));
    rules->setWordWrap(true);
    rules->setStyleSheet(QStringLiteral("color: #666;"));
    layout->addWidget(rules);

    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(close);

    // Comes before the filter connections, so filling the pickers and setting the check mark above
    // could not start a fill while table_ was still null.
    refresh();
    // Filters work on the list already in memory: fill_table() rather than refresh().
    connect(vehicle_filter_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { guarded([this] { fill_table(); }); });
    connect(show_documents_, &QCheckBox::toggled, this, [this] { guarded([this] { fill_table(); }); });
    // Wide enough for every column where the screen allows it, and never beyond the screen.
    int width = 2 * table_->frameWidth() + table_->verticalScrollBar()->sizeHint().width() + 4;
    for (int c = 0; c < COLUMNS; ++c)
        width += table_->isColumnHidden(c) ? 0 : table_->columnWidth(c);
    width += layout->contentsMargins().left() + layout->contentsMargins().right();
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1366, 768);
    // A computed width of 1200 on a screen 1366 wide stays 1200, and 1500 is cut to 1366. The
    // height is 720, or 40 less than the screen offers: 700 available gives 660.
    resize(qBound(960, width, screen.width()), qMin(720, screen.height() - 40));
}

// The buttons, the double click and the filters call their actions through this, because an
// exception must not escape from a slot into Qt's event loop. Actions can therefore throw freely
// and need no error box of their own. Direct callers of the public methods get the exception
// itself.
void ScheduleDialog::guarded(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        ui::warning(this, QStringLiteral("Ошибка"), error_text(e));
    }
}

void ScheduleDialog::refresh()
{
    // When collect() throws, the assignment does not happen and the table is untouched, so the
    // previous list stays on screen in full.
    list_ = collect(db_, clock_seam::today());
    fill_table();
}

// Rebuilds shown_ and the table together from list_, then the summary under it. The two must
// change in step, since picked_job() and select_job() use a table row as an index into shown_.
void ScheduleDialog::fill_table()
{
    const QVariant vehicle = record_tab::current_data(vehicle_filter_);
    const bool documents = show_documents_->isChecked();
    shown_.clear();
    for (const Row& row : qAsConst(list_.rows)) {
        if (row.is_document && !documents)
            continue;
        // A driver's document has no vehicle id, and an empty optional differs from every number,
        // so choosing one vehicle hides the drivers' documents too.
        if (!is_no_value(vehicle) && row.vehicle_id != vehicle.toLongLong())
            continue;
        shown_.append(row);
    }
    // Indexed by the numeric value of State and read by position in the summary below, so the
    // order of that enum and the words there must agree; a further state needs a larger array.
    int counts[5] = {0, 0, 0, 0, 0};
    int switched_off = 0;
    record_tab::Fill fill(table_, shown_.size());
    for (int r = 0; r < shown_.size(); ++r) {
        const Row& row = shown_.at(r);
        // A switched-off job is counted apart and not by its state, so it does not inflate the
        // overdue or urgent figures.
        if (row.switched_off)
            ++switched_off;
        else
            ++counts[static_cast<int>(row.judgement.state)];
        // contains() comes first because operator[] would insert an empty entry for an unknown
        // vehicle. Drivers' rows have no vehicle and get no pace.
        const Pace* pace
            = row.vehicle_id && list_.paces.contains(*row.vehicle_id) ? &list_.paces[*row.vehicle_id].pace : nullptr;
        record_tab::set_cell(table_, r, ID, row.item_id ? QString::number(*row.item_id) : QString());
        record_tab::set_cell(table_, r, HOLDER, row.holder);
        record_tab::set_cell(table_, r, WHAT, row.is_document ? QStringLiteral("📄 ") + row.what : row.what);
        record_tab::set_cell(table_, r, DONE, done_text(row));
        record_tab::set_cell(table_, r, DUE_DATE, date_text(row.judgement.due_date));
        record_tab::set_cell(table_, r, DUE_KM, km_text(row.judgement.due_km));
        record_tab::set_cell(table_, r, LEFT, left_text(row));
        record_tab::set_cell(table_, r, FORECAST, forecast_text(row));
        record_tab::set_cell(table_, r, PACE, pace && !row.is_document ? pace_cell(*pace) : QString());
        record_tab::set_cell(table_, r, STATE, row_state_text(row));
        if (pace && !row.is_document)
            table_->item(r, PACE)->setToolTip(ignored_tooltip(*pace));
        table_->item(r, LEFT)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Tested before the state: a switched-off job is grey even if its dates would make it
        // overdue.
        if (row.switched_off) {
            const QBrush grey {QColor(QStringLiteral("#888888"))};
            for (int c = 0; c < COLUMNS; ++c)
                table_->item(r, c)->setForeground(grey);
        } else if (const char* background = state_background(row.judgement.state)) {
            // state_background() gives null for a state without a colour, and such rows keep the
            // table's own look. The foreground is read only behind that test, so both functions
            // must cover the same states.
            const QBrush back {QColor(QLatin1String(background))};
            const QBrush text {QColor(QLatin1String(state_foreground(row.judgement.state)))};
            for (int c = 0; c < COLUMNS; ++c) {
                table_->item(r, c)->setBackground(back);
                table_->item(r, c)->setForeground(text);
            }
        }
    }
    fill.finish();
    // Counts the rows of shown_, so the figures follow the filters and not the whole list.
    QString summary = QStringLiteral("На %1: просрочено %2, срочно %3, скоро %4, в норме %5, нет данных %6.")
                          .arg(clock_seam::today().toString(QStringLiteral("dd.MM.yyyy")))
                          .arg(counts[0])
                          .arg(counts[1])
                          .arg(counts[2])
                          .arg(counts[3])
                          .arg(counts[4]);
    if (switched_off > 0)
        summary += QStringLiteral(" Отключено работ: %1.").arg(switched_off);
    if (list_.waybills_read)
        summary += QStringLiteral(" Учтены показания закрытых путевых листов.");
    // Unread waybills do not stop the list; their reason is told here, because the paces then rest
    // on the other readings.
    if (!list_.waybills_error.isEmpty())
        summary += QStringLiteral(" Путевые листы не прочитаны: %1.").arg(list_.waybills_error);
    // One vehicle: how its pace was found.
    if (!is_no_value(vehicle) && list_.paces.contains(vehicle.toLongLong())) {
        const Pace& pace = list_.paces[vehicle.toLongLong()].pace;
        summary += QStringLiteral(" Пробег в сутки: %1 (показаний за %2 дней: %3")
                       .arg(pace_text(pace))
                       .arg(pace_days)
                       .arg(pace.used);
        if (!pace.ignored.isEmpty())
            summary += QStringLiteral("; ниже прежних, не учтены: %1").arg(pace.ignored.size());
        summary += QStringLiteral(").");
    }
    summary_->setText(summary);
}

// Returns a copy, not a reference: the callers keep using the row after refresh() has rebuilt
// shown_. The row index is checked against shown_, which also covers an empty table and no current
// cell (-1).
std::optional<Row> ScheduleDialog::picked_job(const QString& pick_text)
{
    const int r = table_->currentRow();
    if (r < 0 || r >= shown_.size()) {
        ui::warning(this, QStringLiteral("Ошибка"), pick_text);
        return std::nullopt;
    }
    // A document's row has no item_id, so callers may dereference it only because such rows are
    // turned away here.
    if (shown_.at(r).is_document) {
        ui::warning(this, QStringLiteral("Ошибка"),
                    QStringLiteral("Сроки документов ведутся в карточках ТС и водителей; здесь они только показаны"));
        return std::nullopt;
    }
    return shown_.at(r);
}

void ScheduleDialog::add_item()
{
    ItemDialog dialog(db_, this);
    if (ui::exec_dialog(dialog) == QDialog::Accepted)
        refresh();
}

void ScheduleDialog::edit_item()
{
    const std::optional<Row> row = picked_job(QStringLiteral("Выберите работу для редактирования"));
    if (!row)
        return;
    ItemDialog dialog(db_, this, row->item_id);
    // Lets the open dialog reload this list on its own; the row held above is a copy and stays
    // valid through that. Capturing this is fine, as the dialog ends with this method.
    dialog.reload_list = [this] { refresh(); };
    if (ui::exec_dialog(dialog) == QDialog::Accepted) {
        refresh();
        select_job(*row->item_id);
    }
}

// Looks the job up by id, since its row number may differ after a reload. Document rows have an
// empty item_id and cannot match.
void ScheduleDialog::select_job(qint64 item_id)
{
    for (int r = 0; r < shown_.size(); ++r) {
        if (shown_.at(r).item_id == item_id) {
            table_->setCurrentCell(r, HOLDER);
            table_->scrollToItem(table_->item(r, HOLDER));
            return;
        }
    }
    // The job is gone or hidden by a filter. Without a current cell the next action asks for a
    // choice instead of acting on whichever job moved into that row.
    table_->setCurrentCell(-1, -1);
}

void ScheduleDialog::delete_item()
{
    const std::optional<Row> row = picked_job(QStringLiteral("Выберите работу для удаления"));
    if (!row)
        return;
    if (!record_tab::confirm_delete(
            this, QStringLiteral("Вы уверены, что хотите удалить работу «%1» ТС %2?").arg(row->what, row->holder)))
        return;
    // The free function is named with its namespace because the method of the same name hides it.
    // The rethrown error is shown by guarded(); other errors pass without a reload.
    try {
        schedule::delete_item(db_, *row->item_id);
    } catch (const RowGone&) {
        refresh(); // another seat deleted it first: the list shows that before the box says so
        throw;
    }
    refresh();
}

void ScheduleDialog::apply_template()
{
    const std::optional<TemplateChoice> choice = choose_template(db_, this);
    if (!choice)
        return;
    // Returns how many jobs were created. With five vehicles chosen and three jobs made, the box
    // reports two vehicles as having such a job already.
    const int made = schedule::apply_template(db_, choice->template_id, choice->vehicles);
    refresh();
    const int skipped = choice->vehicles.size() - made;
    ui::information(this, QStringLiteral("Успех"),
                    skipped > 0
                        ? QStringLiteral("Создано работ: %1; у %2 ТС такая работа уже есть").arg(made).arg(skipped)
                        : QStringLiteral("Создано работ: %1").arg(made));
}

void ScheduleDialog::mark_done()
{
    // The button is disabled without a main window, but the method is public and can be called
    // directly.
    if (!main_window_)
        return;
    const std::optional<Row> row = picked_job(QStringLiteral("Выберите работу, которую нужно отметить"));
    if (!row)
        return;
    // Read afresh, as the row may be older than the store and does not carry the match text. If
    // the job has been deleted meanwhile, the reload shows that and nothing is logged.
    const std::optional<Record> item = get_item(db_, *row->item_id);
    if (!item)
        return refresh();
    // The record counts as this job only when its work type holds the match text: the name as the work
    // type, with the match text after it when the name lacks it.
    QString work_type = row->what;
    const QString match = item->text(QStringLiteral("match_text")).trimmed();
    // Compared case-folded, like last_completion() does. With the match text «масло», the name
    // «Замена масло» stays as it is, while «ТО-2» becomes «ТО-2 (масло)», which the next reload
    // can find.
    if (!match.isEmpty() && !work_type.toCaseFolded().contains(match.toCaseFolded()))
        work_type += QStringLiteral(" (%1)").arg(match);
    FieldMap fields {{QStringLiteral("vehicle_id"), *row->vehicle_id},
                     {QStringLiteral("date"), clock_seam::today_text()},
                     {QStringLiteral("work_type"), work_type}};
    // An unknown mileage, held as 0, is left out of the prefilled fields rather than offered as a
    // reading.
    if (row->current_km > 0)
        fields.set(QStringLiteral("mileage"), row->current_km);
    // The job itself is not changed: the new log record moves its dates when refresh() judges the
    // list again. Without a true result there is nothing to reload.
    if (main_window_->add_maintenance_prefilled(fields)) {
        refresh();
        select_job(*row->item_id);
    }
}

} // namespace schedule
