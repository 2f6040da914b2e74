// The compact list of a period's money movements.
#include "store/operation_list.h"

// Keeps each distinct text once: intern() returns its position in texts_, and text() turns that
// position back into the text.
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
    // The key is a deep copy, since the lookup key above only borrows the caller's bytes.
    index_.insert(QByteArray(utf8, bytes), index);
    return index;
}
