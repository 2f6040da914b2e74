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

// Sorts texts by their Unicode code points (the order SQLite gives UTF-8 text by default);
// QString's own comparison orders UTF-16 units, which differs above the basic plane.
void sort_by_code_points(QStringList& texts);
