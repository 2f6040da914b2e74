// Real starts for the benchmark: a program started as a process of its own on a home folder, timed from
// the moment it is started to the line "korvella: notice after …" (or "korvella: window after …" when
// there is no notice) on its error stream, then ended.
#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <functional>

// The environment for a started program: this process's own, HOME set to `home`, KORVELLA_STARTUP_TIMING
// set, and the platform this process was started under (`platform`, which may be empty: then the
// display's, or offscreen when there is no display).
QProcessEnvironment start_environment(const QString& home, const QByteArray& platform);

// The platform a started program runs under with that environment, as its name.
QString platform_name(const QProcessEnvironment& environment);

// Milliseconds from starting `program` to its timing line; the process is then killed. Negative when
// the program ended or stayed silent for `timeout_ms`.
double time_start_to_notice(const QString& program, const QProcessEnvironment& environment, int timeout_ms = 60000);

// Starts `program` and lets it run until `done()` says so (checked every few milliseconds) or the
// timeout passes, then kills it. Returns whether done() said so.
bool run_until(const QString& program, const QProcessEnvironment& environment, const std::function<bool()>& done,
               int timeout_ms = 120000);
