// IncomeDialog: One income of the incomes ledger: its date, income type, vehicle, amount and description.
#include "finance/income_dialog.h"

#include "store/database_manager.h"

namespace {
// Fills a Kind record with the Russian captions, the income_type column and the store calls that
// turn the shared LedgerEntryDialog into a dialog for incomes. The constructor hands this record
// to the base class, so the form's texts and its access to the store both come from here.
LedgerEntryDialog::Kind income_kind(DatabaseManager* db)
{
    LedgerEntryDialog::Kind kind;
    kind.add_title = QStringLiteral("Добавить доход");
    kind.edit_title = QStringLiteral("Редактировать доход");
    kind.date_label = QStringLiteral("Дата:");
    kind.category_label = QStringLiteral("Тип дохода:");
    kind.category_column = QStringLiteral("income_type");
    kind.missing_category = QStringLiteral("Введите тип дохода");
    kind.save_failure = QStringLiteral("Не удалось сохранить доход: %1");
    kind.with_vehicle = true;
    // Each lambda keeps a copy of the db pointer, not the manager itself, so the DatabaseManager
    // must outlive the dialog.
    kind.categories = [db] { return db->get_income_categories(); };
    kind.vehicles = [db] { return db->get_all_vehicles(); };
    kind.load = [db](qint64 id) { return db->get_income_by_id(id); };
    kind.add = [db](const FieldMap& fields) { db->add_income(fields); };
    kind.update = [db](qint64 id, const FieldMap& fields, const std::optional<Record>& as_read) {
        db->update_income(id, fields, as_read);
    };
    return kind;
}
} // namespace

IncomeDialog::IncomeDialog(DatabaseManager* db, QWidget* parent, std::optional<qint64> income_id)
    : LedgerEntryDialog(parent, income_id, income_kind(db))
{
}
