// The process-wide log: "korvella.log" in the logs folder (UTF-8, appended) and the error stream,
// level INFO and above, one line per entry: "2025-03-01 14:05:09,123 - name - LEVEL - message".
#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// Creates the logs folder (and the user folder above it) and opens the log file.
// Throws std::runtime_error when the folder or the file cannot be created.
void setup_logging();

// One log line as written, for the given local time, logger name, level and message.
QString format_log_line(const QDateTime& when, const QString& logger, QtMsgType level, const QString& message);

// Stops writing to the file (tests only; the handler stays on the error stream).
void close_log_file();
