// Store operations of the infrastructure ledger: the articles of the three cost types and their expenses.
#include "store/categories.h"
#include "store/database_manager.h"
#include "store/infra_category_type.h"
#include "store/ledger_query.h"

namespace {
// Keeps infrastructure expenses and the articles they are filed under; an expense gets its type
// and name by joining its category_id to the article. Queries over a period start from
// expense_period and add their own conditions, while adding, changing and deleting an expense go
// through the generic record operations. Type names are not read from the database but looked up
// by code in InfraCategoryType.
const QString kExpenses = QStringLiteral("infrastructure_expenses");

// An expense with its article's type and name.
const char* const kExpenseSelect = "SELECT e.*, c.category_type, c.name AS category_name "
                                   "FROM infrastructure_expenses e ";

// Where a search looks: the article's name and the description.
const QStringList kExpenseSearchColumns {QStringLiteral("c.name"), QStringLiteral("e.description")};

// The columns are tied to the alias e, so a query using these conditions must give the expenses
// table that name. Each call returns a fresh object, which the caller may extend.
LedgerConditions expense_period(const QString& start_date, const QString& end_date)
{
    LedgerConditions where;
    where.not_before(QStringLiteral("e.date"), start_date);
    where.not_after(QStringLiteral("e.date"), end_date);
    return where;
}
} // namespace

QList<QPair<QString, QString>> DatabaseManager::get_infrastructure_category_types() const
{
    return InfraCategoryType::get_all_for_combo();
}

QString DatabaseManager::get_category_type_display_name(const QString& category_type) const
{
    return InfraCategoryType::get_display_name(category_type);
}

std::optional<qint64> DatabaseManager::add_infrastructure_category(const QString& category_type, const QString& name)
{
    return with_connection([&](Connection& c) -> std::optional<qint64> {
        // An article the type already has is left as it is; the caller gets its id all the same.
        c.exec(QStringLiteral("INSERT OR IGNORE INTO infrastructure_categories (category_type, name) VALUES (?, ?)"),
               {category_type, name});
        // The commit comes before the lookup, so a new article is kept whatever the lookup
        // returns.
        c.commit();
        // The id is looked up by type and name because an ignored insert creates no row whose id
        // could be taken. An article that was already there keeps its is_active value, so the id
        // may belong to one the category lists leave out.
        const QVariant id
            = c.scalar(QStringLiteral("SELECT id FROM infrastructure_categories WHERE category_type = ? AND name = ?"),
                       {category_type, name});
        // OR IGNORE also skips a row that breaks a NOT NULL or CHECK rule, so there may be no
        // article to find; the caller then gets no id.
        if (is_no_value(id))
            return std::nullopt;
        return id.toLongLong();
    });
}

void DatabaseManager::add_infrastructure_expense(FieldMap fields)
{
    add_record(kExpenses, std::move(fields));
}

QList<Record> DatabaseManager::get_infrastructure_expenses(const QString& start_date, const QString& end_date,
                                                           const QString& category_type, const QVariant& category_id,
                                                           int limit, const QString& search) const
{
    // Period, type, article and search narrow the list together. The type and the article's name
    // are columns of c, so these conditions work only with the join below.
    LedgerConditions where = expense_period(start_date, end_date);
    where.equals(QStringLiteral("c.category_type"), category_type);
    where.equals(QStringLiteral("e.category_id"), category_id);
    where.search(kExpenseSearchColumns, search);
    // A copy is taken so that the limit can be added behind the values of the conditions.
    QVariantList params = where.params();
    // arg() applies only to the second literal, not to the joined text, so the %1 must stay there.
    // Sorting is by date alone, which leaves the order of expenses of one day open.
    QString sql = QLatin1String(kExpenseSelect)
        + QStringLiteral("JOIN infrastructure_categories c ON c.id = e.category_id%1 ORDER BY e.date DESC")
              .arg(where.where());
    // Zero or a negative limit returns all matching rows. LIMIT is the last placeholder of the
    // statement, so its value must be the last one appended.
    if (limit > 0) {
        sql += QStringLiteral(" LIMIT ?");
        params << limit;
    }
    return with_connection([&](Connection& c) { return c.query(sql, params); });
}

Record DatabaseManager::get_infrastructure_totals(const QString& start_date, const QString& end_date,
                                                  const QString& category_type, const QString& search) const
{
    // There is no article argument here, so the totals cover the whole type even when the list is
    // narrowed to one article.
    LedgerConditions where = expense_period(start_date, end_date);
    where.equals(QStringLiteral("c.category_type"), category_type);
    where.search(kExpenseSearchColumns, search);
    return with_connection([&](Connection& c) {
        // The FROM text must define both aliases: the period and amount use e, the type uses c,
        // and the search uses both.
        return ledger_totals(c,
                             QStringLiteral("infrastructure_expenses e "
                                            "JOIN infrastructure_categories c ON c.id = e.category_id"),
                             where, QStringLiteral("e.amount"));
    });
}

QList<Record> DatabaseManager::get_infrastructure_summary(const QString& start_date, const QString& end_date) const
{
    const LedgerConditions where = expense_period(start_date, end_date);
    QList<Record> groups = with_connection([&](Connection& c) {
        // Types without expenses in the period give no row. Purchases of 300 and 200 and one
        // salary of 1000 come out as salary with count 1 and total 1000, then purchase with count
        // 2 and total 500.
        return c.query(QStringLiteral("SELECT c.category_type, COUNT(*) AS count, SUM(e.amount) AS total "
                                      "FROM infrastructure_expenses e "
                                      "JOIN infrastructure_categories c ON c.id = e.category_id%1 "
                                      "GROUP BY c.category_type ORDER BY total DESC")
                           .arg(where.where()),
                       where.params());
    });
    QList<Record> out;
    // The records are rebuilt to add the display name, in the order of the query, so the largest
    // total stays first. A code of no known kind appears as its own name.
    for (const Record& g : groups) {
        const QString code = g.text(QStringLiteral("category_type"));
        out.append(Record {{QStringLiteral("category_type"), code},
                           {QStringLiteral("type_name"), InfraCategoryType::get_display_name(code)},
                           {QStringLiteral("count"), g.value(QStringLiteral("count"))},
                           {QStringLiteral("total"), g.value(QStringLiteral("total"))}});
    }
    return out;
}

std::optional<Record> DatabaseManager::get_infrastructure_expense_by_id(qint64 expense_id) const
{
    return with_connection([&](Connection& c) {
        // The LEFT JOIN returns the expense even if its article no longer exists, with
        // category_type and category_name null; the inner join of the list would drop it.
        return c.query_one(QLatin1String(kExpenseSelect)
                               + QStringLiteral("LEFT JOIN infrastructure_categories c ON c.id = e.category_id "
                                                "WHERE e.id = ?"),
                           {expense_id});
    });
}

void DatabaseManager::update_infrastructure_expense(qint64 expense_id, FieldMap fields,
                                                    const std::optional<Record>& as_read)
{
    update_record(kExpenses, expense_id, std::move(fields), as_read);
}

void DatabaseManager::delete_infrastructure_expense(qint64 expense_id)
{
    delete_record(kExpenses, expense_id);
}

QList<Record> DatabaseManager::get_infrastructure_categories(const QString& category_type) const
{
    // Switched-off articles are left out here, though their expenses still appear in the lists and
    // sums, which do not check is_active.
    LedgerConditions where;
    where.require(QStringLiteral("is_active = 1"));
    where.equals(QStringLiteral("category_type"), category_type);
    // Sorting is by the stored code, so building comes before purchase and salary, unlike the
    // order of members().
    const QString sql
        = QStringLiteral("SELECT * FROM infrastructure_categories%1 ORDER BY category_type, name").arg(where.where());
    return with_connection([&](Connection& c) { return c.query(sql, where.params()); });
}

QList<Record> DatabaseManager::get_infrastructure_categories_by_type(const QString& category_type) const
{
    return with_connection([&](Connection& c) {
        // The type is always compared here, so an empty text or the "all" item is looked up as a
        // literal code and does not lift the filter.
        return c.query(QStringLiteral("SELECT * FROM infrastructure_categories WHERE is_active = 1 "
                                      "AND category_type = ? ORDER BY name"),
                       {category_type});
    });
}

double DatabaseManager::get_infrastructure_total(const QString& start_date, const QString& end_date) const
{
    const LedgerConditions where = expense_period(start_date, end_date);
    return with_connection([&](Connection& c) {
        // No article is joined, so an expense counts even when its article is missing, which the
        // summary would leave out. A period without expenses gives 0.
        return c
            .scalar(
                QStringLiteral("SELECT COALESCE(SUM(e.amount), 0) FROM infrastructure_expenses e%1").arg(where.where()),
                where.params())
            .toDouble();
    });
}
