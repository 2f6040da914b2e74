// The calculator launcher: starts the system's own calculator as an independent process.
#include "app/main_window.h"
#include "app/ui_seams.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace {

// Starts one program detached (neither waited for nor watched); on failure gives the system's reason.
bool start_detached(const QString& program, QString* reason)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments({});
    if (process.startDetached())
        return true;
    if (process.error() != QProcess::UnknownError) {
        *reason = QStringLiteral("%1 (%2)").arg(process.errorString(), program);
        return false;
    }
    // A detached start tells only that it failed. Started once more as a watched child, the program
    // fails again and this time the system's reason (the failed exec's error) comes back with it.
    QProcess probe;
    probe.start(program, QStringList());
    if (!probe.waitForStarted(3000)) {
        *reason = QStringLiteral("%1 (%2)").arg(probe.errorString(), program);
    } else {
        probe.kill();
        probe.waitForFinished(3000);
        *reason = QStringLiteral("программа %1 не запустилась").arg(program);
    }
    return false;
}

// Starts the calculator; on failure gives the reason.
bool start_calculator(QString* reason)
{
#ifdef Q_OS_WIN
    return start_detached(QStringLiteral("calc.exe"), reason);
#else
    // The calculators of the common desktops, the most widespread first. One that is installed but does
    // not start (a broken package, a missing library loader) gives way to the next one found.
    const QStringList candidates
        = {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),         QStringLiteral("mate-calc"),
           QStringLiteral("galculator"),       QStringLiteral("qalculate-gtk"), QStringLiteral("xcalc")};
    QStringList failures;
    for (const QString& name : candidates) {
        const QString program = QStandardPaths::findExecutable(name);
        if (program.isEmpty())
            continue;
        QString failure;
        if (start_detached(program, &failure))
            return true;
        failures << failure;
    }
    if (failures.isEmpty()) {
        *reason
            = QStringLiteral("в системе не найдена ни одна из программ %1").arg(candidates.join(QStringLiteral(", ")));
    } else {
        *reason = failures.join(QStringLiteral("; "));
    }
    return false;
#endif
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
