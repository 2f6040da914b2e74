// Store operations on vehicles.
#include "store/database_manager.h"

QList<Record> DatabaseManager::get_all_vehicles() const
{
    return with_connection([](Connection& c) {
        return c.query(QStringLiteral("SELECT v.*, d.full_name AS driver_name FROM vehicles v "
                                      "LEFT JOIN drivers d ON d.id = v.driver_id "
                                      "WHERE v.is_active = 1 ORDER BY v.license_plate"));
    });
}
