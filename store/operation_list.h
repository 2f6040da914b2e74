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

// An array that grows by fixed chunks: a long period's list (1.8 million rows for forty years) never holds
// a copy of itself on the way, as a vector that doubles does, nor room for twice its rows.
template<typename T> class ChunkedArray
{
public:
    void push_back(const T& value)
    {
        if (size_ % kChunk == 0)
            chunks_.emplace_back(new T[kChunk]);
        chunks_[size_ / kChunk][size_ % kChunk] = value;
        ++size_;
    }
    const T& operator[](size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
    size_t size() const { return size_; }

private:
    static constexpr size_t kChunk = size_t(1) << 16;
    std::vector<std::unique_ptr<T[]>> chunks_;
    size_t size_ = 0;
};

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
    const Row& row(int i) const
    {
        const size_t n = static_cast<size_t>(i);
        return rows_[order_.empty() ? n : order_[n]];
    }
    // The text behind an index; empty text for kNoText.
    const QString& text(quint32 index) const;

    // Builders, used by the store while it reads the rows.
    quint32 intern(const char* utf8, int bytes);
    void append(const Row& row) { rows_.push_back(row); }
    // Puts the rows in this order: order[i] is the position, in the order they were appended, of the row
    // that comes i-th (a permutation). The rows stay where they are; the order is kept beside them.
    void set_order(std::vector<quint32> order) { order_ = std::move(order); }

private:
    ChunkedArray<Row> rows_;
    std::vector<quint32> order_; // empty: the order of appending
    QVector<QString> texts_;
    QHash<QByteArray, quint32> index_;
};
