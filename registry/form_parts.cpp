// Pieces the fleet record dialogs share.
#include "registry/form_parts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace registry_form {

namespace {
// Room for the window's title bar, which the available screen area does not leave out.
constexpr int kTitleBarAllowance = 40;
// Frame and inner margins of a line edit beside its text.
constexpr int kLineEditChrome = 16;
} // namespace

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

void fit_scrolled_form(QDialog* dialog, QFormLayout* form)
{
    QWidget* content = form->parentWidget();
    auto* scroll = content
        ? qobject_cast<QScrollArea*>(content->parentWidget() ? content->parentWidget()->parentWidget() : nullptr)
        : nullptr;
    if (!scroll)
        return;
    content->layout()->invalidate(); // the rows were added after the form was placed in its column
    // A scroll area asks for a modest height of its own; the dialog asks for what the form needs instead.
    const int form_height = content->layout()->sizeHint().height() + 2 * scroll->frameWidth();
    int height = dialog->sizeHint().height() - scroll->sizeHint().height() + form_height;
    if (const QScreen* screen = dialog->screen())
        height = qMin(height, screen->availableGeometry().height() - kTitleBarAllowance);
    dialog->resize(qMax(dialog->sizeHint().width(), dialog->minimumWidth()), height);
}

QLineEdit* line_edit(const QString& name, const QString& placeholder)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    // The frame and the inner margins of a line edit come on top of the text itself.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(placeholder) + kLineEditChrome);
    return edit;
}

} // namespace registry_form
