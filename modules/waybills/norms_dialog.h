// NormsDialog: a vehicle's fuel norms with their history; a norm applies from its date to the next one's.
#pragma once

#include "app/base_dialog.h"

#include <QVariant>

class DatabaseManager;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QTableWidget;

namespace waybills {

class NormsDialog : public BaseDialog
{
    Q_OBJECT
public:
    NormsDialog(const DatabaseManager& db, const QVariant& vehicle_id = QVariant(), QWidget* parent = nullptr);

    void refresh();
    // Stores the form's norm for the chosen vehicle (the norm of the same date is replaced).
    void save_norm();
    void delete_norm();

private:
    void fill_defaults();

    const DatabaseManager& db_;
    QComboBox* vehicle_ = nullptr;
    QTableWidget* table_ = nullptr;
    QDateEdit* valid_from_ = nullptr;
    QDoubleSpinBox* base_ = nullptr;
    QDoubleSpinBox* tkm_ = nullptr;
    QDoubleSpinBox* winter_ = nullptr;
    QDoubleSpinBox* city_ = nullptr;
};

} // namespace waybills
