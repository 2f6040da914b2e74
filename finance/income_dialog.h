// IncomeDialog: One income of the incomes ledger: its date, income type, vehicle, amount and description.
#pragma once

#include "finance/ledger_entry_dialog.h"

class DatabaseManager;

class IncomeDialog : public LedgerEntryDialog
{
    Q_OBJECT
public:
    // Without an id the dialog adds a new entry, with one it edits that entry.
    IncomeDialog(DatabaseManager* db, QWidget* parent = nullptr, std::optional<qint64> income_id = std::nullopt);
};
