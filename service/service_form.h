// Form pieces the three vehicle-service dialogs share: money fields, the notes box, the date
// read from stored text, and the OK/Cancel row with the required-fields hint.
#pragma once

#include <QString>

class QDateEdit;
class QDialog;
class QDoubleSpinBox;
class QTextEdit;
class QVBoxLayout;
class QWidget;

namespace service_form {

// Roubles from 0.00 to maximum, two decimals, prefix "₽ ", initially 0.00.
QDoubleSpinBox* make_money_spin(double maximum, const QString& object_name, QWidget* parent);
// Free notes, at most 80 pixels high.
QTextEdit* make_notes_edit(const QString& object_name, QWidget* parent);
// Sets the date from stored "yyyy-MM-dd" text; empty or unreadable text leaves the field as it is.
void set_date_from_text(QDateEdit* edit, const QString& text);
// OK (the dialog's accept step) and Cancel, then the grey hint "* - обязательные поля".
void add_buttons_and_hint(QDialog* dialog, QVBoxLayout* layout);

} // namespace service_form
