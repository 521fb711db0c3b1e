#pragma once
// The help list's entries as a list model for the list view LstHilfsListe;
// the hidden item data (the index position) is Qt::UserRole.

#include "HelpList.h"

#include <QAbstractListModel>

class HelpListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit HelpListModel(QObject* parent = nullptr) : QAbstractListModel(parent) { }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const HelpList& entries() const { return list_; }
    void refreshFull(Database& db, int seg);
    // Each row removed and inserted is announced on its own, so the view
    // keeps its place and the rest of the list is not laid out again.
    void refreshSingle(Database& db, int seg, int position);
    // HelpList::Update and HelpList::Resync.
    void update(Database& db, int seg, int position);
    void resync(Database& db, int seg, const std::vector<int>& changedRecords);
    // HelpList::Reorganised.
    void reorganised(Database& db, int seg, const std::vector<int>& changedRecords);
    void clear();
    // After the database sort: every entry's item data becomes its row + 1.
    void renumber();

private:
    void replace(Database& db, int seg, int position, bool updated);

    HelpList list_;
};
