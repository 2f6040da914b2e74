// OilChangeDialog: adds or edits one record of the oil-change log.
#pragma once

#include "store/record.h"

#include "app/base_dialog.h"

#include <optional>

class DatabaseManager;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QSpinBox;
class QTextEdit;
class VehicleMileage;

class OilChangeDialog : public BaseDialog
{
    Q_OBJECT
public:
    // Reads the active vehicles, the default oil interval and, with an id, the record; a store failure
    // there is thrown to the caller.
    OilChangeDialog(DatabaseManager* db, QWidget* parent = nullptr, std::optional<qint64> oil_change_id = std::nullopt);

public slots:
    void accept() override;

private:
    void load_record();
    int default_interval() const;

    DatabaseManager* db_;
    std::optional<qint64> oil_change_id_;
    // The row as this dialog read it: an edit saves over it only while it is still so.
    std::optional<Record> as_read_;
    QComboBox* vehicle_combo_;
    QDateEdit* date_edit_;
    VehicleMileage* vehicle_mileage_ = nullptr;
    QSpinBox* mileage_spin_;
    QSpinBox* interval_spin_;
    QLineEdit* executor_edit_;
    QTextEdit* notes_edit_;
};
