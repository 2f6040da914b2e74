// Message boxes, modal dialogs and file choosers, with the hooks tests use.
#include "app/ui_seams.h"

#include <QDialog>
#include <QFileDialog>
#include <QPrintDialog>

namespace ui {

namespace {

// Function-local, so that a hook set while other static objects are being built is never lost.
testing::MessageHook& message_hook_slot()
{
    static testing::MessageHook hook;
    return hook;
}
testing::DialogHook& dialog_hook_slot()
{
    static testing::DialogHook hook;
    return hook;
}
testing::FileHook& file_hook_slot()
{
    static testing::FileHook hook;
    return hook;
}

QMessageBox::StandardButton show(MessageKind kind, QWidget* parent, const QString& title, const QString& text,
                                 QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    if (message_hook_slot())
        return message_hook_slot()(ShownMessage {kind, title, text, buttons});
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
    if (dialog_hook_slot())
        return dialog_hook_slot()(dialog);
    return dialog.exec();
}

QString get_save_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    if (file_hook_slot())
        return file_hook_slot()(caption, dir);
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString get_open_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    if (file_hook_slot())
        return file_hook_slot()(caption, dir);
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

namespace testing {
void set_message_hook(MessageHook hook)
{
    message_hook_slot() = std::move(hook);
}
void set_dialog_hook(DialogHook hook)
{
    dialog_hook_slot() = std::move(hook);
}
void set_file_hook(FileHook hook)
{
    file_hook_slot() = std::move(hook);
}
MessageHook message_hook()
{
    return message_hook_slot();
}
DialogHook dialog_hook()
{
    return dialog_hook_slot();
}
} // namespace testing

namespace {
testing::PrintHook& print_hook_slot()
{
    static testing::PrintHook hook;
    return hook;
}
} // namespace

bool exec_print_dialog(QPrinter& printer, QWidget* parent)
{
    if (print_hook_slot())
        return print_hook_slot()(printer);
    QPrintDialog dialog(&printer, parent);
    return exec_dialog(dialog) == QDialog::Accepted;
}

namespace testing {
void set_print_hook(PrintHook hook)
{
    print_hook_slot() = std::move(hook);
}
PrintHook print_hook()
{
    return print_hook_slot();
}
} // namespace testing

} // namespace ui
