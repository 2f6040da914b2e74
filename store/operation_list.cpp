// The compact list of a period's money movements.
#include "store/operation_list.h"

const QString& OperationList::text(quint32 index) const
{
    static const QString empty;
    if (index == kNoText || index >= static_cast<quint32>(texts_.size()))
        return empty;
    return texts_[static_cast<int>(index)];
}

quint32 OperationList::intern(const char* utf8, int bytes)
{
    const QByteArray key = QByteArray::fromRawData(utf8, bytes);
    const auto found = index_.constFind(key);
    if (found != index_.constEnd())
        return found.value();
    const quint32 index = static_cast<quint32>(texts_.size());
    texts_.append(QString::fromUtf8(utf8, bytes));
    index_.insert(QByteArray(utf8, bytes), index);
    return index;
}

void OperationList::reorder(std::vector<quint32>& order)
{
    // In place, one cycle of the permutation at a time, so that a long list is never held twice;
    // a finished position is marked by pointing at itself.
    for (quint32 start = 0; start < order.size(); ++start) {
        if (order[start] == start)
            continue;
        const Row first = rows_[start];
        quint32 to = start;
        for (;;) {
            const quint32 from = order[to];
            order[to] = to;
            if (from == start) {
                rows_[to] = first;
                break;
            }
            rows_[to] = rows_[from];
            to = from;
        }
    }
}
