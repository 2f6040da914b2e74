// The rules every filtered listing of the store shares.
#include "store/filters.h"

#include "store/categories.h"
#include "store/record.h"

#include <algorithm>

// Decides when a filter argument sets no condition, turns a search text into a LIKE condition, and
// sorts texts by code point. The one-argument check only supplies the general "all" text to the
// two-argument one.
bool means_no_condition(const QVariant& value)
{
    return means_no_condition(value, categories::all_text());
}

bool means_no_condition(const QVariant& value, const QString& all_text)
{
    if (is_no_value(value))
        return true;
    // Only strings are compared with the "all" text, so a number that gets this far sets a
    // condition, 0 included.
    if (value.userType() == QMetaType::QString) {
        const QString text = value.toString();
        return text.isEmpty() || text == all_text;
    }
    return false;
}

QString search_condition(const QStringList& columns, const QString& search, QVariantList& params)
{
    const QString text = search.trimmed();
    if (text.isEmpty() || columns.isEmpty())
        return QString();
    QString escaped = text;
    // The escape sign itself must be doubled first. "50%" becomes "50!%"; with "%" handled before
    // "!" it would end as "50!!%", a literal "!" followed by a wildcard.
    escaped.replace(QLatin1Char('!'), QStringLiteral("!!"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("!%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("!_"));
    QStringList forms {escaped, escaped.toLower(), escaped.toUpper(),
                       escaped.left(1).toUpper() + escaped.mid(1).toLower()};
    // "123" has four equal forms and keeps one, so two columns give two placeholders and two
    // values.
    forms.removeDuplicates();
    QStringList matches;
    for (const QString& column : columns) {
        for (const QString& form : forms) {
            matches << QStringLiteral("%1 LIKE ? ESCAPE '!'").arg(column);
            params << QStringLiteral("%") + form + QStringLiteral("%");
        }
    }
    return QStringLiteral(" AND (") + matches.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

void sort_by_code_points(QStringList& texts)
{
    std::sort(texts.begin(), texts.end(), [](const QString& a, const QString& b) {
        const QVector<uint> ca = a.toUcs4();
        const QVector<uint> cb = b.toUcs4();
        return std::lexicographical_compare(ca.begin(), ca.end(), cb.begin(), cb.end());
    });
}
