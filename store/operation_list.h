// The money movements of a period in compact form: a ten-year period of a whole fleet holds hundreds
// of thousands of rows, so each row keeps only indexes into one pool of distinct texts and its amount.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

#include <cstdint>
#include <vector>

class OperationList
{
public:
    static constexpr quint32 kNoText = UINT32_MAX;

    struct Row
    {
        quint32 date;
        quint32 type;
        quint32 category;
        quint32 license_plate; // kNoText when the row has no vehicle
        double amount;
    };

    int size() const { return static_cast<int>(rows_.size()); }
    const Row& row(int i) const { return rows_[static_cast<size_t>(i)]; }
    // The text behind an index; empty text for kNoText.
    const QString& text(quint32 index) const;

    // Builders, used by the store while it reads the rows.
    quint32 intern(const char* utf8, int bytes);
    void append(const Row& row) { rows_.push_back(row); }
    void reserve(size_t n) { rows_.reserve(n); }
    // Puts the rows in this order: order[i] is the current position of the row that comes i-th
    // (a permutation; it is used up on the way).
    void reorder(std::vector<quint32>& order);

private:
    std::vector<Row> rows_;
    QVector<QString> texts_;
    QHash<QByteArray, quint32> index_;
};
