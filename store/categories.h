// Category lists of the ledgers (income types, expense categories, kinds of tax): each is one setting
// holding comma-separated names, with a built-in list for a database that has no such setting row.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class DatabaseManager;

namespace categories {

// The word that heads every filter list and means "no condition".
QString all_text();

// Splits the setting text at every comma and trims each piece. Empty pieces stay as empty names,
// so "a,,b" gives three names and an empty text gives one empty name.
QStringList parse(const QString& text);

// The list from a setting row: its parsed text when the row exists, else the built-in names.
QStringList from_setting(const std::optional<QString>& stored, const QStringList& builtin);

// The same list with "Все" put first.
QStringList with_all(const QStringList& names);

// Reads the setting row of that key (a row holding NULL counts as existing, with empty text).
QStringList read(const DatabaseManager& db, const QString& key, const QStringList& builtin);

QStringList builtin_income_categories();
QStringList builtin_expense_categories();
QStringList builtin_tax_categories();

} // namespace categories
