// The few places where the program waits for the user outside its own windows: message boxes,
// modal dialogs, file choosers and input boxes. Every screen goes through these functions, so tests can
// record what would be shown and answer it without blocking.
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QPrinter;
class QWidget;

namespace ui {

enum class MessageKind { Warning, Information, Question, Critical, About };

struct ShownMessage
{
    MessageKind kind;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    // The button Enter presses; NoButton leaves the choice to the toolkit.
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
};

QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::StandardButton default_button = QMessageBox::NoButton);
QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton default_button = QMessageBox::NoButton);
QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::StandardButton default_button = QMessageBox::NoButton);
QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                     QMessageBox::StandardButton default_button = QMessageBox::NoButton);
void about(QWidget* parent, const QString& title, const QString& text);

// The box the functions above show (all but about), built as the toolkit's static boxes build theirs.
// A text taller than the screen allows scrolls inside the box, so the box and its buttons stay on the screen.
std::unique_ptr<QMessageBox> make_message_box(MessageKind kind, QWidget* parent, const QString& title,
                                              const QString& text,
                                              QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                              QMessageBox::StandardButton default_button = QMessageBox::NoButton);

// Makes a window no larger than the screen it opens on leaves free (its minimum and fixed sizes too), so
// its title bar and its buttons stay on the screen; a window that fits keeps its size.
void fit_window_to_screen(QWidget& window);

// Runs a dialog modally (fitted to the screen) and returns its result (QDialog::Accepted or Rejected).
int exec_dialog(QDialog& dialog);

// File choosers; an empty text means the user cancelled.
QString get_save_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
QString get_open_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);

// A one-line text input box; no value means the user cancelled.
std::optional<QString> get_text(QWidget* parent, const QString& title, const QString& label,
                                const QString& text = QString());

// A password input box (the typed characters hidden); no value means the user cancelled. Tests answer it
// through the text hook.
std::optional<QString> get_password(QWidget* parent, const QString& title, const QString& label);

// Hooks for tests. With a hook set, nothing is shown and the hook's answer is returned.
namespace testing {
using MessageHook = std::function<QMessageBox::StandardButton(const ShownMessage&)>;
using DialogHook = std::function<int(QDialog&)>;
using FileHook = std::function<QString(const QString& caption, const QString& dir)>;
// Answers a text input box (title, prompt, prefilled text); no value means Cancel.
using TextHook = std::function<std::optional<QString>(const QString& title, const QString& label, const QString& text)>;
void set_message_hook(MessageHook hook);
void set_dialog_hook(DialogHook hook);
void set_file_hook(FileHook hook);
void set_text_hook(TextHook hook);
MessageHook message_hook();
DialogHook dialog_hook();
TextHook text_hook();
} // namespace testing

// The print dialog for a printer; true when the user chose to print. Without a print hook the standard
// QPrintDialog runs through exec_dialog, so the dialog hook answers it in tests.
// With max_page > 0 the dialog offers the pages min_page to max_page and the page on screen.
bool exec_print_dialog(QPrinter& printer, QWidget* parent, int min_page = 0, int max_page = 0);

namespace testing {
// Stands for the user in the print dialog: may set up the printer (for example PDF output to a file)
// and returns whether to print.
using PrintHook = std::function<bool(QPrinter& printer)>;
void set_print_hook(PrintHook hook);
PrintHook print_hook();
} // namespace testing

} // namespace ui

#include <exception>

// The text of a failure as shown to the user (the store passes SQLite's own message in UTF-8).
inline QString error_text(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}
