// Store operations of the company's requisites: one row of company_info, never a second one.
#include "store/clock.h"
#include "store/database_manager.h"

namespace {
const QString kCompanyInfo = QStringLiteral("company_info");
}

Record DatabaseManager::get_company_info() const
{
    return with_connection([&](Connection& c) {
        return c.query_one(QStringLiteral("SELECT * FROM company_info ORDER BY id LIMIT 1")).value_or(Record());
    });
}

void DatabaseManager::save_company_info(FieldMap fields, const std::optional<Record>& as_read)
{
    const QString stamp = clock_seam::local_stamp();
    fields.set(QStringLiteral("updated_at"), stamp);
    with_connection([&](Connection& c) {
        // The first row and the write share one transaction, so two saves can never both insert.
        const QVariant first_id = c.scalar(QStringLiteral("SELECT id FROM company_info ORDER BY id LIMIT 1"));
        const bool has_row = first_id.isValid() && !first_id.isNull();
        // The dialog read no requisites (an empty map) and another seat has saved some since.
        if (as_read && as_read->isEmpty() && has_row) {
            const std::optional<Record> now
                = c.query_one(QStringLiteral("SELECT * FROM company_info WHERE id = ?"), {first_id});
            throw EditConflict(kCompanyInfo, now.value_or(Record()));
        }
        if (has_row) {
            update_fields(c, kCompanyInfo, first_id.toLongLong(), fields,
                          as_read && !as_read->isEmpty() ? as_read : std::optional<Record>());
        } else {
            fields.set(QStringLiteral("created_at"), stamp);
            insert_fields(c, kCompanyInfo, fields);
        }
        c.commit();
    });
}
