// Small helpers shared by the vehicle-service store operations: when a filter argument sets a
// condition, and the code-point order of texts.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace service_filters {

// A filter argument sets a condition unless it is no value, empty text or the list's "all" item.
bool sets_condition(const QVariant& argument, const QString& all_text);

// Sorts texts by their Unicode code points (the order SQLite gives UTF-8 text by default);
// QString's own comparison orders UTF-16 units, which differs above the basic plane.
void sort_by_code_points(QStringList& texts);

} // namespace service_filters
