// Real starts of a program, timed from outside.
#include "bench/real_start.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <functional>

// Prepares the environment for a child program, starts it, and watches it from this process,
// either through its error stream or through a condition the caller supplies. Both ways of running
// share the same ending: the child is killed and waited for before the function returns. Here a
// platform given by the caller wins; without one, offscreen is used when neither display variable
// is set, and otherwise an inherited QT_QPA_PLATFORM is dropped so that the child chooses by its
// display.
QProcessEnvironment start_environment(const QString& home, const QByteArray& platform)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("KORVELLA_STARTUP_TIMING"), QStringLiteral("1"));
    if (!platform.isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLocal8Bit(platform));
    else if (env.value(QStringLiteral("DISPLAY")).isEmpty() && env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    else
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

QString platform_name(const QProcessEnvironment& environment)
{
    // Plugin options after the colon are cut off: "vnc:size=800x600" gives "vnc".
    const QString platform = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    if (!platform.isEmpty())
        return platform.section(QLatin1Char(':'), 0, 0);
    return environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() ? QStringLiteral("xcb")
                                                                          : QStringLiteral("wayland");
}

namespace {

// kill() only sends the signal; the wait, ten seconds at most, lets the child be gone before its
// QProcess is destroyed.
void end(QProcess& process)
{
    process.kill();
    process.waitForFinished(10000);
}

} // namespace

double time_start_to_notice(const QString& program, const QProcessEnvironment& environment, int timeout_ms)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setReadChannel(QProcess::StandardError);
    QElapsedTimer clock;
    // Started before the process, so the cost of launching it is part of the result.
    clock.start();
    process.start(program, QStringList());
    QByteArray seen;
    while (clock.elapsed() < timeout_ms) {
        // The clock may pass the limit after the loop's check, and a negative wait would mean
        // waiting without end, hence at least 1 ms. False means silence until the limit or an
        // ended child, and leads to -1.
        if (!process.waitForReadyRead(int(std::max<qint64>(1, timeout_ms - clock.elapsed()))))
            break;
        // Output is gathered because a line may arrive split over several reads.
        seen += process.readAllStandardError();
        for (const char* moment : {"korvella: notice after", "korvella: window after"}) {
            if (seen.contains(moment)) {
                const double ms = clock.nsecsElapsed() / 1e6;
                end(process);
                return ms;
            }
        }
    }
    end(process);
    return -1;
}

bool run_until(const QString& program, const QProcessEnvironment& environment, const std::function<bool()>& done,
               int timeout_ms)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // Nobody reads the child's output here, so both streams are discarded.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, QStringList());
    bool finished = false;
    while (clock.elapsed() < timeout_ms && process.state() != QProcess::NotRunning) {
        if (done()) {
            finished = true;
            break;
        }
        QThread::msleep(20);
    }
    end(process);
    // Asks once more after the kill, for a condition met between the last check and the end.
    return finished || done();
}
