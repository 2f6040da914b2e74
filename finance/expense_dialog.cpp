// ExpenseDialog: One expense of the expenses ledger: its date, category, vehicle, amount and description.
#include "finance/expense_dialog.h"

#include "store/database_manager.h"

namespace {
// Turns the general LedgerEntryDialog into an expense form by filling its Kind with texts, a
// category column name and database callbacks. The constructor hands this Kind to the base class
// and adds nothing of its own. The callbacks keep the raw db pointer, so the database manager must
// stay alive while they can be called.
LedgerEntryDialog::Kind expense_kind(DatabaseManager* db)
{
    LedgerEntryDialog::Kind kind;
    kind.add_title = QStringLiteral("Добавить расход");
    kind.edit_title = QStringLiteral("Редактировать расход");
    kind.date_label = QStringLiteral("Дата:");
    kind.category_label = QStringLiteral("Категория:");
    kind.category_column = QStringLiteral("category");
    kind.missing_category = QStringLiteral("Введите категорию расхода");
    kind.save_failure = QStringLiteral("Не удалось сохранить расход: %1");
    kind.with_vehicle = true;
    // These lambdas query when they are called, so filling the Kind reads nothing from the
    // database.
    kind.categories = [db] { return db->get_expense_categories(); };
    kind.vehicles = [db] { return db->get_all_vehicles(); };
    kind.load = [db](qint64 id) { return db->get_expense_by_id(id); };
    kind.add = [db](const FieldMap& fields) { db->add_expense(fields); };
    kind.update = [db](qint64 id, const FieldMap& fields, const std::optional<Record>& as_read) {
        db->update_expense(id, fields, as_read);
    };
    return kind;
}
} // namespace

// The Kind is built before the base constructor runs, so expense_kind can't use members of the
// dialog.
ExpenseDialog::ExpenseDialog(DatabaseManager* db, QWidget* parent, std::optional<qint64> expense_id)
    : LedgerEntryDialog(parent, expense_id, expense_kind(db))
{
}
