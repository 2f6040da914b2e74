// Message boxes, modal dialogs and file choosers, with the hooks tests use.
#include "app/ui_seams.h"

#include <QDialog>
#include <QFileDialog>

namespace ui {

namespace {

testing::MessageHook g_message_hook;
testing::DialogHook g_dialog_hook;
testing::FileHook g_file_hook;

QMessageBox::StandardButton show(MessageKind kind, QWidget* parent, const QString& title, const QString& text,
                                 QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    if (g_message_hook)
        return g_message_hook(ShownMessage{kind, title, text, buttons});
    switch (kind) {
    case MessageKind::Warning:
        return QMessageBox::warning(parent, title, text, buttons, default_button);
    case MessageKind::Information:
        return QMessageBox::information(parent, title, text, buttons, default_button);
    case MessageKind::Question:
        return QMessageBox::question(parent, title, text, buttons, default_button);
    case MessageKind::Critical:
        return QMessageBox::critical(parent, title, text, buttons, default_button);
    case MessageKind::About:
        QMessageBox::about(parent, title, text);
        return QMessageBox::Ok;
    }
    return QMessageBox::NoButton;
}

} // namespace

QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    return show(MessageKind::Warning, parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button)
{
    return show(MessageKind::Information, parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    return show(MessageKind::Question, parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    return show(MessageKind::Critical, parent, title, text, buttons, default_button);
}

void about(QWidget* parent, const QString& title, const QString& text)
{
    show(MessageKind::About, parent, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

int exec_dialog(QDialog& dialog)
{
    if (g_dialog_hook)
        return g_dialog_hook(dialog);
    return dialog.exec();
}

QString get_save_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    if (g_file_hook)
        return g_file_hook(caption, dir);
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString get_open_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    if (g_file_hook)
        return g_file_hook(caption, dir);
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

namespace testing {
void set_message_hook(MessageHook hook)
{
    g_message_hook = std::move(hook);
}
void set_dialog_hook(DialogHook hook)
{
    g_dialog_hook = std::move(hook);
}
void set_file_hook(FileHook hook)
{
    g_file_hook = std::move(hook);
}
MessageHook message_hook()
{
    return g_message_hook;
}
DialogHook dialog_hook()
{
    return g_dialog_hook;
}
} // namespace testing

} // namespace ui
