// The program's start-up as the process runs it, closed through "❌ Выход" once the window is ready.
// The start-up test runs this with a HOME of its own and reads the folders, the log and the status.
#include "app/main_window.h"
#include "app/startup.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

int main(int argc, char** argv)
{
    StartupHooks hooks;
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
