// SettingsDialog: the module's own settings (winter months, kind of carriage, default names).
#pragma once

#include "app/base_dialog.h"

#include <QList>

class DatabaseManager;
class QCheckBox;
class QLineEdit;

namespace waybills {

class SettingsDialog : public BaseDialog
{
    Q_OBJECT
public:
    SettingsDialog(const DatabaseManager& db, QWidget* parent = nullptr);

public slots:
    void accept() override;

private:
    const DatabaseManager& db_;
    QList<QCheckBox*> months_;
    QLineEdit* carriage_ = nullptr;
    QLineEdit* communication_ = nullptr;
    QLineEdit* medic_ = nullptr;
    QLineEdit* mechanic_ = nullptr;
    QLineEdit* dispatcher_ = nullptr;
};

} // namespace waybills
