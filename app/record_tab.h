// The shape every record tab shares, written once: tables with a hidden "ID" column, button rows,
// the filter date range, vehicle lists, selection and the delete confirmation.
#pragma once

#include "store/record.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class QBoxLayout;
class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QPushButton;
class QTableWidget;
class QWidget;

namespace record_tab {

// A table with these headers: whole-row selection, alternating colours, last column stretched.
QTableWidget* make_table(const QStringList& headers, const QString& object_name, QWidget* parent = nullptr);
// After a fill: columns fitted to their contents, the "ID" column (0) hidden.
void finish_fill(QTableWidget* table);
// A read-only-looking cell with this text (the toolkit's in-place editing stays, it stores nothing).
void set_cell(QTableWidget* table, int row, int column, const QString& text);
// The id in column 0 of the current row, or nothing when no row is current.
std::optional<qint64> current_id(const QTableWidget* table);
// The text of a column of the current row (empty when there is none).
QString current_text(const QTableWidget* table, int column);

// A button appended to a row of buttons; the tooltip is set when given.
QPushButton* add_button(QBoxLayout* row, const QString& text, const QString& tooltip = QString());

// The start of a filter period: today minus one calendar month.
QDate default_period_start();
// A date field with the calendar pop-up.
QDateEdit* make_date_edit(const QDate& date, const QString& object_name = QString(), QWidget* parent = nullptr);

// A vehicle filter: first item all_text with no data, then each vehicle's plate with its id as data.
void fill_vehicle_filter(QComboBox* combo, const QList<Record>& vehicles, const QString& all_text);
// A vehicle picker of a dialog: first item none_text with no data, then "{plate} - {brand} {model}".
void fill_vehicle_picker(QComboBox* combo, const QList<Record>& vehicles, const QString& none_text);
// The label of a vehicle in pickers: "{plate} - {brand} {model}".
QString vehicle_label(const Record& vehicle);
// Selects the item whose data equals the value; false (and nothing changed) when none has it.
bool select_by_data(QComboBox* combo, const QVariant& data);
// Selects the item whose text equals the text exactly; false (and nothing changed) when none has it.
bool select_by_text(QComboBox* combo, const QString& text);
// The current item's data; no value for an item without data.
QVariant current_data(const QComboBox* combo);

// Asks "Подтверждение удаления" with Yes and No; true only for Yes.
bool confirm_delete(QWidget* parent, const QString& question);

} // namespace record_tab
