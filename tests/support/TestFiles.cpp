#include "TestFiles.h"

#include <QFile>

#include <unistd.h>

namespace TestFiles {

bool Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.exists())
        f.setPermissions(f.permissions() | QFileDevice::WriteOwner);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

AddressRecord Record(const QStringList& segments)
{
    AddressRecord r;
    for (int i = 0; i < segments.size() && i < kSegmentCount; ++i)
        r.setSegment(i, segments[i]);
    return r;
}

QStringList Segments(std::initializer_list<std::pair<AdrSeg, QString>> set)
{
    QStringList out;
    for (int i = 0; i < kSegmentCount; ++i)
        out << QString();
    for (const auto& s : set)
        out[int(s.first)] = s.second;
    return out;
}

AddressRecord Person(const QString& nachname, const QString& vorname)
{
    AddressRecord r;
    r.setSegment(AdrSeg::Nachname, nachname);
    r.setSegment(AdrSeg::Vorname, vorname);
    return r;
}

QByteArray Records(const std::vector<AddressRecord>& records)
{
    QByteArray out;
    for (const AddressRecord& r : records)
        out.append(r.bytes.data(), kRecordSize);
    return out;
}

QByteArray Index(const std::vector<IndexEntry>& entries)
{
    std::vector<IndexEntry> table(1);
    table.insert(table.end(), entries.begin(), entries.end());
    return EncodeIndexEntries(table, 1, int(entries.size()));
}

bool WriteBitsEnforced()
{
    return ::geteuid() != 0;
}

} // namespace TestFiles
