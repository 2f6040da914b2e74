// Pieces the fleet record dialogs share: the form inside a scroll area, the OK/Cancel row and
// the grey hint about required fields.
#pragma once

class QDialog;
class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace registry_form {

// A form inside a scroll area (its widget resizes with it) with free space below the form.
QFormLayout* add_scrolled_form(QVBoxLayout* layout);
// Lets the scroll area of that form show the whole form, up to a height that fits a small screen.
void fit_scrolled_form(QFormLayout* form);
// The standard OK and Cancel buttons; Cancel rejects the dialog, OK is left to the caller.
QDialogButtonBox* add_buttons(QVBoxLayout* layout, QDialog* dialog);
// "* - обязательные поля" in small grey type.
QLabel* add_required_hint(QVBoxLayout* layout);

} // namespace registry_form
