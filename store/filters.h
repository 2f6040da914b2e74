// The rules every filtered listing of the store shares: when a filter argument sets a condition,
// and the code-point order of texts.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// A filter argument asks for no condition when it is no value, empty text or the list's "all" item
// ("Все" unless the list names its own, such as "Все ТС").
bool means_no_condition(const QVariant& value);
bool means_no_condition(const QVariant& value, const QString& all_text);

// The condition that finds the search text inside any of the text columns, " AND (c1 LIKE ? ESCAPE '!' OR
// ...)" with its values appended to params; empty text (and no values) for a blank search. The text is
// trimmed and matched as typed, in lower case, in upper case and with a capital first letter, since the
// database folds the case of Latin letters at most; "%", "_" and "!" typed match themselves. The column
// names come from the store's own code, never from the user.
QString search_condition(const QStringList& columns, const QString& search, QVariantList& params);

// Sorts texts by their Unicode code points (the order SQLite gives UTF-8 text by default);
// QString's own comparison orders UTF-16 units, which differs above the basic plane.
void sort_by_code_points(QStringList& texts);
