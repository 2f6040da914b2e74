// A writer for the kill test: over the database of $HOME it repeats, round after round, the store's
// operations that change several tables, and prints "committed {what} {key}" after each one returns.
// The test kills it with SIGKILL at a random moment and then checks the file. A new run goes on from
// the round the file has reached.
#include "store/clock.h"
#include "store/connection.h"
#include "store/database_manager.h"
#include "store/schema.h"

#include <QList>
#include <QPair>

#include <cstdio>

namespace {

void committed(const char* what, const QString& key)
{
    std::printf("committed %s %s\n", what, key.toUtf8().constData());
    std::fflush(stdout);
}

qint64 scalar(DatabaseManager& db, const QString& sql, const QVariantList& params = {})
{
    Connection c(db.db_path());
    return c.scalar(sql, params).toLongLong();
}

} // namespace

int main()
{
    DatabaseManager& db = DatabaseManager::instance();
    std::printf("ready\n");
    std::fflush(stdout);
    for (qint64 round = scalar(db, "SELECT COUNT(*) FROM drivers") + 1;; ++round) {
        const QString r = QString::number(round);
        db.add_driver({{"full_name", "Водитель " + r}, {"driver_license", r}});
        const qint64 driver = scalar(db, "SELECT MAX(id) FROM drivers");
        committed("driver", r);

        QList<qint64> vehicles;
        for (int i = 1; i <= 3; ++i) {
            const QString plate = QStringLiteral("Р%1-%2").arg(round).arg(i);
            vehicles << db.add_vehicle({{"license_plate", plate},
                                        {"brand", "KAMAZ"},
                                        {"model", "5490"},
                                        {"current_mileage", round * 1000 + i},
                                        {"driver_id", driver}});
            committed("vehicle", plate);
        }

        // The first vehicle's assignment closed and opened again: its driver follows each time.
        const qint64 assignment
            = scalar(db, "SELECT id FROM driver_vehicle_assignment WHERE vehicle_id = ?", {vehicles.first()});
        db.update_assignment(assignment, {{"unassignment_date", clock_seam::today_text()}});
        committed("assignment-closed", QString::number(assignment));
        db.update_assignment(assignment, {{"unassignment_date", QVariant()}, {"notes", "снова на рейсе " + r}});
        committed("assignment-opened", QString::number(assignment));

        // The driver leaves: three assignments closed, three vehicles without a driver, in one go.
        db.delete_driver(driver);
        committed("driver-deleted", QString::number(driver));

        QList<QPair<QString, QString>> settings;
        for (const auto& setting : schema::default_settings())
            settings.append({QString::fromUtf8(setting.first), "поколение " + r});
        db.set_settings(settings);
        committed("settings", r);
    }
}
