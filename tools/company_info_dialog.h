// CompanyInfoDialog: the company's requisites (names, addresses, registration numbers, bank account,
// managers and contacts), one set for the whole program.
#pragma once

#include "store/record.h"

#include <optional>

#include "app/base_dialog.h"

#include <QList>
#include <QString>

class DatabaseManager;
class QLineEdit;
class QTextEdit;

class CompanyInfoDialog : public BaseDialog
{
    Q_OBJECT
public:
    // Reads the stored requisites; a store failure there is thrown to the caller.
    CompanyInfoDialog(DatabaseManager* db, QWidget* parent = nullptr);

public slots:
    void accept() override;

private:
    // One requisite: its column and its field (a line edit, or a text box for an address).
    struct Field
    {
        QString column;
        QLineEdit* line = nullptr;
        QTextEdit* text = nullptr;
    };

    DatabaseManager* db_;
    QList<Field> fields_;
    // The requisites as this dialog read them (an empty map before the first save): the save goes over
    // them only while they are still so.
    std::optional<Record> as_read_;
};
