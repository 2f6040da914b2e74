// The money movements of a period in compact form: a ten-year period of a whole fleet holds hundreds
// of thousands of rows, so each row keeps only indexes into one pool of distinct texts and its amount.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

#include <cstdint>
#include <memory>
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

    int size() const { return static_cast<int>(size_); }
    const Row& row(int i) const
    {
        const size_t n = static_cast<size_t>(i);
        return at(order_.empty() ? n : order_[n]);
    }
    // The text behind an index; empty text for kNoText.
    const QString& text(quint32 index) const;

    // Builders, used by the store while it reads the rows.
    quint32 intern(const char* utf8, int bytes);
    void append(const Row& row)
    {
        if (size_ % kChunkRows == 0)
            chunks_.emplace_back(new Row[kChunkRows]);
        at(size_++) = row;
    }
    // Puts the rows in this order: order[i] is the position, in the order they were appended, of the row
    // that comes i-th (a permutation). The rows stay where they are; the order is kept beside them.
    void set_order(std::vector<quint32> order) { order_ = std::move(order); }

private:
    // The rows in chunks of a fixed size: a list that grows never holds a copy of itself on the way, as
    // a vector that doubles does (a 40-year list is 1.8 million rows of 24 bytes).
    static constexpr size_t kChunkBits = 16;
    static constexpr size_t kChunkRows = size_t(1) << kChunkBits;
    Row& at(size_t i) { return chunks_[i >> kChunkBits][i & (kChunkRows - 1)]; }
    const Row& at(size_t i) const { return chunks_[i >> kChunkBits][i & (kChunkRows - 1)]; }

    std::vector<std::unique_ptr<Row[]>> chunks_;
    size_t size_ = 0;
    std::vector<quint32> order_; // empty: the order of appending
    QVector<QString> texts_;
    QHash<QByteArray, quint32> index_;
};
