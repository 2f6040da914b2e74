// The two lists of the overview as table models.
#include "dashboard/overview_models.h"

#include "app/formatters.h"

#include <QBrush>
#include <QHash>

namespace {

// The column titles of the events list. Their number is also the column count, so a title added
// here needs its case in EventsModel::data, at the same position.
const QStringList& event_headers()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList headers = {QStringLiteral("Дата"), QStringLiteral("Событие"),
                                        QStringLiteral("ТС/Водитель"), QStringLiteral("Детали")};
    return headers;
}

// The same arrangement for the operations list: the position of a title is the column number that
// OperationsModel::data switches on, with the amount at 4.
const QStringList& operation_headers()
{
    static const QStringList headers = {QStringLiteral("Дата"), QStringLiteral("Тип"), QStringLiteral("Категория"),
                                        QStringLiteral("ТС"), QStringLiteral("Сумма")};
    return headers;
}

} // namespace

void EventsModel::set_events(QList<Record> events)
{
    // The list may change only between these two calls: the reset tells attached views to drop
    // their old indexes and ask for the row count again.
    beginResetModel();
    events_ = std::move(events);
    endResetModel();
}

int EventsModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent gets 0; only the invisible root has the events
    // under it.
    return parent.isValid() ? 0 : events_.size();
}

int EventsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : event_headers().size();
}

// Walks the rules from the top and returns at the first text found in the description. "Скоро
// замена масла", for example, passes seven rules without a match and takes the eighth: #FFA500 on
// #FFE3E0's neighbour in the table, #FFF3E0.
std::pair<QColor, QColor> EventsModel::colours_for(const QString& description)
{
    // The first matching test wins: a description naming both insurance and a licence takes insurance's colour.
    struct Rule
    {
        const char* text;
        const char* colour;
        // A null pointer here becomes an invalid QColor, which data() turns into "no background of
        // its own".
        const char* background;
    };
    static const Rule rules[] = {
        {"ОСАГО", "#FF9800", nullptr},
        {"Техосмотр", "#F44336", nullptr},
        {"Платон", "#2196F3", nullptr},
        {"Калибровка", "#9C27B0", nullptr},
        {"ВУ", "#4CAF50", nullptr},
        {"Медсправка", "#009688", nullptr},
        {"Требуется замена масла", "#FF0000", "#FFE5E5"},
        {"Скоро замена масла", "#FFA500", "#FFF3E0"},
        {"Масло в норме", "#00AA00", "#E8F5E9"},
    };
    for (const Rule& rule : rules) {
        // The texts are Cyrillic UTF-8 literals, hence fromUtf8; the colour codes are plain ASCII,
        // so QLatin1String is enough for them.
        if (description.contains(QString::fromUtf8(rule.text)))
            return {QColor(QLatin1String(rule.colour)),
                    rule.background ? QColor(QLatin1String(rule.background)) : QColor()};
    }
    return {QColor(QStringLiteral("#000000")), QColor()};
}

QVariant EventsModel::data(const QModelIndex& index, int role) const
{
    // A valid index has no negative row, so only the upper bound is left to check; it catches an
    // index kept from a longer list.
    if (!index.isValid() || index.row() >= events_.size())
        return {};
    const Record& event = events_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0:
            return event.text(QStringLiteral("date"));
        case 1:
            return event.text(QStringLiteral("description"));
        case 2:
            // The same preference as in the start-up notice: vehicle first, then driver, else an
            // empty text.
            if (event.contains(QStringLiteral("vehicle")))
                return event.text(QStringLiteral("vehicle"));
            if (event.contains(QStringLiteral("driver")))
                return event.text(QStringLiteral("driver"));
            return QString();
        case 3:
            return event.text(QStringLiteral("extra_info"));
        }
        return {};
    case Qt::ForegroundRole:
        // The column is not looked at, so the whole row takes the colour of its description.
        return QBrush(colours_for(event.text(QStringLiteral("description"))).first);
    case Qt::BackgroundRole: {
        const QColor background = colours_for(event.text(QStringLiteral("description"))).second;
        // An empty QVariant leaves the background to the view, which keeps its alternating row
        // colours; a brush made from an invalid colour would not say that.
        return background.isValid() ? QVariant(QBrush(background)) : QVariant();
    }
    default:
        return {};
    }
}

QVariant EventsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < event_headers().size())
        return event_headers().at(section);
    // Everything else goes to the base class, which numbers the rows from 1 in the vertical
    // header.
    return QAbstractTableModel::headerData(section, orientation, role);
}

void OperationsModel::set_operations(OperationList operations)
{
    // The same reset as for events. It also serves to empty the model: the overview passes an
    // empty list before it reads a new period.
    beginResetModel();
    operations_ = std::move(operations);
    endResetModel();
}

int OperationsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : operations_.size();
}

int OperationsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : operation_headers().size();
}

// Looks the type up as a whole, unlike the substring search of EventsModel::colours_for: a type
// that differs by one letter gets the black default.
QColor OperationsModel::colour_for(const QString& type)
{
    static const QHash<QString, QColor> colours = {
        {QStringLiteral("Доход"), QColor(QStringLiteral("#4CAF50"))},
        {QStringLiteral("Расход"), QColor(QStringLiteral("#F44336"))},
        {QStringLiteral("Налог"), QColor(QStringLiteral("#FF9800"))},
        {QStringLiteral("Инфраструктура"), QColor(QStringLiteral("#9C27B0"))},
        {QStringLiteral("Техобслуживание"), QColor(QStringLiteral("#2196F3"))},
    };
    return colours.value(type, QColor(QStringLiteral("#000000")));
}

QVariant OperationsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= operations_.size())
        return {};
    // Only a reference is taken, so no row is copied for a cell; the texts are fetched through the
    // list that owns the row.
    const OperationList::Row& row = operations_.row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0:
            return operations_.text(row.date);
        case 1:
            return operations_.text(row.type);
        case 2:
            return operations_.text(row.category);
        case 3:
            return operations_.text(row.license_plate);
        case 4:
            // The cell carries the formatted text, not the number, so a reader of this role cannot
            // calculate or sort by amount with it.
            return format_currency(row.amount);
        }
        return {};
    case Qt::TextAlignmentRole:
        // Only the amounts are aligned to the right; the other columns keep the view's default.
        // The flags are cast to int to fit into a QVariant.
        if (index.column() == 4)
            return QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    case Qt::ForegroundRole:
        return QBrush(colour_for(operations_.text(row.type)));
    default:
        return {};
    }
}

QVariant OperationsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < operation_headers().size())
        return operation_headers().at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
