// Driving the user interface from tests without blocking.
#include "support/ui_driver.h"

#include "app/main_window.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

// Ok is the answer even when the box does not offer it, for instance one with only No and Cancel.
QMessageBox::StandardButton default_answer(QMessageBox::StandardButtons buttons)
{
    return buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
}

// Installed when the test support is loaded, before any test runs.
const bool g_defaults_installed = [] {
    // These three hooks stay in force until a recorder or driver replaces one, and come back when
    // it is destroyed.
    ui::testing::set_message_hook([](const ui::ShownMessage& m) {
        qWarning("unexpected message box in a test: %s: %s", qPrintable(m.title), qPrintable(m.text));
        return default_answer(m.buttons);
    });
    ui::testing::set_dialog_hook([](QDialog& d) {
        qWarning("unexpected dialog in a test: %s", qPrintable(d.windowTitle()));
        return static_cast<int>(QDialog::Rejected);
    });
    ui::testing::set_text_hook([](const QString& title, const QString&, const QString&) {
        qWarning("unexpected input box in a test: %s", qPrintable(title));
        return std::optional<QString>();
    });
    return true;
}();

} // namespace

// Keeps the hook found on entry, and the destructor puts it back. Recorders can therefore be
// nested, provided they end in the reverse order of their making. The hook holds this object's
// address, so the object must stay where it is.
MessageRecorder::MessageRecorder()
    : previous_(ui::testing::message_hook())
{
    ui::testing::set_message_hook([this](const ui::ShownMessage& m) {
        messages_.append(m);
        // Prepared answers are used up in the order given and are not checked against the buttons
        // the box offers.
        if (!answers_.empty()) {
            const auto answer = answers_.front();
            answers_.pop_front();
            return answer;
        }
        return default_answer(m.buttons);
    });
}

MessageRecorder::~MessageRecorder()
{
    ui::testing::set_message_hook(previous_);
}

QStringList MessageRecorder::lines() const
{
    QStringList out;
    for (const auto& m : messages_)
        out << m.title + QStringLiteral(": ") + m.text;
    return out;
}

DialogDriver::DialogDriver()
    : previous_(ui::testing::dialog_hook())
{
    ui::testing::set_dialog_hook([this](QDialog& dialog) {
        titles_ << dialog.windowTitle();
        if (handlers_.empty()) {
            ++unexpected_;
            return static_cast<int>(QDialog::Rejected);
        }
        // Taken out of the queue before it runs: a handler may itself open a dialog, which comes
        // back into this hook and must get the next handler, not the same one again.
        Handler handler = std::move(handlers_.front());
        handlers_.pop_front();
        return handler(dialog);
    });
}

DialogDriver::~DialogDriver()
{
    ui::testing::set_dialog_hook(previous_);
}

// Meant for a DialogDriver handler, which can return its result directly.
int press_ok(QDialog& dialog)
{
    auto* box = dialog.findChild<QDialogButtonBox*>();
    if (!box || !box->button(QDialogButtonBox::Ok)) {
        // qFail() marks the test as failed but does not leave the function, so the return is
        // needed.
        QTest::qFail("the dialog has no OK button", __FILE__, __LINE__);
        return QDialog::Rejected;
    }
    // Cleared first, so that Accepted afterwards can only come from this click. If the dialog
    // refuses the input and stays open, the result remains Rejected.
    dialog.setResult(QDialog::Rejected);
    box->button(QDialogButtonBox::Ok)->click();
    return dialog.result();
}

// The character travels as the event's text with an unknown key, so no key code for it is needed.
// Each UTF-16 unit is one key click, and Cyrillic letters take one unit each.
void type_text(QWidget* widget, const QString& text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

TextInputDriver::TextInputDriver()
    : previous_(ui::testing::text_hook())
{
    ui::testing::set_text_hook([this](const QString& title, const QString& label, const QString& text) {
        // Recorded before the queue is looked at, so a box that gets no answer appears in asked()
        // too.
        asked_.append(Asked {title, label, text});
        if (answers_.empty()) {
            ++unexpected_;
            return std::optional<QString>();
        }
        std::optional<QString> answer = std::move(answers_.front());
        answers_.pop_front();
        return answer;
    });
}

TextInputDriver::~TextInputDriver()
{
    ui::testing::set_text_hook(previous_);
}

namespace {
template<typename Found> Found* warn_if_none(Found* found, const char* what, const QString& text)
{
    if (!found)
        qWarning("no %s %s", what, qPrintable(text));
    return found;
}
} // namespace

// Looks at the direct entries of each menu, not into submenus. The text must match exactly,
// including an & that marks a shortcut letter.
QAction* menu_action(MainWindow& window, const QString& text)
{
    for (QAction* menu : window.menuBar()->actions()) {
        if (!menu->menu())
            continue;
        for (QAction* entry : menu->menu()->actions()) {
            if (entry->text() == text)
                return entry;
        }
    }
    return warn_if_none<QAction>(nullptr, "menu entry", text);
}

// The index must be that of an existing tab, as its page is used unchecked. Buttons nested deeper
// in the page are found too, and the first match wins.
QPushButton* tab_button(MainWindow& window, int tab, const QString& text)
{
    for (QPushButton* b : window.tab_widget->widget(tab)->findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return warn_if_none<QPushButton>(nullptr, "button", text);
}

// Searches below the widget named overview_quick_access, which must exist in the window, so
// buttons with the same text elsewhere do not count.
QPushButton* quick_button(MainWindow& window, const QString& text)
{
    for (QPushButton* b :
         window.findChild<QWidget*>(QStringLiteral("overview_quick_access"))->findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return warn_if_none<QPushButton>(nullptr, "quick access button", text);
}
