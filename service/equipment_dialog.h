// EquipmentDialog: adds or edits one item of the equipment purchase list.
#pragma once

#include "store/record.h"

#include "app/base_dialog.h"

#include <optional>

class DatabaseManager;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QTextEdit;

class EquipmentDialog : public BaseDialog
{
    Q_OBJECT
public:
    // Reads the active vehicles and, with an id, the item; a store failure there is thrown to the caller.
    EquipmentDialog(DatabaseManager* db, QWidget* parent = nullptr, std::optional<qint64> equipment_id = std::nullopt);

public slots:
    void accept() override;

private:
    void load_item();

    DatabaseManager* db_;
    std::optional<qint64> equipment_id_;
    // The row as this dialog read it: an edit saves over it only while it is still so.
    std::optional<Record> as_read_;
    QLineEdit* name_edit_;
    QComboBox* vehicle_combo_;
    QComboBox* status_combo_;
    QComboBox* priority_combo_;
    QDoubleSpinBox* price_spin_;
    QTextEdit* notes_edit_;
};
