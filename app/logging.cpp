// The process-wide log.
#include "app/logging.h"

#include "store/user_folders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

// Sends Qt's log messages to a file and to stderr. setup_logging opens the file, then installs
// handle_message, which drops debug messages, has format_log_line build the text and writes it to
// both outputs. This pointer is null before set-up and after close_log_file; messages then skip
// the file.
std::unique_ptr<QFile> g_log_file;

const char* level_name(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "DEBUG";
    case QtInfoMsg:
        return "INFO";
    case QtWarningMsg:
        return "WARNING";
    case QtCriticalMsg:
        return "ERROR";
    case QtFatalMsg:
        return "CRITICAL";
    }
    return "INFO";
}

void handle_message(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtDebugMsg)
        return; // below INFO
    QString logger = QString::fromUtf8(context.category ? context.category : "default");
    // Qt files messages without a category under "default"; the log shows them as "root".
    if (logger == QLatin1String("default"))
        logger = QStringLiteral("root");
    const QByteArray line = format_log_line(QDateTime::currentDateTime(), logger, type, message).toUtf8() + '\n';
    if (g_log_file) {
        g_log_file->write(line);
        // Flushed per line because Qt aborts the program once the handler returns from a fatal
        // message.
        g_log_file->flush();
    }
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace

QString format_log_line(const QDateTime& when, const QString& logger, QtMsgType level, const QString& message)
{
    // A single arg() call leaves a "%1" inside the message untouched.
    return QStringLiteral("%1 - %2 - %3 - %4")
        .arg(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz")), logger, QString::fromLatin1(level_name(level)),
             message);
}

void setup_logging()
{
    const QString logs = user_subfolder(QStringLiteral("logs"));
    make_folder(logs);
    auto file = std::make_unique<QFile>(QDir(logs).filePath(QStringLiteral("korvella.log")));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
        throw std::runtime_error(QStringLiteral("Не удалось открыть журнал %1: %2")
                                     .arg(file->fileName(), file->errorString())
                                     .toStdString());
    // Reached only with an open file, so a failed set-up leaves the previous log and handler in
    // place.
    g_log_file = std::move(file);
    qInstallMessageHandler(handle_message);
}

void close_log_file()
{
    g_log_file.reset();
}
