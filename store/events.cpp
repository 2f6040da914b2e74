// Store operations of the overview: the upcoming events (document deadlines and the oil-change state
// of every vehicle) and the period's money movements from the five ledgers.
#include "store/clock.h"
#include "store/database_manager.h"
#include "store/oil_change_state.h"

#include <QDate>

#include <algorithm>

namespace {

struct DocumentKind
{
    const char* column;
    const char* description;
};

const DocumentKind kVehicleDocuments[] = {
    {"osago_date", "ТС: ОСАГО"},
    {"inspection_date", "ТС: Техосмотр"},
    {"platon_device_date", "ТС: Платон"},
    {"tachograph_date", "ТС: Калибровка тахографа"},
};

const DocumentKind kDriverDocuments[] = {
    {"license_expiry_date", "Водитель: ВУ"},
    {"medical_certificate_expiry", "Водитель: Медсправка"},
};

// One record per document of the rows whose date lies within [first, last], ordered by date
// (documents on the same date keep the rows' order, then the order of the kinds).
template<size_t N>
QList<Record> document_events(const QList<Record>& rows, const DocumentKind (&kinds)[N], const QString& subject_column,
                              const QString& subject_key, const QString& first, const QString& last)
{
    QList<Record> events;
    for (const Record& row : rows) {
        for (const DocumentKind& kind : kinds) {
            const QString date = row.text(QString::fromLatin1(kind.column));
            if (date.isEmpty() || date < first || date > last)
                continue;
            events.append(Record{{QStringLiteral("description"), QString::fromUtf8(kind.description)},
                                 {QStringLiteral("date"), date},
                                 {subject_key, row.text(subject_column)},
                                 {QStringLiteral("extra_info"), QVariant()}});
        }
    }
    std::stable_sort(events.begin(), events.end(), [](const Record& a, const Record& b) {
        return a.text(QStringLiteral("date")) < b.text(QStringLiteral("date"));
    });
    return events;
}

// The five ledgers as one list of movements, each source with its own date bounds.
QString operations_query(const QString& start_date, const QString& end_date, int limit, QVariantList& params)
{
    const auto bounds = [&](const QString& column) {
        QStringList conditions;
        if (!start_date.isEmpty()) {
            conditions << column + QStringLiteral(" >= ?");
            params << start_date;
        }
        if (!end_date.isEmpty()) {
            conditions << column + QStringLiteral(" <= ?");
            params << end_date;
        }
        return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    };
    QString sql;
    sql += QStringLiteral("SELECT 'Доход' AS type, i.date AS date, i.income_type AS category, i.amount AS amount, "
                          "v.license_plate AS license_plate, i.description AS description, i.created_at AS created_at "
                          "FROM incomes i LEFT JOIN vehicles v ON v.id = i.vehicle_id")
        + bounds(QStringLiteral("i.date"));
    sql += QStringLiteral(" UNION ALL SELECT 'Расход', e.date, e.category, e.amount, v.license_plate, e.description, "
                          "e.created_at FROM expenses e LEFT JOIN vehicles v ON v.id = e.vehicle_id")
        + bounds(QStringLiteral("e.date"));
    sql += QStringLiteral(" UNION ALL SELECT 'Налог', t.date, t.tax_type, t.amount, '', t.description, t.created_at "
                          "FROM taxes t")
        + bounds(QStringLiteral("t.date"));
    sql += QStringLiteral(" UNION ALL SELECT 'Инфраструктура', x.date, CASE c.category_type "
                          "WHEN 'purchase' THEN 'Покупки' WHEN 'salary' THEN 'Зарплата' WHEN 'building' THEN 'Содержание' "
                          "ELSE c.category_type END, x.amount, '', x.description, x.created_at "
                          "FROM infrastructure_expenses x JOIN infrastructure_categories c ON c.id = x.category_id")
        + bounds(QStringLiteral("x.date"));
    // A cost left empty counts as nothing rather than hiding the other one.
    sql += QStringLiteral(" UNION ALL SELECT 'Техобслуживание', m.date, m.work_type, "
                          "COALESCE(m.work_cost, 0) + COALESCE(m.parts_cost, 0), v.license_plate, m.notes, m.created_at "
                          "FROM maintenance m LEFT JOIN vehicles v ON v.id = m.vehicle_id")
        + bounds(QStringLiteral("m.date"));
    sql += QStringLiteral(" ORDER BY date DESC, created_at DESC");
    if (limit > 0) {
        sql += QStringLiteral(" LIMIT ?");
        params << limit;
    }
    return sql;
}

} // namespace

QList<Record> DatabaseManager::get_upcoming_events(int days) const
{
    const QString first = clock_seam::today_text();
    const QString last = clock_seam::today().addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
    return with_connection([&](Connection& c) {
        const QList<Record> vehicles
            = c.query(QStringLiteral("SELECT license_plate, osago_date, inspection_date, platon_device_date, "
                                     "tachograph_date FROM vehicles WHERE is_active = 1 ORDER BY license_plate"));
        const QList<Record> drivers
            = c.query(QStringLiteral("SELECT full_name, license_expiry_date, medical_certificate_expiry FROM drivers "
                                     "WHERE is_active = 1 ORDER BY full_name"));
        QList<Record> events = document_events(vehicles, kVehicleDocuments, QStringLiteral("license_plate"),
                                               QStringLiteral("vehicle"), first, last);
        events += document_events(drivers, kDriverDocuments, QStringLiteral("full_name"), QStringLiteral("driver"),
                                  first, last);

        // The latest change of each active vehicle; of several on the same day, the one recorded last.
        const QList<Record> latest = c.query(QStringLiteral(
            "SELECT v.license_plate, v.current_mileage, o.mileage, o.next_change_km FROM vehicles v "
            "JOIN oil_changes o ON o.id = (SELECT o2.id FROM oil_changes o2 WHERE o2.vehicle_id = v.id "
            "ORDER BY o2.date DESC, o2.id DESC LIMIT 1) "
            "WHERE v.is_active = 1 ORDER BY v.license_plate"));
        struct Oil
        {
            OilChangeState state;
            qint64 left; // planned minus current
            Record event;
        };
        QList<Oil> oil;
        for (const Record& r : latest) {
            const qint64 current = r.integer(QStringLiteral("current_mileage"));
            const qint64 planned
                = planned_mileage(r.integer(QStringLiteral("mileage")), r.integer(QStringLiteral("next_change_km")));
            const OilChangeState state = oil_change_state(planned, current);
            Record event;
            switch (state) {
            case OilChangeState::DUE:
                event = {{QStringLiteral("description"), QStringLiteral("⚠️ ТС: Требуется замена масла")},
                         {QStringLiteral("date"), QStringLiteral("СРОЧНО")},
                         {QStringLiteral("vehicle"), r.text(QStringLiteral("license_plate"))},
                         {QStringLiteral("extra_info"), QStringLiteral("Пробег: %1 км, план: %2 км, перепробег: %3 км")
                                                            .arg(current)
                                                            .arg(planned)
                                                            .arg(current - planned)}};
                break;
            case OilChangeState::SOON:
                event = {{QStringLiteral("description"), QStringLiteral("🔧 ТС: Скоро замена масла")},
                         {QStringLiteral("date"), QStringLiteral("Скоро")},
                         {QStringLiteral("vehicle"), r.text(QStringLiteral("license_plate"))},
                         {QStringLiteral("extra_info"), QStringLiteral("Осталось %1 км").arg(planned - current)}};
                break;
            case OilChangeState::NORMAL:
                event = {{QStringLiteral("description"), QStringLiteral("✅ ТС: Масло в норме")},
                         {QStringLiteral("date"), QStringLiteral("В норме")},
                         {QStringLiteral("vehicle"), r.text(QStringLiteral("license_plate"))},
                         {QStringLiteral("extra_info"), QStringLiteral("До замены %1 км").arg(planned - current)}};
                break;
            }
            oil.append({state, planned - current, event});
        }
        // Due first (largest overrun first), then soon (least left first), then normal (most left first).
        const auto group = [](OilChangeState s) { return s == OilChangeState::DUE ? 0 : s == OilChangeState::SOON ? 1 : 2; };
        std::stable_sort(oil.begin(), oil.end(), [&group](const Oil& a, const Oil& b) {
            if (a.state != b.state)
                return group(a.state) < group(b.state);
            return a.state == OilChangeState::NORMAL ? a.left > b.left : a.left < b.left;
        });
        for (const Oil& o : oil)
            events.append(o.event);
        return events;
    });
}

QList<Record> DatabaseManager::get_recent_operations(const QString& start_date, const QString& end_date,
                                                     int limit) const
{
    QVariantList params;
    const QString sql = operations_query(start_date, end_date, limit, params);
    return with_connection([&](Connection& c) { return c.query(sql, params); });
}

OperationList DatabaseManager::get_recent_operation_list(const QString& start_date, const QString& end_date) const
{
    QVariantList params;
    const QString sql = operations_query(start_date, end_date, 0, params);
    return with_connection([&](Connection& c) {
        OperationList list;
        const auto text_of = [&list](const SQLite::Statement& st, int column) {
            const SQLite::Column col = st.getColumn(column);
            if (col.isNull())
                return OperationList::kNoText;
            return list.intern(col.getText(), col.getBytes());
        };
        c.each_row(sql, params, [&](const SQLite::Statement& st) {
            list.append({text_of(st, 1), text_of(st, 0), text_of(st, 2), text_of(st, 4), st.getColumn(3).getDouble()});
        });
        return list;
    });
}
