// OilChangeDialog: adds or edits one record of the oil-change log.
#include "service/oil_change_dialog.h"

#include "app/dialog_form.h"
#include "app/edit_conflict.h"
#include "app/record_tab.h"
#include "app/ui_seams.h"
#include "service/vehicle_mileage.h"
#include "store/clock.h"
#include "store/database_manager.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Builds the oil-change form, fills it and writes it back to the store. The constructor sets up
// the fields with the defaults of a new record; given an id, load_record then puts the stored
// values over them. On OK, accept() checks the vehicle and the reading, collects the fields and
// adds or updates the record. The row kept in as_read_ goes along with an update and to the
// conflict handler.
constexpr int kMinInterval = 1000;
constexpr int kMaxInterval = 200000;
constexpr int kFallbackInterval = 38000;

// Clamps in 64 bits and narrows afterwards, so a number too large for int ends at the bound
// instead of wrapping: with 1 to 9999999, 5000000000 gives 9999999 and 0 gives 1. low must not
// exceed high.
int clamp_to_int(qint64 value, int low, int high)
{
    return static_cast<int>(std::clamp<qint64>(value, low, high));
}
} // namespace

OilChangeDialog::OilChangeDialog(DatabaseManager* db, QWidget* parent, std::optional<qint64> oil_change_id)
    : BaseDialog(parent)
    , db_(db)
    , oil_change_id_(oil_change_id)
{
    setWindowTitle(oil_change_id ? QStringLiteral("Редактировать замену масла")
                                 : QStringLiteral("Добавить замену масла"));
    setModal(true);
    setFixedSize(500, 350);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    // In the dialog from the start: a store failure while the form is filled leaves nothing unowned.
    layout->addLayout(form);

    vehicle_combo_ = new QComboBox(this);
    vehicle_combo_->setObjectName(QStringLiteral("oil_change_vehicle"));
    // One read serves both the picker and VehicleMileage, so the two work from the same list.
    const QList<Record> vehicles = db_->get_all_vehicles();
    record_tab::fill_vehicle_picker(vehicle_combo_, vehicles, QStringLiteral("Выберите ТС *"));
    form->addRow(QStringLiteral("ТС *:"), vehicle_combo_);

    date_edit_ = record_tab::make_date_edit(clock_seam::today(), QStringLiteral("oil_change_date"), this);
    form->addRow(QStringLiteral("Дата замены:"), date_edit_);

    mileage_spin_ = new QSpinBox(this);
    mileage_spin_->setObjectName(QStringLiteral("oil_change_mileage"));
    mileage_spin_->setRange(1, 9999999);
    mileage_spin_->setSuffix(QStringLiteral(" км"));
    form->addRow(QStringLiteral("Пробег при замене *:"), mileage_spin_);
    // The field opens at the chosen vehicle's odometer and follows the picker until a reading is typed.
    vehicle_mileage_ = new VehicleMileage(vehicle_combo_, mileage_spin_, vehicles, this);

    interval_spin_ = new QSpinBox(this);
    interval_spin_->setObjectName(QStringLiteral("oil_change_interval"));
    // The range has to come before the value: a new QSpinBox stops at 99, so 38000 set first would
    // be cut to 99 and then raised to 1000.
    interval_spin_->setRange(kMinInterval, kMaxInterval);
    interval_spin_->setSuffix(QStringLiteral(" км"));
    interval_spin_->setValue(default_interval());
    form->addRow(QStringLiteral("Следующая замена через:"), interval_spin_);

    executor_edit_ = new QLineEdit(this);
    executor_edit_->setObjectName(QStringLiteral("oil_change_executor"));
    executor_edit_->setPlaceholderText(QStringLiteral("Например: Сервис-центр"));
    form->addRow(QStringLiteral("Исполнитель:"), executor_edit_);

    notes_edit_ = dialog_form::make_text_box(80, QStringLiteral("oil_change_notes"), this);
    form->addRow(QStringLiteral("Примечания:"), notes_edit_);

    dialog_form::add_ok_cancel(layout, this);
    dialog_form::add_required_hint(layout);

    // Comes last because load_record writes into fields that must already exist. record_loaded()
    // follows it, once the stored values are in place.
    if (oil_change_id_) {
        load_record();
        vehicle_mileage_->record_loaded();
    }
}

int OilChangeDialog::default_interval() const
{
    // The company's usual oil interval is only the starting value of a new record.
    const QString text = db_->get_setting(QStringLiteral("oil_change_interval"), QString::number(kFallbackInterval));
    bool ok = false;
    const qint64 km = text.trimmed().toLongLong(&ok);
    // "15000" with spaces around it gives 15000, "500" is raised to 1000 and "300000" lowered to
    // 200000. Text that is not a whole number, such as "abc" or an empty string, gives 38000.
    return ok ? clamp_to_int(km, kMinInterval, kMaxInterval) : kFallbackInterval;
}

void OilChangeDialog::load_record()
{
    const std::optional<Record> record = db_->get_oil_change_by_id(*oil_change_id_);
    as_read_ = record;
    if (!record)
        return;
    // The vehicle is selected before the mileage is set: the mileage field follows the picker, so
    // the other order could replace the stored reading with the vehicle's odometer.
    record_tab::select_by_data(vehicle_combo_, record->value(QStringLiteral("vehicle_id")));
    dialog_form::set_date_from_text(date_edit_, record->text(QStringLiteral("date")));
    // A stored record keeps its own interval, whatever the default is now.
    mileage_spin_->setValue(clamp_to_int(record->integer(QStringLiteral("mileage")), 1, 9999999));
    interval_spin_->setValue(
        clamp_to_int(record->integer(QStringLiteral("next_change_km")), kMinInterval, kMaxInterval));
    executor_edit_->setText(record->text(QStringLiteral("executor")));
    notes_edit_->setPlainText(record->text(QStringLiteral("notes")));
}

void OilChangeDialog::accept()
{
    const QVariant vehicle_id = record_tab::current_data(vehicle_combo_);
    // The "Выберите ТС *" entry counts as no choice, so the save stops before the mileage is
    // looked at.
    if (is_no_value(vehicle_id)) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Выберите ТС"));
        return;
    }

    // A false result ends the save with no message from here, and the form stays open as filled
    // in.
    if (!vehicle_mileage_->confirm_reading(this))
        return;

    FieldMap fields;
    fields.set(QStringLiteral("vehicle_id"), vehicle_id);
    fields.set(QStringLiteral("date"), date_edit_->date().toString(QStringLiteral("yyyy-MM-dd")));
    fields.set(QStringLiteral("mileage"), mileage_spin_->value());
    // Stores the distance to the next change, not an odometer reading: a change at 50000 km due
    // again at 88000 km is saved as mileage 50000 and next_change_km 38000.
    fields.set(QStringLiteral("next_change_km"), interval_spin_->value());
    fields.set(QStringLiteral("executor"), executor_edit_->text().trimmed());
    fields.set(QStringLiteral("notes"), notes_edit_->toPlainText().trimmed());

    try {
        if (oil_change_id_)
            db_->update_oil_change(*oil_change_id_, fields, as_read_);
        else
            db_->add_oil_change(fields);
    } catch (const std::exception& e) {
        // The conflict handler sees the exception first; when it returns true the general warning
        // is skipped. Both ways return before BaseDialog::accept(), so the dialog stays open.
        if (edit_conflict::handle(this, e, as_read_))
            return;
        ui::warning(this, QStringLiteral("Ошибка"),
                    QStringLiteral("Не удалось сохранить замену масла: %1").arg(error_text(e)));
        return;
    }
    BaseDialog::accept();
}
