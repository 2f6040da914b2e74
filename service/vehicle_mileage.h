// The mileage field of the service dialogs (oil change, maintenance) tied to their vehicle picker: it
// opens at the chosen vehicle's odometer and follows the picker until the user types a reading of their
// own, and a reading below the vehicle's last recorded one is saved only after the user confirms it.
#pragma once

#include "store/record.h"

#include <QHash>
#include <QObject>
#include <QVariant>

class QComboBox;
class QSpinBox;
class QWidget;

class VehicleMileage : public QObject
{
    Q_OBJECT
public:
    // The vehicles are those the picker lists (their current_mileage is read from them).
    VehicleMileage(QComboBox* picker, QSpinBox* mileage, const QList<Record>& vehicles, QObject* parent = nullptr);

    // A stored record was loaded into the form: its vehicle and reading stay as they were, and the
    // picker no longer moves the reading.
    void record_loaded();
    // True when the reading may be saved: it is not below the chosen vehicle's last recorded mileage,
    // or the user answered Yes. A stored record's own reading, left as it was, is not asked about.
    bool confirm_reading(QWidget* dialog) const;

private:
    void follow_picker();

    QComboBox* picker_;
    QSpinBox* mileage_;
    QHash<qint64, qint64> current_mileage_;
    bool typed_ = false;
    bool setting_ = false;
    // The loaded record's vehicle and reading.
    QVariant loaded_vehicle_;
    int loaded_reading_ = -1;
};
