#include "HelpList.h"

#include "Charset.h"
#include "Database.h"

#include <algorithm>

namespace {

bool IsFill(char c)
{
    return c == ' ' || c == '\0';
}

} // namespace

const QString HelpList::kBlankText = QStringLiteral("®");

QString HelpList::entryText(QByteArrayView rawSegment)
{
    qsizetype n = rawSegment.size();
    while (n > 0 && IsFill(rawSegment[n - 1]))
        --n;
    return n == 0 ? kBlankText : Ansi::Decode(rawSegment.first(n));
}

QString HelpList::entryText(const AddressRecord& record, int seg)
{
    return entryText(record.rawSegment(seg));
}

void HelpList::RefreshFull(Database& db, int seg)
{
    entries_.clear();
    const int last = std::min(db.liveCount, kMaxEntries);
    if (last < 1)
        return;

    AddressBlock block;
    block.Load(db, 1, last);

    entries_.reserve(size_t(last));
    QString text = kBlankText; // a failed read repeats the text read before it
    for (int i = 1; i <= last; ++i) {
        if (const char* record = block.record(i))
            text = entryText(QByteArrayView(record + SegmentOffset(seg), kSegmentWidth));
        entries_.push_back(Entry{text, i, order_.key(text)});
    }
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.key.compare(b.key) < 0; });
}

HelpList::Change HelpList::RefreshSingle(Database& db, int seg, int position)
{
    Change change;
    change.removedRow = rowOfPosition(position);
    if (change.removedRow >= 0)
        entries_.erase(entries_.begin() + change.removedRow);
    if (position < 1 || position > kMaxEntries)
        return change;

    AddressRecord scratch; // stays blank when the read fails
    db.ReadAddress(position, scratch);
    Entry entry{entryText(scratch, seg), position, {}};
    entry.key = order_.key(entry.text);
    const auto at = std::upper_bound(entries_.begin(), entries_.end(), entry.key,
                                     [](const HelpListOrder::SortKey& k, const Entry& e) { return k.compare(e.key) < 0; });
    change.insertedRow = int(at - entries_.begin());
    entries_.insert(at, std::move(entry));
    return change;
}

int HelpList::rowOfPosition(int position) const
{
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [position](const Entry& e) { return e.position == position; });
    return it == entries_.end() ? -1 : int(it - entries_.begin());
}

std::vector<int> HelpList::positionsInListOrder() const
{
    std::vector<int> positions;
    positions.reserve(entries_.size());
    for (const Entry& e : entries_)
        positions.push_back(e.position);
    return positions;
}

void HelpList::renumber()
{
    for (size_t k = 0; k < entries_.size(); ++k)
        entries_[k].position = int(k) + 1;
}
