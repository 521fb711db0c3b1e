#pragma once
// The database list: the full data file paths of the nine databases used
// last, the most recent first, shown as the items of the submenu
// "Datenbank-Liste". A plain value; reading it from and writing it to the
// settings is the caller's business.

#include <QString>

#include <array>

class DatabaseList {
public:
    static constexpr int kSize = 9;

    // Puts path at the top. An item equal to path in lower case is taken out
    // of its place (so a path differing only in letter case replaces it);
    // without one the oldest item drops out. The list is shown from then on.
    // An empty path changes nothing.
    void AddToDatabaseList(const QString& path);

    // Item k, 1-based; empty for an unused slot or k outside 1..9.
    QString item(int k) const;
    // The submenu stays hidden until the list first receives a path.
    bool isShown() const { return shown_; }
    // The number of items with text.
    int count() const;

private:
    std::array<QString, kSize> items_;
    bool shown_ = false;
};
