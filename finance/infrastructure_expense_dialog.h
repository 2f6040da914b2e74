// InfrastructureExpenseDialog: one infrastructure expense: its date, cost type, article, amount and description.
#pragma once

#include "app/base_dialog.h"
#include "store/record.h"

#include <optional>

class DatabaseManager;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QTextEdit;

class InfrastructureExpenseDialog : public BaseDialog
{
    Q_OBJECT
public:
    // Without an id the dialog adds a new expense, with one it edits that expense.
    InfrastructureExpenseDialog(DatabaseManager* db, QWidget* parent = nullptr,
                                std::optional<qint64> expense_id = std::nullopt);

    // date, category_id (no value when the chosen type has no active article), amount, description.
    FieldMap field_map() const;

    QDateEdit* date_edit = nullptr;
    QComboBox* type_combo = nullptr;
    QComboBox* article_combo = nullptr;
    QDoubleSpinBox* amount_spin = nullptr;
    QTextEdit* description_edit = nullptr;

public slots:
    // There is nothing to check: a missing article is refused by the store, and its reason shown.
    void accept() override;

private:
    // The active articles of the chosen type, by name.
    void fill_articles();
    void load_expense(const Record& expense);

    DatabaseManager* db_;
    std::optional<qint64> expense_id_;
    // The row as this dialog read it: an edit saves over it only while it is still so.
    std::optional<Record> as_read_;
};
