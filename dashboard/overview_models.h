// The two lists of the overview: the upcoming events and the period's operations, as table models
// (an operations list of a long period holds hundreds of thousands of rows).
#pragma once

#include "store/operation_list.h"
#include "store/record.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QList>

#include <utility>

class EventsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void set_events(QList<Record> events);
    const QList<Record>& events() const { return events_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The colours of an event row by its description: text colour, and background (invalid when unchanged).
    static std::pair<QColor, QColor> colours_for(const QString& description);

private:
    QList<Record> events_;
};

class OperationsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void set_operations(OperationList operations);
    const OperationList& operations() const { return operations_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The text colour of an operation row by its type.
    static QColor colour_for(const QString& type);

private:
    OperationList operations_;
};
