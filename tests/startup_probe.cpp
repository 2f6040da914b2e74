// The program's start-up as the process runs it, closed through "❌ Выход" once the window is ready.
// The start-up test runs this with a HOME of its own and reads the folders, the log and the status.
// With --record-messages every message box is answered at once and printed on standard output as
// "startup probe: message {title} | {text}", on the offscreen platform too (a start-up failure's box);
// with --answer-yes too, a question is answered Yes. With --password-answer TEXT a password box is answered
// TEXT (--password-cancel: cancelled) and printed as "startup probe: password {title} | {label}".
#include "app/main_window.h"
#include "app/startup.h"
#include "app/ui_seams.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <optional>

int main(int argc, char** argv)
{
    StartupHooks hooks;
    static bool answer_yes = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--answer-yes") == 0)
            answer_yes = true;
    }
    static std::optional<QString> password;
    static bool answers_password = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--password-answer") == 0 && i + 1 < argc) {
            password = QString::fromLocal8Bit(argv[i + 1]);
            answers_password = true;
        } else if (std::strcmp(argv[i], "--password-cancel") == 0) {
            answers_password = true;
        }
    }
    if (answers_password) {
        ui::testing::set_text_hook([](const QString& title, const QString& label, const QString&) {
            std::printf("startup probe: password %s | %s\n", title.toUtf8().constData(), label.toUtf8().constData());
            std::fflush(stdout);
            return password;
        });
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--record-messages") != 0)
            continue;
        hooks.failure_box_on_any_platform = true;
        ui::testing::set_message_hook([](const ui::ShownMessage& m) {
            std::printf("startup probe: message %s | %s\n", m.title.toUtf8().constData(), m.text.toUtf8().constData());
            std::fflush(stdout);
            return answer_yes ? QMessageBox::Yes : QMessageBox::Ok;
        });
    }
    hooks.window_ready = [](MainWindow& window) {
        qInfo("startup probe: window ready");
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        qInfo("startup probe: buttons %s / %s", qPrintable(buttons.button(QDialogButtonBox::Ok)->text()),
              qPrintable(buttons.button(QDialogButtonBox::Cancel)->text()));
        QTimer::singleShot(0, &window, [&window] {
            for (QAction* action : window.findChild<QMenu*>(QStringLiteral("file_menu"))->actions()) {
                if (action->text() == QStringLiteral("❌ Выход"))
                    action->trigger();
            }
        });
    };
    return start_program(argc, argv, hooks);
}
