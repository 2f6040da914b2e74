// Record: an ordered name-to-value map.
#include "store/record.h"

#include <cmath>
#include <limits>

#include <algorithm>

// Holds a row as a list of name and value pairs, searched from the front by exact name. The typed
// readers go through value(), so a missing column and a NULL one read alike; contains() tells them
// apart. A name repeated in the initializer list keeps its first position and takes its last
// value.
Record::Record(std::initializer_list<Entry> entries)
{
    for (const auto& e : entries)
        set(e.first, e.second);
}

void Record::set(const QString& key, const QVariant& value)
{
    // Reading with at() does not detach the shared array; the assignment below does, so other
    // copies of the record keep their old value.
    for (int i = 0; i < entries_.size(); ++i) {
        if (entries_.at(i).first == key) {
            entries_[i].second = value;
            return;
        }
    }
    entries_.append(Entry(key, value));
}

void Record::remove(const QString& key)
{
    // The remaining entries keep their order, and an absent key removes nothing.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; }),
                   entries_.end());
}

bool Record::contains(const QString& key) const
{
    return std::any_of(entries_.cbegin(), entries_.cend(), [&](const Entry& e) { return e.first == key; });
}

QVariant Record::value(const QString& key) const
{
    for (const auto& e : qAsConst(entries_)) {
        if (e.first == key)
            return e.second;
    }
    return {};
}

bool Record::is_null(const QString& key) const
{
    return is_no_value(value(key));
}

QString Record::text(const QString& key) const
{
    const QVariant v = value(key);
    return is_no_value(v) ? QString() : v.toString();
}

qint64 Record::integer(const QString& key) const
{
    const QVariant v = value(key);
    if (is_no_value(v))
        return 0;
    // A REAL in an INTEGER column (an infinity, a figure beyond 2^63 that another program stored) has no
    // whole-number value: it stands at the nearest end of the range, and NaN at 0, instead of the
    // undefined result of converting it.
    if (v.userType() == QMetaType::Double) {
        const double d = v.toDouble();
        if (std::isnan(d))
            return 0;
        // As a double this constant is exactly 2^63, one above the largest qint64, so the
        // comparison must include equality.
        if (d >= 9223372036854775807.0)
            return std::numeric_limits<qint64>::max();
        if (d <= -9223372036854775808.0)
            return std::numeric_limits<qint64>::min();
    }
    return v.toLongLong();
}

double Record::number(const QString& key) const
{
    const QVariant v = value(key);
    return is_no_value(v) ? 0.0 : v.toDouble();
}

QStringList Record::keys() const
{
    QStringList out;
    out.reserve(size());
    for (const auto& e : qAsConst(entries_))
        out << e.first;
    return out;
}

bool Record::operator==(const Record& other) const
{
    if (entries_.size() != other.entries_.size())
        return false;
    // Compared position by position: the same columns set in a different order make unequal
    // records.
    for (int i = 0; i < entries_.size(); ++i) {
        const auto& a = entries_.at(i);
        const auto& b = other.entries_.at(i);
        if (a.first != b.first || !same_value(a.second, b.second))
            return false;
    }
    return true;
}

bool is_no_value(const QVariant& value)
{
    return !value.isValid() || value.userType() == QMetaType::Nullptr;
}

bool same_value(const QVariant& a, const QVariant& b)
{
    const bool a_none = is_no_value(a);
    // With at least one side empty, the result is true only if both are: NULL against NULL is the
    // same, NULL against 0 or empty text is not.
    if (a_none || is_no_value(b))
        return a_none == is_no_value(b);
    return a == b;
}
