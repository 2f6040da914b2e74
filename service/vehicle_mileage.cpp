// The mileage field of the service dialogs tied to their vehicle picker.
#include "service/vehicle_mileage.h"

#include "app/formatters.h"
#include "app/record_tab.h"
#include "app/ui_seams.h"

#include <QComboBox>
#include <QSpinBox>

#include <algorithm>

// Keeps the mileage box at the recorded mileage of the chosen vehicle until someone edits it, and
// asks before a lower reading is saved. The constructor copies the vehicles' mileages into a hash
// by id, connects both widgets and fills the box once. From then on follow_picker() runs on each
// index change and stops as soon as typed_ is set. confirm_reading() is separate: it compares the
// box with the same hash when the dialog is about to save.
VehicleMileage::VehicleMileage(QComboBox* picker, QSpinBox* mileage, const QList<Record>& vehicles, QObject* parent)
    : QObject(parent)
    , picker_(picker)
    , mileage_(mileage)
{
    for (const Record& v : vehicles)
        current_mileage_.insert(v.integer(QStringLiteral("id")), v.integer(QStringLiteral("current_mileage")));
    connect(picker_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { follow_picker(); });
    connect(mileage_, qOverload<int>(&QSpinBox::valueChanged), this, [this] {
        if (!setting_)
            typed_ = true;
    });
    follow_picker();
}

void VehicleMileage::record_loaded()
{
    // Setting typed_ by hand blocks follow_picker() for good, since nothing in the class sets it
    // back to false.
    typed_ = true;
    loaded_vehicle_ = record_tab::current_data(picker_);
    loaded_reading_ = mileage_->value();
}

void VehicleMileage::follow_picker()
{
    if (typed_)
        return;
    const auto found = current_mileage_.constFind(record_tab::current_data(picker_).toLongLong());
    if (found == current_mileage_.constEnd())
        return;
    // setValue() emits valueChanged before it returns, so without this flag the program's own
    // change would count as typing and the box would stop following the picker.
    setting_ = true;
    mileage_->setValue(static_cast<int>(std::clamp<qint64>(found.value(), mileage_->minimum(), mileage_->maximum())));
    setting_ = false;
}

bool VehicleMileage::confirm_reading(QWidget* dialog) const
{
    const QVariant vehicle = record_tab::current_data(picker_);
    const auto found = current_mileage_.constFind(vehicle.toLongLong());
    const int reading = mileage_->value();
    // No vehicle, no reading given (a field's "not stated"), or the stored reading untouched.
    const bool not_stated = reading == mileage_->minimum() && !mileage_->specialValueText().isEmpty();
    if (found == current_mileage_.constEnd() || not_stated
        || (vehicle == loaded_vehicle_ && reading == loaded_reading_))
        return true;
    // An equal reading passes without a question: with 120000 recorded, 120000 is accepted and
    // 119999 is asked about.
    if (reading >= found.value())
        return true;
    return ui::question(dialog, QStringLiteral("Проверка пробега"),
                        QStringLiteral("Пробег %1 км меньше последнего записанного пробега этого ТС (%2 км).\n"
                                       "Сохранить запись с этим пробегом?")
                            .arg(format_mileage(reading), format_mileage(double(found.value()))),
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}
