// The day's automatic copy, made on a thread of its own once the main window is on screen: the online
// backup in steps, then the check of the copy, then the rotation of the old automatic copies. The
// window's thread only starts it and takes its outcome; a user action that needs the file to itself
// (a restore, a copy made now) waits for it, with the module's window saying so.
#pragma once

#include "modules/backups/backup_store.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

namespace backups {

class AutomaticCopy
{
public:
    struct Outcome
    {
        QString status; // the line the module's window shows
        bool failed = false;
        QString made; // the copy's path when one was made and passed its check
    };

    AutomaticCopy() = default;
    // A copy still running is finished without pauses (the program is closing): the day's copy is
    // made even when the program is closed at once.
    ~AutomaticCopy();
    AutomaticCopy(const AutomaticCopy&) = delete;
    AutomaticCopy& operator=(const AutomaticCopy&) = delete;

    // Starts the copy of db_path into target on its thread; `finished` is called on the window's thread
    // with the outcome (unless this object is gone by then). A failure is written to the log at once,
    // as a warning of the category `log_category`.
    // On a server the copy is of the server's database (through a session of the copy's own).
    void set_server(const QString& server_uri) { server_uri_ = server_uri; }
    void start(const QString& db_path, const QString& folder, const QString& target, const QDateTime& made_at,
               const QLoggingCategory& (*log_category)(), std::function<void(const Outcome&)> finished);
    bool running() const { return running_; }
    // Runs the window's events (user input held back) until the copy has finished and its outcome was
    // taken; returns at once when none runs.
    void wait();

    // The steps of every copy started afterwards (tests make them small).
    static CopySteps& steps();

private:
    QString server_uri_;
    void take(const Outcome& outcome);

    QObject receiver_; // lives on the window's thread: the outcome is delivered through it
    std::thread thread_;
    std::atomic<bool> hurry_ {false};
    bool running_ = false;
    std::function<void(const Outcome&)> finished_;
};

} // namespace backups
