// The calculator launcher: starts the system's own calculator as an independent process.
#include "app/main_window.h"
#include "app/ui_seams.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace {

// Starts the calculator detached (neither waited for nor watched); on failure gives the reason.
bool start_calculator(QString* reason)
{
#ifdef Q_OS_WIN
    const QString program = QStringLiteral("calc.exe");
#else
    // The calculators of the common desktops, the most widespread first.
    const QStringList candidates
        = {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),         QStringLiteral("mate-calc"),
           QStringLiteral("galculator"),       QStringLiteral("qalculate-gtk"), QStringLiteral("xcalc")};
    QString program;
    for (const QString& name : candidates) {
        program = QStandardPaths::findExecutable(name);
        if (!program.isEmpty())
            break;
    }
    if (program.isEmpty()) {
        *reason
            = QStringLiteral("в системе не найдена ни одна из программ %1").arg(candidates.join(QStringLiteral(", ")));
        return false;
    }
#endif
    QProcess process;
    process.setProgram(program);
    process.setArguments({});
    if (process.startDetached())
        return true;
    *reason = process.error() == QProcess::UnknownError ? QStringLiteral("программа %1 не запустилась").arg(program)
                                                        : QStringLiteral("%1 (%2)").arg(process.errorString(), program);
    return false;
}

} // namespace

void MainWindow::open_calculator()
{
    QString reason;
    if (start_calculator(&reason)) {
        show_status(QStringLiteral("✅ Запущен системный калькулятор"));
        return;
    }
    ui::warning(this, QStringLiteral("Ошибка"),
                QStringLiteral("Не удалось запустить калькулятор: %1\n\n"
                               "Вы можете открыть его вручную:\n"
                               "1. Нажмите кнопку Пуск\n"
                               "2. Наберите 'калькулятор'\n"
                               "3. Нажмите Enter")
                    .arg(reason));
}
