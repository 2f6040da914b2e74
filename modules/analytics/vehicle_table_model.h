// The per-vehicle table: one row per vehicle, then the row of no vehicle and the totals row. Every
// cell carries its value for sorting (Qt::UserRole), so money and distances sort by value, not by text.
#pragma once

#include "modules/analytics/fleet_figures.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QVariantList>

namespace analytics {

enum Column {
    PLATE,
    MODEL,
    INCOME,
    EXPENSE,
    MAINTENANCE,
    PROFIT,
    PROFITABILITY,
    KM,
    COST_PER_KM,
    INCOME_PER_KM,
    COLUMN_COUNT
};

// What a row stands for; the two summary rows stay below the vehicles in either sort order.
enum class RowKind { VEHICLE, NO_VEHICLE, TOTAL };

// The role that holds a row's RowKind (as int).
constexpr int row_kind_role = Qt::UserRole + 1;

// The text shown where a distance cannot be told from the readings.
QString no_data_text();

class VehicleTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit VehicleTableModel(QObject* parent = nullptr);

    void set_figures(const PeriodFigures& figures);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static QStringList headers();
    // The row's cells as the workbook takes them: texts for the names and for "нет данных", numbers
    // (money in roubles to the kopeck) for the rest, no value for a cell that does not apply.
    QVariantList export_row(int row) const;

private:
    struct Row
    {
        RowKind kind;
        VehicleFigures figures;
    };
    QList<Row> rows_;
};

// Sorts by the cells' values; a cell without a value sorts after every number, and the row of no vehicle
// and the totals row stay last, in both directions.
class VehicleSortProxy : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

} // namespace analytics
