#include "HelpListModel.h"

int HelpListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : list_.size();
}

QVariant HelpListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= list_.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return list_.text(index.row());
    if (role == Qt::UserRole)
        return list_.position(index.row());
    return {};
}

void HelpListModel::refreshFull(Database& db, int seg)
{
    beginResetModel();
    list_.RefreshFull(db, seg);
    endResetModel();
}

void HelpListModel::replace(Database& db, int seg, int position, bool updated)
{
    const int row = list_.rowOfPosition(position);
    if (row >= 0) {
        beginRemoveRows(QModelIndex(), row, row);
        list_.removeRow(row);
        endRemoveRows();
    }
    auto pending = updated ? list_.placeUpdated(db, seg, position) : list_.placeSingle(db, seg, position);
    if (pending) {
        beginInsertRows(QModelIndex(), pending->row(), pending->row());
        list_.insert(std::move(*pending));
        endInsertRows();
    }
}

void HelpListModel::refreshSingle(Database& db, int seg, int position)
{
    replace(db, seg, position, false);
}

void HelpListModel::update(Database& db, int seg, int position)
{
    if (list_.tiesOutOfOrder()) {
        beginResetModel();
        list_.sortTiesByPosition();
        endResetModel();
    }
    replace(db, seg, position, true);
}

void HelpListModel::resync(Database& db, int seg, const std::vector<int>& changedRecords)
{
    beginResetModel();
    list_.Resync(db, seg, changedRecords);
    endResetModel();
}

void HelpListModel::reorganised(Database& db, int seg, const std::vector<int>& changedRecords)
{
    beginResetModel();
    list_.Reorganised(db, seg, changedRecords);
    endResetModel();
}

void HelpListModel::clear()
{
    beginResetModel();
    list_.clear();
    endResetModel();
}

void HelpListModel::renumber()
{
    list_.renumber();
    if (!list_.isEmpty())
        Q_EMIT dataChanged(index(0), index(list_.size() - 1), {Qt::UserRole});
}
