// InfrastructureCategoryDialog: a new article (a purchase item, a staff position, a building cost)
// of one infrastructure cost type.
#pragma once

#include "app/base_dialog.h"

#include <QString>

class DatabaseManager;
class QLineEdit;

class InfrastructureCategoryDialog : public BaseDialog
{
    Q_OBJECT
public:
    InfrastructureCategoryDialog(DatabaseManager* db, const QString& category_type, QWidget* parent = nullptr);

    QLineEdit* name_edit = nullptr;

public slots:
    // An article the type already has counts as added: nothing is written and the dialog closes.
    void accept() override;

private:
    DatabaseManager* db_;
    QString category_type_;
};
