// Driving the user interface from tests without blocking.
#include "support/ui_driver.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

MessageRecorder::MessageRecorder()
{
    ui::testing::set_message_hook([this](const ui::ShownMessage& m) {
        messages_.append(m);
        if (!answers_.empty()) {
            const auto answer = answers_.front();
            answers_.pop_front();
            return answer;
        }
        if (m.buttons.testFlag(QMessageBox::Yes))
            return QMessageBox::Yes;
        return QMessageBox::Ok;
    });
}

MessageRecorder::~MessageRecorder()
{
    ui::testing::set_message_hook(nullptr);
}

QStringList MessageRecorder::lines() const
{
    QStringList out;
    for (const auto& m : messages_)
        out << m.title + QStringLiteral(": ") + m.text;
    return out;
}

DialogDriver::DialogDriver()
{
    ui::testing::set_dialog_hook([this](QDialog& dialog) {
        titles_ << dialog.windowTitle();
        if (handlers_.empty()) {
            ++unexpected_;
            return static_cast<int>(QDialog::Rejected);
        }
        Handler handler = std::move(handlers_.front());
        handlers_.pop_front();
        return handler(dialog);
    });
}

DialogDriver::~DialogDriver()
{
    ui::testing::set_dialog_hook(nullptr);
}

int press_ok(QDialog& dialog)
{
    auto* box = dialog.findChild<QDialogButtonBox*>();
    if (!box || !box->button(QDialogButtonBox::Ok)) {
        QTest::qFail("the dialog has no OK button", __FILE__, __LINE__);
        return QDialog::Rejected;
    }
    dialog.setResult(QDialog::Rejected);
    box->button(QDialogButtonBox::Ok)->click();
    return dialog.result();
}

void type_text(QWidget* widget, const QString& text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}
