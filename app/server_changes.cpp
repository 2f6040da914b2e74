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
    const QSet<QString> changed = std::exchange(changed_, {});
    const auto any = [&](std::initializer_list<const char*> tables) {
        for (const char* t : tables) {
            if (changed.contains(QLatin1String(t)))
                return true;
        }
        return false;
    };
    MainWindow* w = window_;
    // What each tab shows; the overview shows every ledger, the fleet and the oil changes.
    if (any({"vehicles", "drivers", "driver_vehicle_assignment"})) {
        w->guarded([w] { w->refresh_vehicles(); });
        w->guarded([w] { w->refresh_assignments(); });
    }
    if (any({"drivers"}))
        w->guarded([w] { w->refresh_drivers(); });
    if (any({"vehicles"}))
        w->guarded([w] { w->refresh_all_comboboxes(); });
    if (any({"incomes", "vehicles"}))
        w->guarded([w] { w->refresh_incomes(); });
    if (any({"expenses", "vehicles"}))
        w->guarded([w] { w->refresh_expenses(); });
    if (any({"taxes"}))
        w->guarded([w] { w->refresh_taxes(); });
    if (any({"infrastructure_expenses", "infrastructure_categories"}))
        w->guarded([w] { w->refresh_infrastructure(); });
    if (any({"maintenance", "vehicles"}))
        w->guarded([w] { w->refresh_maintenance(); });
    if (any({"oil_changes", "vehicles"}))
        w->guarded([w] { w->refresh_oil_changes(); });
    if (any({"equipment", "vehicles"})) {
        w->guarded([w] { w->refresh_equipment(); });
        w->guarded([w] { w->refresh_equipment_categories(); });
    }
    if (any({"vehicles", "drivers", "incomes", "expenses", "taxes", "infrastructure_expenses",
             "infrastructure_categories", "maintenance", "oil_changes"}))
        w->guarded([w] { w->update_overview_stats(); });
}
