// Pieces the fleet record dialogs share.
#include "registry/form_parts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace registry_form {

QFormLayout* add_scrolled_form(QVBoxLayout* layout)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* form = new QFormLayout;
    column->addLayout(form);
    column->addStretch();
    scroll->setWidget(content);
    layout->addWidget(scroll);
    return form;
}

void fit_scrolled_form(QFormLayout* form)
{
    QWidget* content = form->parentWidget();
    auto* scroll = content
        ? qobject_cast<QScrollArea*>(content->parentWidget() ? content->parentWidget()->parentWidget() : nullptr)
        : nullptr;
    if (!scroll)
        return;
    content->layout()->invalidate(); // the rows were added after the form was placed in its column
    scroll->setMinimumHeight(qMin(content->layout()->sizeHint().height() + 2 * scroll->frameWidth(), 640));
}

QDialogButtonBox* add_buttons(QVBoxLayout* layout, QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons;
}

QLabel* add_required_hint(QVBoxLayout* layout)
{
    auto* hint = new QLabel(QStringLiteral("* - обязательные поля"));
    hint->setObjectName(QStringLiteral("required_hint"));
    hint->setStyleSheet(QStringLiteral("color: #666; font-size: 10px;"));
    layout->addWidget(hint);
    return hint;
}

} // namespace registry_form
