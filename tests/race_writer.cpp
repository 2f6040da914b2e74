// A seat for the race test: over the shared database it hands the given vehicles again and again to its
// own driver and takes them away (the store's operations that change the vehicle and its assignments
// together), and prints "done {operations} {refused}" at the end. A refusal is an operation the server
// turned down after its retries: it must have changed nothing.
#include "store/database_manager.h"

#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const qint64 driver = QString::fromLatin1(argv[1]).toLongLong();
    const int rounds = QString::fromLatin1(argv[2]).toInt();
    QList<qint64> vehicles;
    for (int i = 3; i < argc; ++i)
        vehicles << QString::fromLatin1(argv[i]).toLongLong();
    DatabaseManager& db = DatabaseManager::instance();
    int done = 0;
    int refused = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const qint64 vehicle : vehicles) {
            try {
                if (round % 2 == 0)
                    db.update_vehicle(vehicle,
                                      {{"driver_id", driver}, {"notes", QStringLiteral("рейс %1").arg(round)}});
                else
                    db.update_vehicle_driver(vehicle, QVariant());
                ++done;
            } catch (const std::exception& e) {
                ++refused;
                std::fprintf(stderr, "refused: %s\n", e.what());
            }
        }
    }
    std::printf("done %d %d\n", done, refused);
    return 0;
}
