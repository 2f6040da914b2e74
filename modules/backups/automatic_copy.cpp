// The day's automatic copy on its own thread.
#include "modules/backups/automatic_copy.h"

#include "store/database_copy.h"

#include "modules/backups/backup_files.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QMetaObject>

#include <exception>
#include <stdexcept>

namespace backups {

namespace {

QString reason_of(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

CopySteps& AutomaticCopy::steps()
{
    static CopySteps the_steps;
    return the_steps;
}

AutomaticCopy::~AutomaticCopy()
{
    hurry_ = true;
    if (thread_.joinable())
        thread_.join();
}

void AutomaticCopy::start(const QString& db_path, const QString& folder, const QString& target,
                          const QDateTime& made_at, const QLoggingCategory& (*log_category)(),
                          std::function<void(const Outcome&)> finished)
{
    if (running_)
        return;
    if (thread_.joinable())
        thread_.join();
    running_ = true;
    finished_ = std::move(finished);
    const CopySteps steps = AutomaticCopy::steps();
    const auto log = log_category;
    thread_ = std::thread([this, db_path, folder, target, made_at, steps, log] {
        Outcome outcome;
        try {
            QStringList left_behind;
            if (!server_uri_.isEmpty())
                left_behind = database_copy::copy_server_database(server_uri_, target); // a session of its own
            else
                write_copy_in_steps(db_path, target, steps, hurry_);
            // Its integrity was checked as it was sealed; what is left is the schema.
            const CheckResult check = check_database_file(target, true);
            if (!check.ok) {
                QFile::remove(target);
                throw std::runtime_error(
                    QStringLiteral("копия не прошла проверку: %1").arg(check.reason).toStdString());
            }
            outcome.made = target;
            outcome.status = QStringLiteral("Автоматическая копия создана при запуске: %1")
                                 .arg(made_at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            if (!left_behind.isEmpty()) {
                outcome.status += QStringLiteral("; ⚠️ ") + database_copy::left_behind_text(left_behind);
                qCWarning(log).noquote() << outcome.status;
            }
            // Only after a good copy: a database gone bad must not push the good copies out. The day's
            // copy stays made even when an old one cannot be removed; the window says both.
            try {
                rotate_automatic(folder, made_at);
            } catch (const std::exception& e) {
                outcome.failed = true;
                outcome.status += QStringLiteral("; ❌ старые копии не удалены: %1").arg(reason_of(e));
                qCWarning(log).noquote() << outcome.status;
            }
        } catch (const std::exception& e) {
            outcome.failed = true;
            outcome.status = QStringLiteral("❌ Автоматическая копия при запуске не создана: %1").arg(reason_of(e));
            qCWarning(log).noquote() << outcome.status;
        } catch (...) {
            // Nothing may leave the thread: an exception there would end the program.
            outcome.failed = true;
            outcome.status = QStringLiteral("❌ Автоматическая копия при запуске не создана: неизвестная ошибка");
            qCWarning(log).noquote() << outcome.status;
        }
        // Delivered on the window's thread; dropped when the receiver is gone with this object.
        QMetaObject::invokeMethod(
            &receiver_, [this, outcome] { take(outcome); }, Qt::QueuedConnection);
    });
}

void AutomaticCopy::take(const Outcome& outcome)
{
    if (thread_.joinable())
        thread_.join();
    running_ = false;
    if (finished_)
        finished_(outcome);
}

void AutomaticCopy::wait()
{
    while (running_)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace backups
