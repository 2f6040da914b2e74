// The status and priority of an equipment item on the purchase list.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

// The stored and shown status texts, from needed to bought.
class EquipmentStatus
{
public:
    enum Member { REQUIRED, IN_PROGRESS, PURCHASED };

    static QString value(Member member);
    // "Требуется", "В процессе", "Закуплено".
    static QStringList get_all();
};

// The purchase priority: a number stored in equipment.priority (1 is the most urgent) and a name.
class EquipmentPriority
{
public:
    enum Member { HIGH, MEDIUM, LOW };

    static int priority_value(Member member);
    static QString display_name(Member member);
    // (number, display name) from high to low.
    static QList<QPair<int, QString>> get_all();
    // The name of the priority with this number; "Низкий" for any other value, or no value.
    static QString get_display_name(const QVariant& value);
};

// The category of an item on the purchase list: the first word of its name, ended by any white space
// (the no-break space of pasted names included); empty for a name of blanks.
QString equipment_category(const QString& item_name);
