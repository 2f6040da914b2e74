// ItemDialog: one periodic job of a vehicle.
#include "modules/schedule/item_dialog.h"

#include "app/dialog_form.h"
#include "app/edit_conflict.h"
#include "app/record_tab.h"
#include "app/ui_seams.h"
#include "modules/schedule/schedule_store.h"
#include "store/database_manager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace schedule {

namespace {

// The earliest date of the field stands for "no date": it shows "не указана".
const QDate no_date(2000, 1, 1);

// 0 stands for "not set" and shows "—".
QSpinBox* optional_spin(int maximum, const QString& suffix, const QString& object_name, QWidget* parent)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(object_name);
    // The minimum has to stay 0: Qt shows the special text at the minimum value only, and
    // spin_value and set_spin both treat 0 as "not set".
    spin->setRange(0, maximum);
    spin->setSuffix(suffix);
    spin->setSpecialValueText(QStringLiteral("—"));
    spin->setGroupSeparatorShown(true);
    return spin;
}

QVariant spin_value(const QSpinBox* spin)
{
    // An unset field becomes an invalid QVariant, not the number 0, so "not set" stays distinct
    // from a real quantity in the record.
    return spin->value() > 0 ? QVariant(spin->value()) : QVariant();
}

void set_spin(QSpinBox* spin, const Record& item, const QString& key)
{
    // The stored 64-bit value is clamped before it is narrowed to int, so a huge number cannot
    // wrap around. With a maximum of 3650, a stored 5000 shows as 3650 and a stored -5 as 0, which
    // reads as "—".
    spin->setValue(item.is_null(key) ? 0 : static_cast<int>(qBound<qint64>(0, item.integer(key), spin->maximum())));
}

} // namespace

// Without item_id the dialog adds a job, with it the dialog edits that one. The database is kept
// by reference and used again in accept(), so it must outlive the dialog.
ItemDialog::ItemDialog(const DatabaseManager& db, QWidget* parent, std::optional<qint64> item_id)
    : BaseDialog(parent)
    , db_(db)
    , item_id_(item_id)
{
    setWindowTitle(item_id ? QStringLiteral("Редактировать работу регламента")
                           : QStringLiteral("Добавить работу регламента"));
    setModal(true);
    setMinimumWidth(520);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    layout->addLayout(form);

    vehicle_ = new QComboBox(this);
    vehicle_->setObjectName(QStringLiteral("schedule_item_vehicle"));
    // The picker is filled before load_item() runs, since selecting the stored vehicle needs the
    // entries to be there.
    record_tab::fill_vehicle_picker(vehicle_, db_.get_all_vehicles(), QStringLiteral("Выберите ТС *"));
    form->addRow(QStringLiteral("ТС *:"), vehicle_);

    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("schedule_item_name"));
    name_->setPlaceholderText(QStringLiteral("Например: Замена воздушного фильтра"));
    form->addRow(QStringLiteral("Работа *:"), name_);

    interval_km_ = optional_spin(10000000, QStringLiteral(" км"), QStringLiteral("schedule_item_interval_km"), this);
    form->addRow(QStringLiteral("Интервал по пробегу:"), interval_km_);
    interval_months_
        = optional_spin(600, QStringLiteral(" мес."), QStringLiteral("schedule_item_interval_months"), this);
    form->addRow(QStringLiteral("Интервал по времени:"), interval_months_);
    lead_km_ = optional_spin(1000000, QStringLiteral(" км"), QStringLiteral("schedule_item_lead_km"), this);
    form->addRow(QStringLiteral("Упреждение по пробегу:"), lead_km_);
    lead_days_ = optional_spin(3650, QStringLiteral(" дн."), QStringLiteral("schedule_item_lead_days"), this);
    form->addRow(QStringLiteral("Упреждение по времени:"), lead_days_);

    match_text_ = new QLineEdit(this);
    match_text_->setObjectName(QStringLiteral("schedule_item_match_text"));
    match_text_->setPlaceholderText(QStringLiteral("часть вида работ в журнале ТО"));
    form->addRow(QStringLiteral("Вид работ содержит:"), match_text_);

    anchor_ = new QComboBox(this);
    anchor_->setObjectName(QStringLiteral("schedule_item_anchor"));
    // The second argument is the code kept in the record; the first is just the label. load_item()
    // selects by the code and accept() saves it, so labels may be reworded freely while "done" and
    // "due" must stay as they are. A new job starts with the first entry.
    anchor_->addItem(QStringLiteral("от фактического выполнения"), QStringLiteral("done"));
    anchor_->addItem(QStringLiteral("от предыдущего срока"), QStringLiteral("due"));
    form->addRow(QStringLiteral("Следующий срок считать:"), anchor_);

    last_done_date_ = record_tab::make_date_edit(no_date, QStringLiteral("schedule_item_last_done_date"), this);
    // Qt shows the special text when the date equals the minimum, so the minimum must be the same
    // no_date that accept() compares with. Changing one without the other would save the
    // placeholder as a real date.
    last_done_date_->setMinimumDate(no_date);
    last_done_date_->setSpecialValueText(QStringLiteral("не указана"));
    form->addRow(QStringLiteral("Выполнено (дата):"), last_done_date_);
    last_done_km_ = optional_spin(9999999, QStringLiteral(" км"), QStringLiteral("schedule_item_last_done_km"), this);
    form->addRow(QStringLiteral("Выполнено (пробег):"), last_done_km_);

    active_ = new QCheckBox(QStringLiteral("Учитывать в регламенте"), this);
    active_->setObjectName(QStringLiteral("schedule_item_active"));
    active_->setChecked(true);
    form->addRow(QString(), active_);

    auto* note
        = new QLabel(QStringLiteral("Выполнено — начало отсчёта, введённое вручную; запись журнала ТО с подходящим "
                                    "видом работ, сделанная позже, заменяет его. Без текста для вида работ "
                                    "ищется название работы."),
                     this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #666;"));
    layout->addWidget(note);

    dialog_form::add_ok_cancel(layout, this);
    dialog_form::add_required_hint(layout);

    // Loading comes last because it writes into the widgets created above and replaces their
    // defaults, such as the ticked box for a new job.
    if (item_id_)
        load_item();
}

void ItemDialog::load_item()
{
    // The record is kept as it was when the dialog opened. accept() passes it to update_item() and
    // to the conflict handler, so it must not be refreshed or altered while the user types.
    as_read_ = get_item(db_, *item_id_);
    const std::optional<Record>& item = as_read_;
    // When the job is not found, the fields keep their initial values and as_read_ stays empty.
    if (!item)
        return;
    record_tab::select_stored_vehicle(vehicle_, item->value(QStringLiteral("vehicle_id")));
    name_->setText(item->text(QStringLiteral("name")));
    set_spin(interval_km_, *item, QStringLiteral("interval_km"));
    set_spin(interval_months_, *item, QStringLiteral("interval_months"));
    set_spin(lead_km_, *item, QStringLiteral("lead_km"));
    set_spin(lead_days_, *item, QStringLiteral("lead_days"));
    match_text_->setText(item->text(QStringLiteral("match_text")));
    record_tab::select_by_data(anchor_, item->text(QStringLiteral("anchor")));
    dialog_form::set_date_from_text(last_done_date_, item->text(QStringLiteral("last_done_date")));
    set_spin(last_done_km_, *item, QStringLiteral("last_done_km"));
    active_->setChecked(item->integer(QStringLiteral("active")) != 0);
}

void ItemDialog::accept()
{
    // Checks run first and the store is written last. Each failed check warns and returns before
    // BaseDialog::accept(), so the dialog stays open with the input intact.
    FieldMap fields;
    record_tab::put_chosen_vehicle(vehicle_, fields);
    // The picker helper may leave vehicle_id out of the fields. A new job cannot do without it; an
    // edit may, and then goes to update_item() without that key.
    if (!fields.contains(QStringLiteral("vehicle_id")) && !item_id_) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Выберите ТС"));
        return;
    }
    // A vehicle_id that is present but holds no value is refused for new and existing jobs alike,
    // which the check above does not cover.
    if (fields.contains(QStringLiteral("vehicle_id")) && is_no_value(fields.value(QStringLiteral("vehicle_id")))) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Выберите ТС"));
        return;
    }
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Введите название работы"));
        return;
    }
    // One interval is enough and both may be given. With neither, the job would have nothing to
    // count its next due point from.
    if (interval_km_->value() == 0 && interval_months_->value() == 0) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Укажите интервал по пробегу или по времени"));
        return;
    }
    const QString match = match_text_->text().trimmed();
    fields.set(QStringLiteral("name"), name);
    fields.set(QStringLiteral("interval_km"), spin_value(interval_km_));
    fields.set(QStringLiteral("interval_months"), spin_value(interval_months_));
    fields.set(QStringLiteral("lead_km"), spin_value(lead_km_));
    fields.set(QStringLiteral("lead_days"), spin_value(lead_days_));
    // A blank match text is saved as the trimmed job name, so the record carries the text to look
    // for in the journal and readers need no fallback of their own.
    fields.set(QStringLiteral("match_text"), match.isEmpty() ? name : match);
    fields.set(QStringLiteral("anchor"), anchor_->currentData().toString());
    // The placeholder date is saved as an empty string, unlike the numeric fields, where "not set"
    // is an invalid QVariant. A chosen date is written year first, for example 2024-03-05.
    fields.set(QStringLiteral("last_done_date"),
               last_done_date_->date() == no_date ? QString()
                                                  : last_done_date_->date().toString(QStringLiteral("yyyy-MM-dd")));
    fields.set(QStringLiteral("last_done_km"), spin_value(last_done_km_));
    fields.set(QStringLiteral("active"), active_->isChecked() ? 1 : 0);
    try {
        if (item_id_)
            update_item(db_, *item_id_, fields, as_read_);
        else
            add_item(db_, fields);
    } catch (const std::exception& e) {
        // The handler gets the first look at the error, together with the record as it was read.
        // When it returns true the error has been dealt with, so the general warning is skipped
        // and the dialog stays open.
        if (edit_conflict::handle(this, e, as_read_, reload_list))
            return;
        ui::warning(this, QStringLiteral("Ошибка"),
                    QStringLiteral("Не удалось сохранить работу: %1").arg(error_text(e)));
        return;
    }
    // This is reached after a successful write only, so an accepted result tells the caller that
    // the job was saved.
    BaseDialog::accept();
}

} // namespace schedule
