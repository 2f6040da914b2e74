// Changes made by other seats on the server, shown without "🔄 Обновить": the store's session listens for
// the server's notices (one per changed table), read from the event loop through the session's socket; the
// tabs that show a changed table reload, at most once a second and never under an open modal dialog (then
// right after it closes).
#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class MainWindow;
class QSocketNotifier;
class QTimer;
class ServerSession;

class ServerChanges : public QObject
{
    Q_OBJECT
public:
    ServerChanges(MainWindow* window, ServerSession* session);

    // Reads what has arrived and reloads when it may; tests call it instead of waiting for the socket.
    void check();

private:
    void watch_socket();
    void reload();

    MainWindow* window_;
    ServerSession* session_;
    QSocketNotifier* notifier_ = nullptr;
    int socket_ = -1;
    QTimer* timer_;
    QSet<QString> changed_;
    qint64 last_reload_ms_ = 0;
};
