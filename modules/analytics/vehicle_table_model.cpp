// The per-vehicle table model and its sort by value.
#include "modules/analytics/vehicle_table_model.h"

#include "app/formatters.h"

#include <QBrush>
#include <QColor>
#include <QFont>

#include <cmath>

namespace analytics {

namespace {

// Turns one period's figures into table rows and serves them to a view, to a sorting proxy and to
// an export. set_figures rebuilds rows_, and the later reads work from that copy. cell_value gives
// a cell's raw value, with an invalid QVariant where nothing is known; data passes it through
// cell_text for display or hands it out as it is under Qt::UserRole, and export_row makes its own
// cells from it. lessThan compares those raw values after the row kinds, so a change in cell_value
// reaches the display, the sort order and the export together.
double kopecks(double roubles)
{
    // std::round takes halves away from zero: 0.125 becomes 12.5, then 13, then 0.13, and -0.125
    // becomes -0.13.
    return std::round(roubles * 100.0) / 100.0;
}

QVariant optional_value(const std::optional<double>& v)
{
    return v ? QVariant(*v) : QVariant();
}

// The cell's value: text for the names, a number for the figures, no value where nothing is known.
QVariant cell_value(RowKind kind, const VehicleFigures& f, int column)
{
    const bool vehicle = kind == RowKind::VEHICLE;
    switch (column) {
    case PLATE:
        return f.plate;
    case MODEL:
        return f.model;
    case INCOME:
        return f.income;
    case EXPENSE:
        return f.expense;
    case MAINTENANCE:
        return f.maintenance;
    case PROFIT:
        return f.profit();
    case PROFITABILITY:
        return f.profitability();
    case KM:
        // A summary row gets no distance whatever its km holds, and a vehicle without km gets none
        // either, which keeps an unknown distance apart from a distance of 0.
        return vehicle && f.km ? QVariant(*f.km) : QVariant();
    case COST_PER_KM:
        return vehicle ? optional_value(f.cost_per_km()) : QVariant();
    case INCOME_PER_KM:
        return vehicle ? optional_value(f.income_per_km()) : QVariant();
    default:
        return QVariant();
    }
}

QString cell_text(RowKind kind, int column, const QVariant& value)
{
    if (column == PLATE || column == MODEL)
        return value.toString();
    if (!value.isValid()) // a distance unknown for a vehicle; nothing for the summary rows
        return kind == RowKind::VEHICLE ? no_data_text() : QString();
    if (column == KM)
        return format_mileage(value.toDouble());
    if (column == PROFITABILITY)
        return QString::number(value.toDouble(), 'f', 1) + QStringLiteral(" %");
    return format_currency(value.toDouble());
}

} // namespace

QString no_data_text()
{
    return QStringLiteral("нет данных");
}

VehicleTableModel::VehicleTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void VehicleTableModel::set_figures(const PeriodFigures& figures)
{
    // The reset brackets the whole rebuild, so attached views and proxies drop their indexes and
    // read the row count anew. Five vehicles give seven rows, as the two summary rows are added
    // even when there are no vehicles.
    beginResetModel();
    rows_.clear();
    for (const VehicleFigures& v : figures.vehicles)
        rows_.append({RowKind::VEHICLE, v});
    rows_.append({RowKind::NO_VEHICLE, figures.no_vehicle});
    // Only the sums are filled in; profit and profitability come from the VehicleFigures methods
    // for this row as for the others.
    VehicleFigures total;
    total.plate = QStringLiteral("ИТОГО");
    total.income = figures.total_income;
    total.expense = figures.total_expense;
    total.maintenance = figures.total_maintenance;
    rows_.append({RowKind::TOTAL, total});
    endResetModel();
}

int VehicleTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_.size();
}

int VehicleTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

// headerData picks a title by its column number, so this list has to keep the order and the length
// of the Column enum.
QStringList VehicleTableModel::headers()
{
    return {QStringLiteral("ТС"),
            QStringLiteral("Модель"),
            QStringLiteral("Доходы"),
            QStringLiteral("Расходы"),
            QStringLiteral("Техобслуживание"),
            QStringLiteral("Прибыль"),
            QStringLiteral("Рентабельность"),
            QStringLiteral("Пробег, км"),
            QStringLiteral("Расход на 1 км"),
            QStringLiteral("Доход на 1 км")};
}

QVariant VehicleTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The base class answers the rest, which gives the vertical header its row numbers counted
    // from 1.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= COLUMN_COUNT)
        return QAbstractTableModel::headerData(section, orientation, role);
    return headers().at(section);
}

QVariant VehicleTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= COLUMN_COUNT)
        return QVariant();
    const Row& row = rows_.at(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return cell_text(row.kind, column, cell_value(row.kind, row.figures, column));
    case Qt::UserRole:
        return cell_value(row.kind, row.figures, column);
    case row_kind_role:
        return static_cast<int>(row.kind);
    case Qt::TextAlignmentRole:
        return column == PLATE || column == MODEL ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                                  : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // Both cells follow the sign of the profit, so they turn red together; a profit of exactly
        // 0 keeps the default colour.
        if ((column == PROFIT || column == PROFITABILITY) && row.figures.profit() < 0)
            return QBrush(QColor("#D32F2F"));
        if (row.kind == RowKind::VEHICLE && !row.figures.active && column == PLATE)
            return QBrush(QColor("#808080"));
        return QVariant();
    case Qt::ToolTipRole:
        if (row.kind == RowKind::VEHICLE && !row.figures.active && column == PLATE)
            return QStringLiteral("ТС удалено из парка");
        return QVariant();
    case Qt::FontRole:
        if (row.kind == RowKind::TOTAL) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return QVariant();
    default:
        return QVariant();
    }
}

// The row counts in this model's own order, not in that of a sorted proxy, and must lie between 0
// and rowCount() - 1, because at() takes no other index.
QVariantList VehicleTableModel::export_row(int row) const
{
    QVariantList cells;
    const Row& r = rows_.at(row);
    for (int column = 0; column < COLUMN_COUNT; ++column) {
        const QVariant value = cell_value(r.kind, r.figures, column);
        // Figures go out as numbers, not as formatted text: km as an integer and the others,
        // profitability included, with up to two decimals, where the display shows profitability
        // with one.
        if (column == PLATE || column == MODEL)
            cells << value;
        else if (!value.isValid())
            cells << (r.kind == RowKind::VEHICLE ? QVariant(no_data_text()) : QVariant());
        else if (column == KM)
            cells << value.toLongLong();
        else
            cells << kopecks(value.toDouble());
    }
    return cells;
}

bool VehicleSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // Qt sorts descending by asking lessThan(right, left); answering by the order keeps a "last" row last.
    const bool ascending = sortOrder() == Qt::AscendingOrder;
    // The kinds compare by their enum values, 0 for a vehicle up to 2 for the totals. In
    // descending order Qt asks lessThan(totals, vehicle), and 2 > 0 answers true, which puts the
    // vehicle first.
    const int left_kind = left.data(row_kind_role).toInt();
    const int right_kind = right.data(row_kind_role).toInt();
    if (left_kind != right_kind)
        return ascending ? left_kind < right_kind : left_kind > right_kind;
    const QVariant a = left.data(Qt::UserRole);
    const QVariant b = right.data(Qt::UserRole);
    if (a.isValid() != b.isValid())
        return ascending ? !b.isValid() : !a.isValid(); // no value last
    // Two cells without a value count as equal; answering true both ways round would break the
    // strict ordering that the sort relies on.
    if (!a.isValid())
        return false;
    // Names compare by QString's operator <, which goes by character codes: case matters and the
    // locale does not.
    if (a.userType() == QMetaType::QString || b.userType() == QMetaType::QString)
        return a.toString() < b.toString();
    return a.toDouble() < b.toDouble();
}

} // namespace analytics
