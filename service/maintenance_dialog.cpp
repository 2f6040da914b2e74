// MaintenanceDialog: adds or edits one record of the maintenance log.
#include "service/maintenance_dialog.h"

#include "app/dialog_form.h"
#include "app/edit_conflict.h"
#include "app/record_tab.h"
#include "app/ui_seams.h"
#include "service/vehicle_mileage.h"
#include "store/clock.h"
#include "store/database_manager.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

// Builds a form for one maintenance record and writes it to the store when confirmed. One list of
// vehicles feeds both the picker and VehicleMileage, which keeps the mileage field in line with
// the chosen vehicle. An id makes the constructor load the stored row and then tell that helper
// so; prefill instead sets only the fields it is given. On accept the required fields are checked
// first, then the helper confirms the reading, and only then is the record saved. The row as read
// stays in as_read_ for the conflict check of an update.
MaintenanceDialog::MaintenanceDialog(DatabaseManager* db, QWidget* parent, std::optional<qint64> maintenance_id)
    : BaseDialog(parent)
    , db_(db)
    , maintenance_id_(maintenance_id)
{
    setWindowTitle(maintenance_id ? QStringLiteral("Редактировать ТО") : QStringLiteral("Добавить ТО"));
    setModal(true);
    setFixedSize(500, 450);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    // In the dialog from the start: a store failure while the form is filled leaves nothing unowned.
    layout->addLayout(form);

    vehicle_combo_ = new QComboBox(this);
    vehicle_combo_->setObjectName(QStringLiteral("maintenance_vehicle"));
    // Read once and kept in a variable, so the picker and the mileage helper below work from the
    // same vehicles.
    const QList<Record> vehicles = db_->get_all_vehicles();
    record_tab::fill_vehicle_picker(vehicle_combo_, vehicles, QStringLiteral("Выберите ТС *"));
    form->addRow(QStringLiteral("ТС *:"), vehicle_combo_);

    // Today is only the opening value; load_record and prefill may replace it.
    date_edit_ = record_tab::make_date_edit(clock_seam::today(), QStringLiteral("maintenance_date"), this);
    form->addRow(QStringLiteral("Дата:"), date_edit_);

    mileage_spin_ = new QSpinBox(this);
    mileage_spin_->setObjectName(QStringLiteral("maintenance_mileage"));
    // Qt shows the special text at the lower end of the range, so the range must start at 0 for
    // "Не указан" to appear there.
    mileage_spin_->setRange(0, 9999999);
    mileage_spin_->setSuffix(QStringLiteral(" км"));
    // 0 means that no mileage is given; it is stored as no value.
    mileage_spin_->setSpecialValueText(QStringLiteral("Не указан"));
    form->addRow(QStringLiteral("Пробег:"), mileage_spin_);
    // The field opens at the chosen vehicle's odometer and follows the picker until a reading is typed.
    vehicle_mileage_ = new VehicleMileage(vehicle_combo_, mileage_spin_, vehicles, this);

    work_type_edit_ = new QLineEdit(this);
    work_type_edit_->setObjectName(QStringLiteral("maintenance_work_type"));
    work_type_edit_->setPlaceholderText(QStringLiteral("Например: Замена тормозных колодок"));
    form->addRow(QStringLiteral("Вид работ *:"), work_type_edit_);

    executor_edit_ = new QLineEdit(this);
    executor_edit_->setObjectName(QStringLiteral("maintenance_executor"));
    executor_edit_->setPlaceholderText(QStringLiteral("Например: ИП Иванов"));
    form->addRow(QStringLiteral("Исполнитель:"), executor_edit_);

    work_cost_spin_ = dialog_form::make_money_spin(0.0, 1000000.0, QStringLiteral("maintenance_work_cost"), this);
    form->addRow(QStringLiteral("Стоимость работ:"), work_cost_spin_);
    parts_cost_spin_ = dialog_form::make_money_spin(0.0, 1000000.0, QStringLiteral("maintenance_parts_cost"), this);
    form->addRow(QStringLiteral("Стоимость запчастей:"), parts_cost_spin_);

    notes_edit_ = dialog_form::make_text_box(80, QStringLiteral("maintenance_notes"), this);
    form->addRow(QStringLiteral("Примечания:"), notes_edit_);

    dialog_form::add_ok_cancel(layout, this);
    dialog_form::add_required_hint(layout);

    if (maintenance_id_) {
        load_record();
        // Called after load_record, when the stored vehicle and reading are both in place. Loading
        // changes the very widgets the helper works with, so an earlier call would come before the
        // values it concerns.
        vehicle_mileage_->record_loaded();
    }
}

void MaintenanceDialog::load_record()
{
    const std::optional<Record> record = db_->get_maintenance_by_id(*maintenance_id_);
    // Stored even when the row was not found; as_read_ is then empty and the form keeps its
    // opening values.
    as_read_ = record;
    if (!record)
        return;
    // A vehicle that is no longer active is not in the list: the picker stays on "Выберите ТС *".
    record_tab::select_by_data(vehicle_combo_, record->value(QStringLiteral("vehicle_id")));
    dialog_form::set_date_from_text(date_edit_, record->text(QStringLiteral("date")));
    // Set after the vehicle, because choosing a vehicle can put its odometer into this field. A
    // stored null becomes 0, so the field reads "Не указан" and does not keep the odometer.
    mileage_spin_->setValue(
        record->is_null(QStringLiteral("mileage")) ? 0 : static_cast<int>(record->integer(QStringLiteral("mileage"))));
    work_type_edit_->setText(record->text(QStringLiteral("work_type")));
    executor_edit_->setText(record->text(QStringLiteral("executor")));
    work_cost_spin_->setValue(record->number(QStringLiteral("work_cost")));
    parts_cost_spin_->setValue(record->number(QStringLiteral("parts_cost")));
    notes_edit_->setPlainText(record->text(QStringLiteral("notes")));
}

// Only keys present in the record are applied, so a missing key leaves the field as it was. The
// two costs are not among the keys read here.
void MaintenanceDialog::prefill(const Record& fields)
{
    // The vehicle comes before the mileage for the same reason as in load_record: the given
    // reading has to replace the one that follows the picker.
    if (fields.contains(QStringLiteral("vehicle_id")))
        record_tab::select_by_data(vehicle_combo_, fields.value(QStringLiteral("vehicle_id")));
    if (fields.contains(QStringLiteral("date")))
        dialog_form::set_date_from_text(date_edit_, fields.text(QStringLiteral("date")));
    // Bounded as a 64-bit number before the cast to int. 4294967297 gives 9999999, where a bare
    // cast would usually give 1; -5 gives 0, shown as "Не указан".
    if (fields.contains(QStringLiteral("mileage")))
        mileage_spin_->setValue(
            static_cast<int>(qBound<qint64>(0, fields.integer(QStringLiteral("mileage")), mileage_spin_->maximum())));
    if (fields.contains(QStringLiteral("work_type")))
        work_type_edit_->setText(fields.text(QStringLiteral("work_type")));
    if (fields.contains(QStringLiteral("executor")))
        executor_edit_->setText(fields.text(QStringLiteral("executor")));
    if (fields.contains(QStringLiteral("notes")))
        notes_edit_->setPlainText(fields.text(QStringLiteral("notes")));
}

void MaintenanceDialog::accept()
{
    // The "Выберите ТС *" entry carries no value, which is what this check catches. A record whose
    // vehicle is no longer in the list therefore cannot be saved until another one is chosen.
    const QVariant vehicle_id = record_tab::current_data(vehicle_combo_);
    if (is_no_value(vehicle_id)) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Выберите ТС"));
        return;
    }
    // Blanks alone count as no work type, and the trimmed text is what gets stored.
    const QString work_type = work_type_edit_->text().trimmed();
    if (work_type.isEmpty()) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Введите вид работ"));
        return;
    }

    // Asked after the required fields, so the user is not questioned about a form that would be
    // refused anyway. A false result keeps the dialog open with nothing saved.
    if (!vehicle_mileage_->confirm_reading(this))
        return;

    FieldMap fields;
    fields.set(QStringLiteral("vehicle_id"), vehicle_id);
    // A fixed numeric form, independent of how the field displays dates: 14 March 2025 is stored
    // as "2025-03-14".
    fields.set(QStringLiteral("date"), date_edit_->date().toString(QStringLiteral("yyyy-MM-dd")));
    // An empty QVariant stands for the missing reading, so 0 is not stored as a real odometer
    // value; 1 is the smallest reading that is.
    fields.set(QStringLiteral("mileage"), mileage_spin_->value() > 0 ? QVariant(mileage_spin_->value()) : QVariant());
    fields.set(QStringLiteral("work_type"), work_type);
    fields.set(QStringLiteral("executor"), executor_edit_->text().trimmed());
    fields.set(QStringLiteral("work_cost"), work_cost_spin_->value());
    fields.set(QStringLiteral("parts_cost"), parts_cost_spin_->value());
    fields.set(QStringLiteral("notes"), notes_edit_->toPlainText().trimmed());

    try {
        if (maintenance_id_)
            db_->update_maintenance(*maintenance_id_, fields, as_read_);
        else
            db_->add_maintenance(fields);
    } catch (const std::exception& e) {
        // A true result means the handler has dealt with the exception, so the general message is
        // skipped. Both ways out return before the base accept, leaving the entered values in the
        // form.
        if (edit_conflict::handle(this, e, as_read_))
            return;
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Не удалось сохранить ТО: %1").arg(error_text(e)));
        return;
    }
    // Reached only when the store call did not throw.
    BaseDialog::accept();
}
