// VehicleDialog: adds a vehicle, or edits one, with its documents' validity dates and its driver.
#pragma once

#include "app/base_dialog.h"
#include "store/record.h"

#include <optional>

class DatabaseManager;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;
class QTextEdit;

class VehicleDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit VehicleDialog(DatabaseManager* db, QWidget* parent = nullptr,
                           std::optional<qint64> vehicle_id = std::nullopt);

    // The vehicle as the form holds it, ready for add_vehicle / update_vehicle.
    FieldMap field_map() const;

private:
    void load_vehicle();
    // Shows the first failing rule in a warning box; true when every rule holds.
    bool validate();
    void accept() override;

    DatabaseManager* db_;
    std::optional<qint64> vehicle_id_;
    // The row as this dialog read it: an edit saves over it only while it is still so.
    std::optional<Record> as_read_;

    QLineEdit* license_plate_;
    QLineEdit* vin_;
    QLineEdit* brand_;
    QLineEdit* model_;
    QSpinBox* year_;
    QComboBox* category_;
    QComboBox* engine_type_;
    QDoubleSpinBox* engine_volume_;
    QSpinBox* engine_power_;
    QSpinBox* max_weight_;
    QSpinBox* empty_weight_;
    QLineEdit* color_;
    QLineEdit* country_;
    QDateEdit* tachograph_date_;
    QDateEdit* osago_date_;
    QDateEdit* inspection_date_;
    QDateEdit* platon_device_date_;
    QComboBox* driver_;
    QSpinBox* current_mileage_;
    QTextEdit* notes_;
};
