// Pieces the fleet record dialogs share: the form inside a scroll area sized to show it whole, and
// line edits wide enough for their placeholders.
#pragma once

class QDialog;
class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QString;
class QVBoxLayout;
class QWidget;

namespace registry_form {

// A form inside a scroll area (its widget resizes with it) with free space below the form.
QFormLayout* add_scrolled_form(QVBoxLayout* layout);
// Opens the dialog tall enough to show the whole form of its scroll area, as far as the screen allows;
// the user can still make it smaller, and the form then scrolls.
void fit_scrolled_form(QDialog* dialog, QFormLayout* form);
// A line edit with this object name and placeholder, wide enough to show the whole placeholder.
QLineEdit* line_edit(const QString& name, const QString& placeholder);

} // namespace registry_form
