// The status and priority of an equipment item.
#include "store/equipment_types.h"

#include "store/record.h"

QString EquipmentStatus::value(Member member)
{
    switch (member) {
    case REQUIRED:
        return QStringLiteral("Требуется");
    case IN_PROGRESS:
        return QStringLiteral("В процессе");
    case PURCHASED:
        return QStringLiteral("Закуплено");
    }
    return QString();
}

QStringList EquipmentStatus::get_all()
{
    return {value(REQUIRED), value(IN_PROGRESS), value(PURCHASED)};
}

int EquipmentPriority::priority_value(Member member)
{
    return static_cast<int>(member) + 1;
}

QString EquipmentPriority::display_name(Member member)
{
    switch (member) {
    case HIGH:
        return QStringLiteral("Высокий");
    case MEDIUM:
        return QStringLiteral("Средний");
    case LOW:
        return QStringLiteral("Низкий");
    }
    return QString();
}

QList<QPair<int, QString>> EquipmentPriority::get_all()
{
    QList<QPair<int, QString>> all;
    for (Member m : {HIGH, MEDIUM, LOW})
        all.append({priority_value(m), display_name(m)});
    return all;
}

QString EquipmentPriority::get_display_name(const QVariant& value)
{
    if (!is_no_value(value)) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        for (Member m : {HIGH, MEDIUM, LOW}) {
            if (ok && number == priority_value(m))
                return display_name(m);
        }
    }
    return display_name(LOW);
}

QString equipment_category(const QString& item_name)
{
    // Character by character rather than by a regular expression: a pattern gives up on text that is no
    // valid UTF-16 (a lone surrogate of a broken paste) and would return the whole name as its first word.
    // White space is what QString::trimmed removes, so a stored name begins with its category.
    int start = 0;
    const int n = item_name.size();
    while (start < n && item_name.at(start).isSpace())
        ++start;
    int end = start;
    while (end < n && !item_name.at(end).isSpace())
        ++end;
    return item_name.mid(start, end - start);
}
