// MaintenanceDialog: adds or edits one record of the maintenance log.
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
class VehicleMileage;

class MaintenanceDialog : public BaseDialog
{
    Q_OBJECT
public:
    // Reads the active vehicles and, with an id, the record; a store failure there is thrown to the caller.
    MaintenanceDialog(DatabaseManager* db, QWidget* parent = nullptr,
                      std::optional<qint64> maintenance_id = std::nullopt);

    // Fills the form of a new record from the map: vehicle_id, date ("yyyy-MM-dd"), mileage, work_type,
    // executor, notes; a key left out keeps its default, a vehicle not in the list keeps "Выберите ТС *".
    void prefill(const Record& fields);

public slots:
    // Checks the input rule by rule, then saves; the dialog stays open on any failure.
    void accept() override;

private:
    void load_record();

    DatabaseManager* db_;
    std::optional<qint64> maintenance_id_;
    // The row as this dialog read it: an edit saves over it only while it is still so.
    std::optional<Record> as_read_;
    QComboBox* vehicle_combo_;
    QDateEdit* date_edit_;
    VehicleMileage* vehicle_mileage_ = nullptr;
    QSpinBox* mileage_spin_;
    QLineEdit* work_type_edit_;
    QLineEdit* executor_edit_;
    QDoubleSpinBox* work_cost_spin_;
    QDoubleSpinBox* parts_cost_spin_;
    QTextEdit* notes_edit_;
};
