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

void HelpListModel::refreshSingle(Database& db, int seg, int position)
{
    beginResetModel();
    list_.RefreshSingle(db, seg, position);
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
