// Driving the user interface from tests without blocking: every message box is recorded and answered,
// every modal dialog is handed to a prepared handler, and Cyrillic text can be typed.
#pragma once

#include "app/ui_seams.h"

#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

class MainWindow;
class QAction;
class QPushButton;

class QWidget;

// Outside a MessageRecorder or DialogDriver, a test never blocks on a window: a message box is answered
// Ok (or Yes) and a modal dialog is rejected, each with a warning line naming it.

// Records every message box shown while it lives. Answers come from the queue; without one, the
// answer is Yes when offered, else Ok.
class MessageRecorder
{
public:
    MessageRecorder();
    ~MessageRecorder();

    void answer_next(QMessageBox::StandardButton button) { answers_.push_back(button); }

    const QList<ui::ShownMessage>& messages() const { return messages_; }
    int count() const { return messages_.size(); }
    const ui::ShownMessage& last() const { return messages_.last(); }
    // "title: text" of every message, in order: handy in QCOMPARE.
    QStringList lines() const;
    void clear() { messages_.clear(); }

private:
    QList<ui::ShownMessage> messages_;
    std::deque<QMessageBox::StandardButton> answers_;
    ui::testing::MessageHook previous_;
};

// Hands each modal dialog to the next prepared handler, which returns the dialog's result.
// A dialog that arrives with no handler left is rejected and counted as unexpected.
class DialogDriver
{
public:
    using Handler = std::function<int(QDialog&)>;

    DialogDriver();
    ~DialogDriver();

    void then(Handler handler) { handlers_.push_back(std::move(handler)); }
    int unexpected() const { return unexpected_; }
    int pending() const { return static_cast<int>(handlers_.size()); }
    QStringList titles() const { return titles_; }

private:
    std::deque<Handler> handlers_;
    int unexpected_ = 0;
    QStringList titles_;
    ui::testing::DialogHook previous_;
};

// The window's controls by the texts a user sees; each warns and gives null when none has the text.
// An entry of any menu of the menu bar:
QAction* menu_action(MainWindow& window, const QString& text);
// A button on the page of the tab with that index:
QPushButton* tab_button(MainWindow& window, int tab, const QString& text);
// A button of the overview's quick access:
QPushButton* quick_button(MainWindow& window, const QString& text);

// Presses the dialog's OK (of its QDialogButtonBox) and returns the dialog's result afterwards.
int press_ok(QDialog& dialog);
// Types text into a widget character by character (QTest::keyClicks cannot type Cyrillic).
void type_text(QWidget* widget, const QString& text);

// Answers each text input box with the next prepared answer (no value: Cancel) and records what was
// asked. A box that arrives with no answer left is cancelled and counted as unexpected.
class TextInputDriver
{
public:
    struct Asked
    {
        QString title;
        QString label;
        QString text;
    };

    TextInputDriver();
    ~TextInputDriver();

    void then(std::optional<QString> answer) { answers_.push_back(std::move(answer)); }
    const QList<Asked>& asked() const { return asked_; }
    int unexpected() const { return unexpected_; }
    int pending() const { return static_cast<int>(answers_.size()); }

private:
    std::deque<std::optional<QString>> answers_;
    QList<Asked> asked_;
    int unexpected_ = 0;
    ui::testing::TextHook previous_;
};

// QCOMPARE and QVERIFY for dialog handlers, which must return the dialog's result: a failed check
// rejects the dialog.
#define DCOMPARE(actual, expected)                                                                                     \
    do {                                                                                                               \
        if (!QTest::qCompare(actual, expected, #actual, #expected, __FILE__, __LINE__))                                \
            return int(QDialog::Rejected);                                                                             \
    } while (false)
#define DVERIFY(statement)                                                                                             \
    do {                                                                                                               \
        if (!QTest::qVerify(static_cast<bool>(statement), #statement, "", __FILE__, __LINE__))                         \
            return int(QDialog::Rejected);                                                                             \
    } while (false)
