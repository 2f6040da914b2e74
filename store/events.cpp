// Store operations of the overview: the upcoming events (document deadlines and the oil-change state
// of every vehicle) and the period's money movements from the five ledgers.
#include "store/clock.h"
#include "store/database_manager.h"
#include "store/oil_change_state.h"
#include "store/period_totals.h"

#include <QDate>
#include <QHash>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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
            events.append(Record {{QStringLiteral("description"), QString::fromUtf8(kind.description)},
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

// The five ledgers as one list of movements, each source with its own date bounds. Besides the seven listed
// columns every row carries its ledger's place (source) and its id: rows of the same date and stamp are
// listed in the ledgers' order and by id, the same on the file and on a server (whose reading order of a
// table is not its ids' order once rows were updated).
QString operations_query(const QString& start_date, const QString& end_date, int limit, QVariantList& params,
                         bool ordered = true)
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
                          "v.license_plate AS license_plate, i.description AS description, i.created_at AS created_at, "
                          "0 AS source, i.id AS id FROM incomes i LEFT JOIN vehicles v ON v.id = i.vehicle_id")
        + bounds(QStringLiteral("i.date"));
    sql += QStringLiteral(" UNION ALL SELECT 'Расход', e.date, e.category, e.amount, v.license_plate, e.description, "
                          "e.created_at, 1, e.id FROM expenses e LEFT JOIN vehicles v ON v.id = e.vehicle_id")
        + bounds(QStringLiteral("e.date"));
    sql += QStringLiteral(" UNION ALL SELECT 'Налог', t.date, t.tax_type, t.amount, '', t.description, t.created_at, "
                          "2, t.id FROM taxes t")
        + bounds(QStringLiteral("t.date"));
    sql += QStringLiteral(
               " UNION ALL SELECT 'Инфраструктура', x.date, CASE c.category_type "
               "WHEN 'purchase' THEN 'Покупки' WHEN 'salary' THEN 'Зарплата' WHEN 'building' THEN 'Содержание' "
               "ELSE c.category_type END, x.amount, '', x.description, x.created_at, 3, x.id "
               "FROM infrastructure_expenses x JOIN infrastructure_categories c ON c.id = x.category_id")
        + bounds(QStringLiteral("x.date"));
    // A cost left empty counts as nothing rather than hiding the other one.
    sql += QStringLiteral(
               " UNION ALL SELECT 'Техобслуживание', m.date, m.work_type, "
               "COALESCE(m.work_cost, 0) + COALESCE(m.parts_cost, 0), v.license_plate, m.notes, m.created_at, 4, m.id "
               "FROM maintenance m LEFT JOIN vehicles v ON v.id = m.vehicle_id")
        + bounds(QStringLiteral("m.date"));
    if (!ordered)
        return sql;
    sql = QStringLiteral("SELECT type, date, category, amount, license_plate, description, created_at FROM (") + sql
        + QStringLiteral(") AS operations ORDER BY date DESC, created_at DESC, source, id");
    if (limit > 0) {
        sql += QStringLiteral(" LIMIT ?");
        params << limit;
    }
    return sql;
}

// The ids of the listed rows, kept only while the list is being ordered: four bytes each while every id
// fits in them (any office's ids do), eight bytes each from the first one that does not.
class Ids
{
public:
    void push_back(qint64 id)
    {
        if (wide_.size() == 0 && id >= 0 && id <= qint64(UINT32_MAX)) {
            narrow_.push_back(static_cast<quint32>(id));
            return;
        }
        if (wide_.size() == 0) {
            for (size_t i = 0; i < narrow_.size(); ++i)
                wide_.push_back(narrow_[i]);
            narrow_ = ChunkedArray<quint32>();
        }
        wide_.push_back(id);
    }
    qint64 operator[](size_t i) const { return wide_.size() == 0 ? qint64(narrow_[i]) : wide_[i]; }

private:
    ChunkedArray<quint32> narrow_;
    ChunkedArray<qint64> wide_;
};

// The creation stamps of the listed rows, kept only while the list is being ordered. Each stamp is
// compared the way the database compares values: no value first, then numbers, then text, then blobs,
// text and blobs byte by byte. A stamp of the usual form "yyyy-MM-dd HH:mm:ss" is kept as its six fields
// packed in five bytes, which order the same way as the text (each field has a fixed width of digits);
// any other value, and a usual one whose field is too large for its bits, is kept aside as it is.
class Stamps
{
public:
    void append(const RowReader& row, int column)
    {
        int bytes = 0;
        if (const char* text = row.text_if_text(column, &bytes)) {
            quint64 packed = 0;
            if (usual_stamp(text, bytes, packed)) {
                push(packed);
                return;
            }
        }
        const RowReader::Type type = row.type(column);
        Other other;
        other.type = type;
        switch (type) {
        case RowReader::Type::Integer:
            other.integer = row.integer(column);
            break;
        case RowReader::Type::Real:
            other.real = row.real(column);
            break;
        case RowReader::Type::Text:
        case RowReader::Type::Blob:
            if (const char* bytes = row.text(column))
                other.bytes.assign(bytes, static_cast<size_t>(row.bytes(column)));
            break;
        default:
            break;
        }
        push(kOther | others_.size());
        others_.push_back(std::move(other));
    }

    // Negative, zero or positive as stamp a sorts before, with or after stamp b.
    int compare(quint32 a, quint32 b) const
    {
        const quint64 x = key(a);
        const quint64 y = key(b);
        if ((x & kOther) == 0 && (y & kOther) == 0)
            return x < y ? -1 : x > y ? 1 : 0;
        const int class_x = type_class(x);
        const int class_y = type_class(y);
        if (class_x != class_y)
            return class_x < class_y ? -1 : 1;
        switch (class_x) {
        case 0:
            return 0;
        case 1: {
            const Other& p = others_[x & ~kOther];
            const Other& q = others_[y & ~kOther];
            if (p.type == RowReader::Type::Integer && q.type == RowReader::Type::Integer)
                return p.integer < q.integer ? -1 : p.integer > q.integer ? 1 : 0;
            const long double u = p.type == RowReader::Type::Integer ? static_cast<long double>(p.integer) : p.real;
            const long double v = q.type == RowReader::Type::Integer ? static_cast<long double>(q.integer) : q.real;
            return u < v ? -1 : u > v ? 1 : 0;
        }
        default: {
            const std::string u = bytes_of(x);
            const std::string v = bytes_of(y);
            return u < v ? -1 : u > v ? 1 : 0;
        }
        }
    }

private:
    // Bits 0-38: the usual stamp's fields (year 13 bits, month 4, day 5, hour 5, minute 6, second 6);
    // bit 39 set: the index of a stamp kept aside.
    static constexpr quint64 kOther = quint64(1) << 39;
    struct Field
    {
        int at; // first digit in the text
        int width; // digits
        int bits;
    };
    static constexpr Field kFields[] = {{0, 4, 13}, {5, 2, 4}, {8, 2, 5}, {11, 2, 5}, {14, 2, 6}, {17, 2, 6}};

    struct Other
    {
        RowReader::Type type = RowReader::Type::Null;
        qint64 integer = 0;
        double real = 0;
        std::string bytes;
    };

    void push(quint64 key)
    {
        low_.push_back(static_cast<quint32>(key));
        high_.push_back(static_cast<quint8>(key >> 32));
    }
    quint64 key(quint32 i) const { return quint64(high_[i]) << 32 | low_[i]; }

    static bool usual_stamp(const char* text, int bytes, quint64& packed)
    {
        static const char shape[] = "dddd-dd-dd dd:dd:dd";
        if (bytes != 19)
            return false;
        for (int i = 0; i < 19; ++i) {
            const char c = text[i];
            if (shape[i] == 'd' ? c < '0' || c > '9' : c != shape[i])
                return false;
        }
        packed = 0;
        for (const Field& f : kFields) {
            quint64 value = 0;
            for (int i = f.at; i < f.at + f.width; ++i)
                value = value * 10 + static_cast<quint64>(text[i] - '0');
            if (value >= (quint64(1) << f.bits))
                return false;
            packed = packed << f.bits | value;
        }
        return true;
    }

    // 0 no value, 1 number, 2 text, 3 blob: the database's order of kinds.
    int type_class(quint64 key) const
    {
        if ((key & kOther) == 0)
            return 2;
        switch (others_[key & ~kOther].type) {
        case RowReader::Type::Null:
            return 0;
        case RowReader::Type::Integer:
        case RowReader::Type::Real:
            return 1;
        case RowReader::Type::Text:
            return 2;
        default:
            return 3;
        }
    }

    // The bytes of a text or blob stamp (std::string compares them as unsigned bytes, as the database does).
    std::string bytes_of(quint64 key) const
    {
        if (key & kOther)
            return others_[key & ~kOther].bytes;
        std::string text = "dddd-dd-dd dd:dd:dd";
        for (int f = 5; f >= 0; --f) {
            const Field& field = kFields[f];
            quint64 value = key & ((quint64(1) << field.bits) - 1);
            key >>= field.bits;
            for (int i = field.at + field.width - 1; i >= field.at; --i) {
                text[static_cast<size_t>(i)] = static_cast<char>('0' + value % 10);
                value /= 10;
            }
        }
        return text;
    }

    ChunkedArray<quint32> low_;
    ChunkedArray<quint8> high_;
    std::vector<Other> others_;
};

// The latest oil change of each active vehicle, in the order of the plates: the vehicle's plate and
// odometer with that change's mileage and interval. Of several changes on the same day the one recorded
// last counts. The log is read once and each vehicle's newest change kept as the rows go by, in the order
// of SQLite's ORDER BY date DESC, id DESC (dates are texts compared byte by byte; a BLOB would sort above
// every text); a lookup per vehicle would read the whole log once for each of them.
QList<Record> latest_oil_changes(Connection& c)
{
    struct Newest
    {
        bool blob = false;
        std::string date;
        qint64 id = 0;
        QVariant mileage;
        QVariant next_change_km;
    };
    // A number column as the store's rows carry it (an odometer typed as text stays text).
    const auto cell = [](const RowReader& row, int i) -> QVariant {
        switch (row.type(i)) {
        case RowReader::Type::Integer:
            return static_cast<qlonglong>(row.integer(i));
        case RowReader::Type::Real:
            return row.real(i);
        case RowReader::Type::Text:
            return QString::fromUtf8(row.text(i), row.bytes(i));
        default:
            return QVariant();
        }
    };
    QHash<qint64, Newest> newest;
    c.each_row(QStringLiteral("SELECT vehicle_id, date, id, mileage, next_change_km FROM oil_changes"), {},
               [&](const RowReader& st) {
                   Newest row;
                   row.blob = st.type(1) == RowReader::Type::Blob;
                   const char* date = st.text(1);
                   row.date.assign(date ? date : "", date ? static_cast<size_t>(st.bytes(1)) : 0);
                   row.id = st.integer(2);
                   row.mileage = cell(st, 3);
                   row.next_change_km = cell(st, 4);
                   const auto known = newest.find(st.integer(0));
                   if (known == newest.end()) {
                       newest.insert(st.integer(0), std::move(row));
                       return;
                   }
                   const Newest& had = *known;
                   const int by_date = row.blob != had.blob ? (row.blob ? 1 : -1) : row.date.compare(had.date);
                   if (by_date > 0 || (by_date == 0 && row.id > had.id))
                       *known = std::move(row);
               });
    QList<Record> latest;
    for (const Record& v : c.query(QStringLiteral("SELECT id, license_plate, current_mileage FROM vehicles "
                                                  "WHERE is_active = 1 ORDER BY license_plate"))) {
        const auto change = newest.constFind(v.integer(QStringLiteral("id")));
        if (change == newest.constEnd())
            continue;
        latest.append(Record {{QStringLiteral("license_plate"), v.value(QStringLiteral("license_plate"))},
                              {QStringLiteral("current_mileage"), v.value(QStringLiteral("current_mileage"))},
                              {QStringLiteral("mileage"), change->mileage},
                              {QStringLiteral("next_change_km"), change->next_change_km}});
    }
    return latest;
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
        const QList<Record> latest = latest_oil_changes(c);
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
                event = {{QStringLiteral("description"),
                          QStringLiteral("⚠️ ТС: Требуется замена масла")},
                         {QStringLiteral("date"), QStringLiteral("СРОЧНО")},
                         {QStringLiteral("vehicle"), r.text(QStringLiteral("license_plate"))},
                         {QStringLiteral("extra_info"),
                          QStringLiteral("Пробег: %1 км, план: %2 км, перепробег: %3 км")
                              .arg(current)
                              .arg(planned)
                              .arg(mileage_difference(current, planned))}};
                break;
            case OilChangeState::SOON:
                event = {{QStringLiteral("description"), QStringLiteral("🔧 ТС: Скоро замена масла")},
                         {QStringLiteral("date"), QStringLiteral("Скоро")},
                         {QStringLiteral("vehicle"), r.text(QStringLiteral("license_plate"))},
                         {QStringLiteral("extra_info"),
                          QStringLiteral("Осталось %1 км").arg(mileage_difference(planned, current))}};
                break;
            case OilChangeState::NORMAL:
                event = {{QStringLiteral("description"), QStringLiteral("✅ ТС: Масло в норме")},
                         {QStringLiteral("date"), QStringLiteral("В норме")},
                         {QStringLiteral("vehicle"), r.text(QStringLiteral("license_plate"))},
                         {QStringLiteral("extra_info"),
                          QStringLiteral("До замены %1 км").arg(mileage_difference(planned, current))}};
                break;
            }
            oil.append({state, mileage_difference(planned, current), event});
        }
        // Due first (largest overrun first), then soon (least left first), then normal (most left first).
        const auto group = [](OilChangeState s) {
            return s == OilChangeState::DUE ? 0 : s == OilChangeState::SOON ? 1 : 2;
        };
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

namespace {

// Which figure of the overview a listed row adds to.
enum class Ledger : signed char { Unknown = -1, Income, Expense, Tax, Infrastructure, Other };

Ledger ledger_of(const QString& type)
{
    if (type == QStringLiteral("Доход"))
        return Ledger::Income;
    if (type == QStringLiteral("Расход"))
        return Ledger::Expense;
    if (type == QStringLiteral("Налог"))
        return Ledger::Tax;
    if (type == QStringLiteral("Инфраструктура"))
        return Ledger::Infrastructure;
    return Ledger::Other;
}

// The period's operations, newest first; with totals given, the period's money figures are added up
// from the same rows, each ledger's rows in the order the database reads them for its own SUM, so the
// sums come out exactly as the database's.
OperationList read_operations(Connection& c, const QString& start_date, const QString& end_date, PeriodTotals* totals)
{
    // The rows come unordered and are put newest first here: letting the database sort a ten-year
    // period (about 450 000 rows) takes most of a second, ordering them in memory a small part of it.
    QVariantList params;
    const QString sql = operations_query(start_date, end_date, 0, params, false);
    {
        OperationList list;
        Stamps stamps;
        // The bytes of each distinct date, by its text index, to rank the dates as the database would.
        std::vector<std::string> date_bytes;
        // Neighbouring rows mostly share their date, type, category and plate: the text of the row
        // before is reused without looking it up again.
        struct Last
        {
            std::string bytes;
            quint32 index = OperationList::kNoText;
        };
        Last last[5];
        const auto text_of = [&](const RowReader& st, int column) {
            const char* text = st.text(column);
            if (!text)
                return OperationList::kNoText;
            const int bytes = st.bytes(column);
            Last& l = last[column];
            if (l.index != OperationList::kNoText && l.bytes.size() == static_cast<size_t>(bytes)
                && std::memcmp(l.bytes.data(), text, static_cast<size_t>(bytes)) == 0)
                return l.index;
            l.bytes.assign(text, static_cast<size_t>(bytes));
            l.index = list.intern(text, bytes);
            return l.index;
        };
        // The ledger of each distinct type text and whether each category text is diesel, by text index.
        std::vector<Ledger> ledger_by_text;
        std::vector<signed char> diesel_by_text;
        const QString diesel = QStringLiteral("Дизельное топливо");
        // The ledger and id of every row, for rows alike in date and stamp.
        ChunkedArray<qint8> sources;
        Ids ids;
        qint64 last_source = -1;
        quint32 last_type = OperationList::kNoText;
        c.each_row(sql, params, [&](const RowReader& st) {
            const quint32 date = text_of(st, 1);
            if (date != OperationList::kNoText) {
                if (date >= date_bytes.size())
                    date_bytes.resize(date + 1);
                if (date_bytes[date].empty())
                    date_bytes[date] = last[1].bytes;
            }
            // The type is the same text for every row of one ledger (the query's constant for it): read
            // again only when the ledger changes, which the rows, listed ledger after ledger, seldom do.
            const qint64 source = st.integer(7);
            if (source != last_source) {
                last_source = source;
                last_type = text_of(st, 0);
            }
            const quint32 type = last_type;
            const quint32 category = text_of(st, 2);
            const double amount = st.real(3);
            list.append({date, type, category, text_of(st, 4), amount});
            stamps.append(st, 6);
            sources.push_back(static_cast<qint8>(source));
            ids.push_back(st.integer(8));
            if (!totals || type == OperationList::kNoText)
                return;
            if (type >= ledger_by_text.size())
                ledger_by_text.resize(type + 1, Ledger::Unknown);
            Ledger& ledger = ledger_by_text[type];
            if (ledger == Ledger::Unknown)
                ledger = ledger_of(list.text(type));
            switch (ledger) {
            case Ledger::Income:
                totals->income += amount;
                break;
            case Ledger::Expense: {
                totals->expense += amount;
                if (category == OperationList::kNoText)
                    break;
                if (category >= diesel_by_text.size())
                    diesel_by_text.resize(category + 1, -1);
                signed char& is_diesel = diesel_by_text[category];
                if (is_diesel < 0)
                    is_diesel = list.text(category) == diesel ? 1 : 0;
                if (is_diesel)
                    totals->diesel += amount;
                break;
            }
            case Ledger::Tax:
                totals->taxes += amount;
                break;
            case Ledger::Infrastructure:
                totals->infrastructure += amount;
                break;
            default:
                break;
            }
        });

        // Rank of every distinct date in byte order (a date is never without value).
        std::vector<quint32> dates;
        for (quint32 i = 0; i < date_bytes.size(); ++i) {
            if (!date_bytes[i].empty())
                dates.push_back(i);
        }
        std::sort(dates.begin(), dates.end(),
                  [&date_bytes](quint32 a, quint32 b) { return date_bytes[a] < date_bytes[b]; });
        std::vector<quint32> date_rank(date_bytes.size(), 0);
        for (quint32 r = 0; r < dates.size(); ++r)
            date_rank[dates[r]] = r + 1;
        const auto rank = [&](quint32 date) { return date < date_rank.size() ? date_rank[date] : 0u; };

        // Newest date first, then the later-created first; rows equal in both by ledger, then by id.
        // The dates are few against the rows, so the rows are first dealt out by date (a counting sort,
        // which keeps the ledgers' order), and only the rows of one day are sorted by their stamps.
        const size_t ranks = dates.size() + 1; // rank 0: a row without a date
        std::vector<quint32> first_of_rank(ranks + 1, 0);
        for (int i = 0; i < list.size(); ++i)
            ++first_of_rank[ranks - rank(list.row(i).date)];
        for (size_t r = 1; r <= ranks; ++r)
            first_of_rank[r] += first_of_rank[r - 1];
        // first_of_rank[k] now ends group k (k = 1: the newest date; k = ranks: no date); walking back
        // fills each group in the ledgers' order and leaves first_of_rank[k] at the group's start.
        std::vector<quint32> order(static_cast<size_t>(list.size()));
        for (int i = list.size() - 1; i >= 0; --i)
            order[--first_of_rank[ranks - rank(list.row(i).date)]] = static_cast<quint32>(i);
        for (size_t k = 1; k <= ranks; ++k) {
            const auto begin = order.begin() + first_of_rank[k];
            const auto end = k == ranks ? order.end() : order.begin() + first_of_rank[k + 1];
            if (end - begin > 1)
                std::sort(begin, end, [&](quint32 a, quint32 b) {
                    const int by_stamp = stamps.compare(a, b);
                    if (by_stamp != 0)
                        return by_stamp > 0;
                    if (sources[a] != sources[b])
                        return sources[a] < sources[b];
                    return ids[a] < ids[b];
                });
        }
        list.set_order(std::move(order));
        return list;
    }
}

} // namespace

OperationList DatabaseManager::get_recent_operation_list(const QString& start_date, const QString& end_date) const
{
    return with_connection([&](Connection& c) { return read_operations(c, start_date, end_date, nullptr); });
}

DatabaseManager::Overview DatabaseManager::get_overview(const QString& start_date, const QString& end_date) const
{
    return with_connection([&](Connection& c) {
        PeriodTotals totals;
        Overview overview;
        overview.operations = read_operations(c, start_date, end_date, &totals);
        overview.stats = dashboard_record(totals, c);
        return overview;
    });
}
