#include "OverviewModel.h"

int OverviewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : table_.rowCount();
}

int OverviewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : table_.columnCount();
}

QVariant OverviewModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return table_.cell(index.row(), index.column());
}

QVariant OverviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || section < 0)
        return {};
    if (orientation == Qt::Horizontal)
        return section < table_.columnCount() ? QVariant(table_.columns()[size_t(section)].header) : QVariant();
    return section < table_.rowCount() ? QVariant(QString::number(table_.position(section))) : QVariant();
}

Qt::ItemFlags OverviewModel::flags(const QModelIndex& index) const
{
    // Cells can be marked, never edited.
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void OverviewModel::setTable(OverviewTable table)
{
    beginResetModel();
    table_ = std::move(table);
    endResetModel();
}
