// BaseDialog: the base of every record dialog.
#include "app/base_dialog.h"

#include "app/dialog_form.h"
#include "app/ui_seams.h"

#include <QEvent>
#include <QMetaObject>

BaseDialog::BaseDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

bool BaseDialog::event(QEvent* event)
{
    // Polish is only observed here and still goes on to QDialog below.
    if (event->type() == QEvent::Polish)
        dialog_form::watch_cut_pastes(this); // the form is complete by its first show
    if (event->type() == QEvent::EnterWhatsThisMode) {
        show_about_from_help();
        return true;
    }
    return QDialog::event(event);
}

void BaseDialog::show_about_from_help()
{
    QWidget* owner = parentWidget();
    // The lookup needs the signature with its parentheses, the call below the bare name. Index 0
    // is a valid method; a missing one gives -1.
    if (owner && owner->metaObject()->indexOfMethod("show_about()") >= 0) {
        // Direct, so the slot has run by the time this returns.
        QMetaObject::invokeMethod(owner, "show_about", Qt::DirectConnection);
        return;
    }
    ui::about(this, QStringLiteral("О программе"), QStringLiteral("🚚 Корвелла v10.0.0"));
}
