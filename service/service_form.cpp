// Form pieces the three vehicle-service dialogs share.
#include "service/service_form.h"

#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

namespace service_form {

// Makes and fills common form widgets for service dialogs. Each widget is created with the given
// parent or dialog, which owns it, so callers must not delete the returned pointers.
QDoubleSpinBox* make_money_spin(double maximum, const QString& object_name, QWidget* parent)
{
    auto* spin = new QDoubleSpinBox(parent);
    spin->setObjectName(object_name);
    spin->setRange(0.0, maximum);
    spin->setDecimals(2);
    spin->setPrefix(QStringLiteral("₽ "));
    spin->setValue(0.0);
    return spin;
}

QTextEdit* make_notes_edit(const QString& object_name, QWidget* parent)
{
    auto* edit = new QTextEdit(parent);
    edit->setObjectName(object_name);
    edit->setMaximumHeight(80);
    return edit;
}

void set_date_from_text(QDateEdit* edit, const QString& text)
{
    if (text.isEmpty())
        return;
    // The whole text has to match: "2024-05-10" is taken, while "2024-05-10 08:30" does not parse
    // and leaves the field's date alone.
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (date.isValid())
        edit->setDate(date);
}

void add_buttons_and_hint(QDialog* dialog, QVBoxLayout* layout)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    // QDialog::accept is virtual, so OK runs the override of the dialog's own class, with its
    // checks and saving.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);

    auto* hint = new QLabel(QStringLiteral("* - обязательные поля"), dialog);
    hint->setStyleSheet(QStringLiteral("color: #666; font-size: 10px;"));
    layout->addWidget(hint);
}

} // namespace service_form
