// Helpers shared by the vehicle-service store operations.
#include "store/service_filters.h"

#include "store/record.h"

#include <algorithm>

namespace service_filters {

bool sets_condition(const QVariant& argument, const QString& all_text)
{
    if (is_no_value(argument))
        return false;
    const QString text = argument.toString();
    return !text.isEmpty() && text != all_text;
}

void sort_by_code_points(QStringList& texts)
{
    std::sort(texts.begin(), texts.end(), [](const QString& a, const QString& b) {
        const QVector<uint> ca = a.toUcs4();
        const QVector<uint> cb = b.toUcs4();
        return std::lexicographical_compare(ca.begin(), ca.end(), cb.begin(), cb.end());
    });
}

} // namespace service_filters
