// Pieces every record dialog builds its form from: the OK/Cancel row, the required-fields hint,
// money fields, text boxes and the Date text of date fields.
#pragma once

#include <QString>

class QBoxLayout;
class QDateEdit;
class QDialog;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;
class QTextEdit;
class QWidget;

namespace dialog_form {

// The standard OK and Cancel buttons: OK runs the dialog's accept step (its validation and save),
// Cancel closes it with nothing stored.
QDialogButtonBox* add_ok_cancel(QBoxLayout* layout, QDialog* dialog);
// "* - обязательные поля" in small grey type.
QLabel* add_required_hint(QBoxLayout* layout);

// Roubles with two decimals and the prefix "₽ ", opening at its minimum.
QDoubleSpinBox* make_money_spin(double minimum, double maximum, const QString& object_name, QWidget* parent = nullptr);
// Watches every line edit below `root`: a paste that the field's length limit cut (a 1 MB text becomes
// 32 767 characters, a long plate its first characters) says so in a box. Each field is watched once.
void watch_cut_pastes(QWidget* root);

// A plain-text box of limited height; Tab leaves it for the next field.
QTextEdit* make_text_box(int max_height, const QString& object_name, QWidget* parent = nullptr);

// The width a dialog needs for its whole title in the window's title bar: the title in a bold face (as
// title bars draw it), with room for the window's icon and buttons; never less than the given width.
int width_for_title(const QWidget* dialog, int at_least);

// Sets the field from stored "yyyy-MM-dd" text (a time after it is ignored); empty or unreadable text keeps
// the field's default.
void set_date_from_text(QDateEdit* edit, const QString& text);
// The field's date as Date text "yyyy-MM-dd".
QString date_text(const QDateEdit* edit);

} // namespace dialog_form
