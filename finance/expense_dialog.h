// ExpenseDialog: One expense of the expenses ledger: its date, category, vehicle, amount and description.
#pragma once

#include "finance/ledger_entry_dialog.h"

class DatabaseManager;

class ExpenseDialog : public LedgerEntryDialog
{
    Q_OBJECT
public:
    // Without an id the dialog adds a new entry, with one it edits that entry.
    ExpenseDialog(DatabaseManager* db, QWidget* parent = nullptr, std::optional<qint64> expense_id = std::nullopt);
};
