// Changes made by other seats on the server.
#include "app/server_changes.h"

#include "app/main_window.h"
#include "store/server_session.h"

#include <QApplication>
#include <QDateTime>
#include <QSocketNotifier>
#include <QTimer>

namespace {
constexpr int kMinimumGapMs = 1000;
}

ServerChanges::ServerChanges(MainWindow* window, ServerSession* session)
    : QObject(window)
    , window_(window)
    , session_(session)
    , timer_(new QTimer(this))
{
    session_->listen({QStringLiteral("korvella_changes")});
    // The socket tells at once; the timer covers a session opened anew (another socket) and the reload put
    // off while a dialog was open or the last reload was less than a second ago.
    timer_->setInterval(500);
    connect(timer_, &QTimer::timeout, this, &ServerChanges::check);
    timer_->start();
    watch_socket();
}

void ServerChanges::watch_socket()
{
    const int socket = session_->socket();
    if (socket == socket_)
        return;
    delete notifier_;
    notifier_ = nullptr;
    socket_ = socket;
    if (socket < 0)
        return;
    notifier_ = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ServerChanges::check);
}

void ServerChanges::check()
{
    watch_socket();
    for (const QString& table : session_->take_notifications())
        changed_.insert(table);
    if (changed_.isEmpty() || QApplication::activeModalWidget())
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - last_reload_ms_ < kMinimumGapMs)
        return;
    last_reload_ms_ = now;
    reload();
}

void ServerChanges::reload()
{
    window_->reload_showing(std::exchange(changed_, {}));
}
