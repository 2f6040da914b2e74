// The record dialog of the incomes, expenses and taxes ledgers: a date, a category typed or chosen from
// the ledger's category list, an optional vehicle, an amount and a description. IncomeDialog,
// ExpenseDialog and TaxDialog differ only in their texts, their category column and their store calls.
#pragma once

#include "app/base_dialog.h"
#include "store/record.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QTextEdit;

class LedgerEntryDialog : public BaseDialog
{
    Q_OBJECT
public:
    // What one ledger's dialog is made of.
    struct Kind
    {
        QString add_title;
        QString edit_title;
        QString date_label;
        QString category_label;
        QString category_column;
        QString missing_category;
        QString save_failure; // with %1 for the reason
        bool with_vehicle = false;
        std::function<QStringList()> categories;
        std::function<QList<Record>()> vehicles;
        std::function<std::optional<Record>(qint64)> load;
        std::function<void(const FieldMap&)> add;
        std::function<void(qint64, const FieldMap&, const std::optional<Record>&)> update;
    };

    // The map handed to the store: date, the category column, amount, description, and the vehicle as
    // record_tab::put_chosen_vehicle gives it (an entry whose vehicle was deactivated keeps it untouched;
    // "Не указано" chosen for an entry with a vehicle unlinks it).
    FieldMap field_map() const;

    QDateEdit* date_edit = nullptr;
    QComboBox* category_combo = nullptr;
    QComboBox* vehicle_combo = nullptr; // absent in the taxes ledger
    QDoubleSpinBox* amount_spin = nullptr;
    QTextEdit* description_edit = nullptr;

public slots:
    // Checks the category, then saves; a store failure keeps the dialog open with the user's input.
    void accept() override;

protected:
    LedgerEntryDialog(QWidget* parent, std::optional<qint64> entry_id, Kind kind);

private:
    void load_entry(const Record& entry);

    std::optional<qint64> entry_id_;
    // The entry as this dialog read it: an edit saves over it only while it is still so.
    std::optional<Record> as_read_;
    Kind kind_;
};
