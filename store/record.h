// Record and field map: the ordered column-name-to-value rows that pass between the store and the screens.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <utility>
#include <vector>

// A row read from the database (or handed to an add/update operation), addressed by column name.
// Keys keep the order in which they were set; a NULL column is present with an invalid QVariant.
class Record
{
public:
    using Entry = std::pair<QString, QVariant>;

    Record() = default;
    Record(std::initializer_list<Entry> entries);

    // Replaces the value of an existing key in place, or appends the key at the end.
    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);
    // Appends a key known not to be there yet (a query's distinct column names), without set()'s search.
    void append(const QString& key, QVariant value) { entries_.emplace_back(key, std::move(value)); }
    void reserve(int size) { entries_.reserve(static_cast<size_t>(size)); }

    bool contains(const QString& key) const;
    // The stored value; an invalid QVariant when the key is absent or the column is NULL.
    QVariant value(const QString& key) const;
    // True when the key is absent or holds no value.
    bool is_null(const QString& key) const;
    // Convenience readers: no value gives empty text, 0 or 0.0.
    QString text(const QString& key) const;
    qint64 integer(const QString& key) const;
    double number(const QString& key) const;

    QStringList keys() const;
    const std::vector<Entry>& entries() const { return entries_; }
    int size() const { return static_cast<int>(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }

    bool operator==(const Record& other) const;
    bool operator!=(const Record& other) const { return !(*this == other); }

private:
    std::vector<Entry> entries_;
};

// The map a dialog builds for add_* and update_* operations: same shape, different role.
using FieldMap = Record;

Q_DECLARE_METATYPE(Record)
Q_DECLARE_METATYPE(QList<Record>)

// True for "no value": an invalid QVariant or an explicit null pointer value.
// Note that an empty or null QString is a value (empty text), never NULL.
bool is_no_value(const QVariant& value);
