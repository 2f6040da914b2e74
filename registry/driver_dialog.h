// DriverDialog: adds a driver, or edits one, with the licence and medical certificate dates.
#pragma once

#include "app/base_dialog.h"
#include "store/record.h"

#include <optional>

class DatabaseManager;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QTextEdit;

class DriverDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit DriverDialog(DatabaseManager* db, QWidget* parent = nullptr,
                          std::optional<qint64> driver_id = std::nullopt);

    // The driver as the form holds it, ready for add_driver / update_driver.
    FieldMap field_map() const;

private:
    void load_driver();
    bool validate();
    void accept() override;

    DatabaseManager* db_;
    std::optional<qint64> driver_id_;
    // The row as this dialog read it: an edit saves over it only while it is still so.
    std::optional<Record> as_read_;

    QLineEdit* full_name_;
    QLineEdit* phone_;
    QLineEdit* driver_license_;
    QComboBox* license_category_;
    QDateEdit* license_expiry_date_;
    QDateEdit* medical_certificate_expiry_;
    QDateEdit* employment_date_;
    QDateEdit* birth_date_;
    QTextEdit* address_;
    QTextEdit* notes_;
};
