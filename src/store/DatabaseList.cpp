/*
 * Moves a path to the front of a fixed array, where an empty string marks an unused slot.
 */
#include "DatabaseList.h"

void DatabaseList::AddToDatabaseList(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString wanted = path.toLower();
    int n = kSize;
    // Without a match n stays 9 and the last item is overwritten; a match at 3 shifts only items 1
    // and 2.
    for (int k = 1; k <= kSize; ++k) {
        if (items_[size_t(k - 1)].toLower() == wanted) {
            n = k;
            break;
        }
    }
    for (int k = n; k >= 2; --k)
        items_[size_t(k - 1)] = items_[size_t(k - 2)];
    items_[0] = path;
    shown_ = true;
}

QString DatabaseList::item(int k) const
{
    if (k < 1 || k > kSize)
        return QString();
    return items_[size_t(k - 1)];
}

int DatabaseList::count() const
{
    int used = 0;
    for (const QString& item : items_)
        if (!item.isEmpty())
            ++used;
    return used;
}
