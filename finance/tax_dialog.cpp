// TaxDialog: One tax payment: its date, kind of tax, amount and description (taxes are not tied to vehicles).
#include "finance/tax_dialog.h"

#include "store/database_manager.h"

namespace {
// Adapts the common ledger dialog to tax payments: tax_kind supplies the texts, the "tax_type"
// column and the store calls, and the constructor passes them to the base class, which builds the
// form, loads and saves. The lambdas hold the db pointer itself, so db must outlive the dialog.
// The vehicles function can stay empty because the base calls it only when with_vehicle is true.
LedgerEntryDialog::Kind tax_kind(DatabaseManager* db)
{
    LedgerEntryDialog::Kind kind;
    kind.add_title = QStringLiteral("Добавить налог");
    kind.edit_title = QStringLiteral("Редактировать налог");
    kind.date_label = QStringLiteral("Дата уплаты:");
    kind.category_label = QStringLiteral("Вид налога:");
    kind.category_column = QStringLiteral("tax_type");
    kind.missing_category = QStringLiteral("Введите вид налога");
    kind.save_failure = QStringLiteral("Не удалось сохранить налог: %1");
    kind.with_vehicle = false;
    kind.categories = [db] { return db->get_tax_categories(); };
    kind.load = [db](qint64 id) { return db->get_tax_by_id(id); };
    kind.add = [db](const FieldMap& fields) { db->add_tax(fields); };
    kind.update = [db](qint64 id, const FieldMap& fields, const std::optional<Record>& as_read) {
        db->update_tax(id, fields, as_read);
    };
    return kind;
}
} // namespace

TaxDialog::TaxDialog(DatabaseManager* db, QWidget* parent, std::optional<qint64> tax_id)
    : LedgerEntryDialog(parent, tax_id, tax_kind(db))
{
}
