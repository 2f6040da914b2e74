// SettingsDialog: the program's eight stored settings (theme, salary percentage, oil-change interval,
// the three category lists and the two notification switches).
#pragma once

#include "app/base_dialog.h"
#include "store/record.h"

#include <optional>

class DatabaseManager;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

class SettingsDialog : public BaseDialog
{
    Q_OBJECT
public:
    // Reads the stored settings; a store failure there is thrown to the caller.
    SettingsDialog(DatabaseManager* db, QWidget* parent = nullptr);

public slots:
    // Stores the eight settings together; when the store refuses, none of them changes, the failure is
    // shown and the dialog stays open with the user's values.
    void accept() override;

private:
    void load_settings();

    DatabaseManager* db_;
    // The eight settings as this dialog read them: the save goes over them only while they are still so.
    std::optional<Record> as_read_;
    QComboBox* theme_combo_;
    QSpinBox* salary_spin_;
    QSpinBox* oil_interval_spin_;
    QLineEdit* income_categories_edit_;
    QLineEdit* expense_categories_edit_;
    QLineEdit* tax_categories_edit_;
    QCheckBox* notifications_check_;
    QCheckBox* events_once_check_;
};
