#pragma once
// The help list's entries as a list model for the list view LstHilfsListe;
// the hidden item data (the index position) is Qt::UserRole.

#include "HelpList.h"

#include <QAbstractListModel>

class HelpListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit HelpListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const HelpList& entries() const { return list_; }
    void refreshFull(Database& db, int seg);
    void refreshSingle(Database& db, int seg, int position);
    void clear();
    // After the database sort: every entry's item data becomes its row + 1.
    void renumber();

private:
    HelpList list_;
};
