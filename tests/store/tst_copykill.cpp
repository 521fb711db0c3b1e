// "Datenbank kopieren" and the ASCII save killed at random moments: whatever
// is on the disk afterwards is the old target, no target, or the whole new
// one; never new data beside an older index or without its index.
//
// The operation runs in copykill_child (the store without windows), which is
// killed with SIGKILL after a random delay within the time one uninterrupted
// run takes.

#include "Charset.h"
#include "Database.h"
#include "FileHelpers.h"
#include "ScriptedPrompter.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>

using namespace TestFiles;

namespace {

// Big enough that writing the copy takes some milliseconds.
constexpr int kRecords = 6000;

QByteArray Numbered(const QString& prefix)
{
    std::vector<AddressRecord> records;
    for (int k = 1; k <= kRecords; ++k)
        records.push_back(Person(prefix + QString::number(k)));
    return Records(records);
}

// The source's order: every record not divisible by 3 from the highest
// down, then those divisible by 3, marked deleted.
QByteArray SourceIndex()
{
    std::vector<IndexEntry> entries;
    for (int k = kRecords; k >= 1; --k)
        if (k % 3 != 0)
            entries.push_back(IndexEntry::Live(k));
    for (int k = 3; k <= kRecords; k += 3)
        entries.push_back({IndexEntry::kDeleted, std::int16_t(k)});
    return Index(entries);
}

// An older copy of as many records, in record order, its last ten deleted:
// with the same entry count, its index would be trusted beside the new data.
QByteArray OldIndex()
{
    std::vector<IndexEntry> entries;
    for (int k = 1; k <= kRecords; ++k)
        entries.push_back({k > kRecords - 10 ? IndexEntry::kDeleted : IndexEntry::kLive, std::int16_t(k)});
    return Index(entries);
}

// The Nachnamen of the live addresses, in order, of the database dataPath
// (opened as the next start of the program would).
QStringList Opened(const QString& dataPath)
{
    ScriptedPrompter prompter;
    Database db(prompter);
    const qsizetype dot = dataPath.lastIndexOf(QLatin1Char('.'));
    db.basePath = dataPath.left(dot);
    db.dataExtension = dataPath.mid(dot);
    SetFileAttributes(dataPath, kAttrArchive); // as opening makes it writable
    db.dataFile = db.OpenDataFile(dataPath);
    db.LoadIndex();
    QStringList names;
    if (!db.dataFile.isOpen())
        return names;
    for (int k = 1; k <= db.liveCount; ++k) {
        AddressRecord r;
        names << (db.ReadAddress(k, r) ? r.segment(AdrSeg::Nachname) : QStringLiteral("?"));
    }
    return names;
}

// Files a killed run left beside their targets under a temporary name.
void RemoveStaged(const QString& folder)
{
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files))
        if (name.count(QLatin1Char('.')) > 1)
            QFile::remove(dir.filePath(name));
}

QString Child()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/copykill_child");
}

// Starts the child; waits for "ready", then lets it run for delayUs (−1:
// to its end) and kills it. When it was not killed: the time from "ready"
// to "done", in µs, the operation's own (not the process's end after it,
// which a sanitizer build makes long with its leak check).
qint64 Run(const QStringList& args, qint64 delayUs)
{
    QProcess child;
    child.start(Child(), args);
    if (!child.waitForStarted(10000))
        return -1;
    while (!child.canReadLine())
        if (!child.waitForReadyRead(10000))
            return -1;
    child.readLine(); // "ready"
    QElapsedTimer clock;
    clock.start();
    if (delayUs >= 0) {
        QThread::usleep(quint64(delayUs));
        child.kill();
        child.waitForFinished(20000);
        return clock.nsecsElapsed() / 1000;
    }
    while (!child.canReadLine())
        if (!child.waitForReadyRead(20000))
            return -1;
    const qint64 span = clock.nsecsElapsed() / 1000;
    child.waitForFinished(20000);
    if (child.readLine() != "done\n" || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return -1;
    return span;
}

} // namespace

class TestCopyKill : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void killedAtRandomMoments_data();
    void killedAtRandomMoments();
};

void TestCopyKill::killedAtRandomMoments_data()
{
    QTest::addColumn<bool>("ascii");
    QTest::addColumn<int>("kills");
    QTest::newRow("Datenbank kopieren") << false << 50;
    QTest::newRow("ASCII save") << true << 20;
}

void TestCopyKill::killedAtRandomMoments()
{
    QFETCH(bool, ascii);
    QFETCH(int, kills);
    QVERIFY2(QFileInfo::exists(Child()), qPrintable(Child()));

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("KUNDEN.WDB"));
    const QByteArray data = Numbered(QStringLiteral("Neu "));
    QVERIFY(Write(source, data));
    QVERIFY(Write(dir.filePath(QStringLiteral("KUNDEN.WID")), SourceIndex()));
    const QStringList expected = Opened(source);
    QCOMPARE(expected.size(), kRecords - kRecords / 3);

    // The target pair and what an older one of that name holds.
    QTemporaryDir targetDir;
    const QString target = ascii ? dir.filePath(QStringLiteral("KUNDEN.DBK"))
                                 : targetDir.filePath(QStringLiteral("KOPIE.WDB"));
    const QString targetIndex = ascii ? dir.filePath(QStringLiteral("KUNDEN.IDX"))
                                      : targetDir.filePath(QStringLiteral("KOPIE.WID"));
    const QByteArray oldData = Numbered(QStringLiteral("Alt "));
    const QByteArray newData = ascii ? AnsiToOem(data) : data;
    const QStringList args = ascii ? QStringList{QStringLiteral("ascii"), source}
                                   : QStringList{QStringLiteral("copy"), source, target};
    auto putOldTarget = [&] {
        RemoveStaged(QFileInfo(target).path());
        QFile::remove(target);
        QFile::remove(targetIndex);
        return Write(target, oldData) && Write(targetIndex, OldIndex());
    };

    // One run to its end gives the time a run takes.
    QVERIFY(putOldTarget());
    const qint64 span = Run(args, -1);
    QVERIFY2(span > 0, "the child did not finish cleanly");
    QCOMPARE(Read(target), newData);
    QCOMPARE(Read(targetIndex), SourceIndex());

    int oldKept = 0;
    int absent = 0;
    int complete = 0;
    for (int run = 0; run < kills; ++run) {
        QVERIFY(putOldTarget());
        const qint64 delay = qint64(QRandomGenerator::global()->bounded(double(span) * 1.3));
        QVERIFY(Run(args, delay) >= 0);
        RemoveStaged(QFileInfo(target).path());
        const QString where = QStringLiteral("killed after %1 of %2 µs").arg(delay).arg(span);

        if (!QFileInfo::exists(target)) {
            ++absent;
            continue;
        }
        const QByteArray onDisk = Read(target);
        const QByteArray indexOnDisk = Read(targetIndex);
        if (onDisk == oldData) {
            QVERIFY2(indexOnDisk == OldIndex(), qPrintable(where + QStringLiteral(": old data, other index")));
            ++oldKept;
            continue;
        }
        QVERIFY2(onDisk == newData, qPrintable(where + QStringLiteral(": data neither old nor new")));
        QVERIFY2(indexOnDisk == SourceIndex(), qPrintable(where + QStringLiteral(": new data, other index")));
        if (!ascii)
            QVERIFY2(Opened(target) == expected, qPrintable(where));
        ++complete;
    }
    qInfo("%d kills: %d old target kept, %d target absent, %d complete copies (a run takes %lld µs)", kills, oldKept,
          absent, complete, span);
    // The kills fell before and after the moment the copy took its name.
    QVERIFY(complete > 0);
    QVERIFY(oldKept + absent > 0);
}

QTEST_GUILESS_MAIN(TestCopyKill)
#include "tst_copykill.moc"
