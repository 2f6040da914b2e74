// TaxDialog: One tax payment: its date, kind of tax, amount and description (taxes are not tied to vehicles).
#pragma once

#include "finance/ledger_entry_dialog.h"

class DatabaseManager;

class TaxDialog : public LedgerEntryDialog
{
    Q_OBJECT
public:
    // Without an id the dialog adds a new entry, with one it edits that entry.
    TaxDialog(DatabaseManager* db, QWidget* parent = nullptr, std::optional<qint64> tax_id = std::nullopt);
};
