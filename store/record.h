// Record and field map: the ordered column-name-to-value rows that pass between the store and the screens.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <initializer_list>
#include <utility>

// One column of a record: its name and value. Both are relocatable, so the arrays of a record move them
// with memcpy when they grow.
using RecordEntry = std::pair<QString, QVariant>;
Q_DECLARE_TYPEINFO(RecordEntry, Q_MOVABLE_TYPE);

// A row read from the database (or handed to an add/update operation), addressed by column name.
// Keys keep the order in which they were set; a NULL column is present with an invalid QVariant.
// The columns are shared between copies until one of them changes (copying a record or a list of them
// costs a reference count), and a record is one pointer wide, so a QList<Record> holds its records in
// its own array instead of allocating each one apart.
class Record
{
public:
    using Entry = RecordEntry;

    Record() = default;
    Record(std::initializer_list<Entry> entries);

    // Replaces the value of an existing key in place, or appends the key at the end.
    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);
    // Appends a key known not to be there yet (a query's distinct column names), without set()'s search.
    void append(const QString& key, QVariant value) { entries_.append(Entry(key, std::move(value))); }
    void reserve(int size) { entries_.reserve(size); }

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
    const QVector<Entry>& entries() const { return entries_; }
    int size() const { return entries_.size(); }
    bool isEmpty() const { return entries_.isEmpty(); }

    bool operator==(const Record& other) const;
    bool operator!=(const Record& other) const { return !(*this == other); }

private:
    QVector<Entry> entries_;
};
Q_DECLARE_TYPEINFO(Record, Q_MOVABLE_TYPE);

// The map a dialog builds for add_* and update_* operations: same shape, different role.
using FieldMap = Record;

Q_DECLARE_METATYPE(Record)
Q_DECLARE_METATYPE(QList<Record>)

// True for "no value": an invalid QVariant or an explicit null pointer value.
// Note that an empty or null QString is a value (empty text), never NULL.
bool is_no_value(const QVariant& value);
// Two values of one column: the same when both are no value, or both hold equal values.
bool same_value(const QVariant& a, const QVariant& b);
