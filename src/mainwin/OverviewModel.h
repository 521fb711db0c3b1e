#pragma once
// The overview's table as a read-only table model for the grid
// GridUebersicht: the cells of the chosen segments, the segment captions as
// the horizontal header and the index positions as the vertical header (the
// fixed first column). Texts are made only when a view asks for them.

#include "OverviewTable.h"

#include <QAbstractTableModel>

class OverviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit OverviewModel(QObject* parent = nullptr) : QAbstractTableModel(parent) { }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const OverviewTable& table() const { return table_; }
    // The snapshot the model shows from now on.
    void setTable(OverviewTable table);

private:
    OverviewTable table_;
};
