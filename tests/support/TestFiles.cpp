#include "TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

QStringList WorkedExampleSegments()
{
    return Segments({{AdrSeg::Titel, QStringLiteral("Dr.")},
                     {AdrSeg::Vorname, QStringLiteral("Hans")},
                     {AdrSeg::Nachname, QStringLiteral("Meier")},
                     {AdrSeg::Firma1, QStringLiteral("Muster GmbH")},
                     {AdrSeg::Strasse, QStringLiteral("Hauptstr. 1")},
                     {AdrSeg::Plz, QStringLiteral("12345")},
                     {AdrSeg::Ort, QStringLiteral("Musterstadt")},
                     {AdrSeg::Telefon, QStringLiteral("0123 456")},
                     {AdrSeg::Notiz, QStringLiteral("Kunde")}});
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

QByteArray LiveIndex(const std::vector<int>& records)
{
    std::vector<IndexEntry> entries;
    for (int r : records)
        entries.push_back(IndexEntry::Live(r));
    return Index(entries);
}

bool WriteBitsEnforced()
{
    // Asked of the kernel rather than guessed from the user id: root whose
    // capabilities to override file modes were dropped is refused too.
    static const bool enforced = [] {
        char name[] = "/tmp/vennacor-wbits-XXXXXX";
        const QByteArray tmp = qgetenv("TMPDIR");
        QByteArray pattern = (tmp.isEmpty() ? QByteArray("/tmp") : tmp) + "/vennacor-wbits-XXXXXX";
        int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            fd = ::mkstemp(name);
            pattern = name;
        }
        if (fd < 0)
            return ::geteuid() != 0;
        ::close(fd);
        ::chmod(pattern.constData(), 0444);
        const int w = ::open(pattern.constData(), O_WRONLY);
        const bool refused = w < 0 && errno == EACCES;
        if (w >= 0)
            ::close(w);
        ::unlink(pattern.constData());
        return refused;
    }();
    return enforced;
}

void UsePrivateRuntimeFolder()
{
    static QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
}

bool WriteBitsRequired()
{
    return qgetenv("VENNACOR_REQUIRE_WRITE_BITS") == "1";
}

QString SamplesFolder()
{
    const QString given = qEnvironmentVariable("VENNACOR_SAMPLES");
    if (!given.isEmpty())
        return QFileInfo(given).isDir() ? QFileInfo(given).absoluteFilePath() : QString();
    const QFileInfo beside(QStringLiteral(VENNACOR_SOURCE_DIR "/../shared/fixtures"));
    return beside.isDir() ? beside.canonicalFilePath() : QString();
}

QString SamplesLookedIn()
{
    const QString given = qEnvironmentVariable("VENNACOR_SAMPLES");
    if (!given.isEmpty())
        return given + QStringLiteral(" (VENNACOR_SAMPLES)");
    return QDir::cleanPath(QStringLiteral(VENNACOR_SOURCE_DIR "/../shared/fixtures"));
}

QString Sample(const QString& relative)
{
    return SamplesFolder() + QLatin1Char('/') + relative;
}

bool SamplesRequired()
{
    return qgetenv("VENNACOR_REQUIRE_SAMPLES") == "1";
}

void NoteSampleSkip(const char* testFunction)
{
    const QByteArray log = qgetenv("VENNACOR_SAMPLE_SKIPS");
    if (log.isEmpty())
        return;
    // One write of a short line to a file opened for appending: the lines of
    // test programs running side by side never mix.
    const QByteArray line = QCoreApplication::applicationName().toLocal8Bit() +
                            "::" + QByteArray(testFunction ? testFunction : "") + '\n';
    const int fd = ::open(log.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
    ::close(fd);
}

bool IsRoot()
{
    return ::geteuid() == 0;
}

bool RootTestsRequired()
{
    return qgetenv("VENNACOR_REQUIRE_ROOT_TESTS") == "1";
}

bool PlantLink(const QString& target, const QString& link, unsigned owner)
{
    const QByteArray native = QFile::encodeName(link);
    if (::symlink(QFile::encodeName(target).constData(), native.constData()) != 0)
        return false;
    if (owner == ::geteuid() || ::lchown(native.constData(), uid_t(owner), gid_t(-1)) == 0)
        return true;
    ::unlink(native.constData());
    return false;
}

} // namespace TestFiles
