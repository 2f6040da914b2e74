// Category lists of the ledgers: parsing the setting text and the built-in lists.
#include "store/categories.h"

#include "store/database_manager.h"

namespace categories {

// Turns a comma-separated setting into a list of category names and supplies the built-in names
// when the setting does not exist. read() fetches the row and hands its text, or nothing, to
// from_setting(), which either parses it or returns the given default. The lists are built anew on
// each call and nothing is cached, so a changed setting shows at the next read.
QString all_text()
{
    return QStringLiteral("Все");
}

QStringList parse(const QString& text)
{
    // Trimming comes after the split, so a piece of blanks alone also becomes an empty name: "a,
    // ,b" gives "a", "" and "b".
    QStringList names = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (QString& name : names)
        name = name.trimmed();
    return names;
}

QStringList from_setting(const std::optional<QString>& stored, const QStringList& builtin)
{
    // The test is whether a text exists, not whether it has content: an empty stored text is
    // parsed and gives one empty name.
    return stored ? parse(*stored) : builtin;
}

QStringList with_all(const QStringList& names)
{
    QStringList out {all_text()};
    out << names;
    return out;
}

QStringList read(const DatabaseManager& db, const QString& key, const QStringList& builtin)
{
    // Only a missing row falls back to the built-in list; an emptied setting stays empty.
    const std::optional<QString> stored = db.with_connection([&](Connection& c) -> std::optional<QString> {
        const auto row = c.query_one(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
        if (!row)
            return std::nullopt;
        return row->text(QStringLiteral("value"));
    });
    return from_setting(stored, builtin);
}

QStringList builtin_income_categories()
{
    return {QStringLiteral("Наработка ТС"), QStringLiteral("Аренда ТС"), QStringLiteral("Прочие доходы")};
}

QStringList builtin_expense_categories()
{
    return {QStringLiteral("Дизельное топливо"), QStringLiteral("Автошины"),     QStringLiteral("Масла и жидкости"),
            QStringLiteral("Запчасти"),          QStringLiteral("Шиномонтаж"),   QStringLiteral("Навигация"),
            QStringLiteral("Моторист"),          QStringLiteral("Автоэлектрик"), QStringLiteral("Прочие расходы"),
            QStringLiteral("Техобслуживание")};
}

QStringList builtin_tax_categories()
{
    return {QStringLiteral("Транспортный налог"), QStringLiteral("Налог на прибыль"), QStringLiteral("НДС"),
            QStringLiteral("Налог на имущество"), QStringLiteral("Земельный налог"),  QStringLiteral("Прочие налоги")};
}

} // namespace categories
