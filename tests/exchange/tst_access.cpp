// The MS-Access export: the database read back by our own engine, by
// mdbtools and by the JavaScript mdb-reader, over several pages; the free
// space check, replacing a read-only file, and failed exports.

#include "AccessExport.h"

#include "DbEngine.h"
#include "FileHelpers.h"
#include "FileFaults.h"
#include "StoreFixture.h"
#include "TableExamples.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

#include <cerrno>

using namespace TestFiles;
using namespace TableExamples;

Q_DECLARE_METATYPE(AccessVersion)

namespace {

const QString kNodeReader = QStringLiteral(VENNACOR_NODE_READERS "/read-mdb.mjs");
const QString kMissing = QStringLiteral("<null>");

QString Run(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return QString();
    if (exitCode)
        *exitCode = p.exitCode();
    else if (p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString Text(const QJsonValue& v)
{
    return v.isNull() || v.isUndefined() ? kMissing : v.toString();
}

struct Readback {
    QStringList tables;
    QStringList columns;
    Rows rows;
};

// Our own engine (libmdb underneath) reading the file as an import would.
bool ReadOwn(const QString& path, Readback& out, QString& error)
{
    std::unique_ptr<DbDatabase> db;
    if (DbError e = DefaultDbEngine().openDatabase(path, {.readOnly = true}, db)) {
        error = e.text;
        return false;
    }
    QList<TableInfo> tables;
    db->listTables(tables);
    for (const TableInfo& t : tables)
        if (!t.system)
            out.tables << t.name;
    std::unique_ptr<DbTable> table;
    if (DbError e = db->openTable(QStringLiteral("Adressen"), TableAccess::ReadOnly, table)) {
        error = e.text;
        return false;
    }
    for (int i = 0; i < table->fieldCount(); ++i)
        out.columns << table->fieldName(i);
    for (; !table->atEnd(); table->moveNext()) {
        QStringList row;
        for (int i = 0; i < table->fieldCount(); ++i) {
            const QVariant v = table->value(i);
            row << (v.isValid() ? v.toString() : kMissing);
        }
        out.rows << row;
    }
    return true;
}

// mdbtools' command-line programs: the table list, the schema and the rows
// as JSON lines. They leave an empty text out of its line as they do a
// missing value, so both read as empty here; our engine and mdb-reader tell
// them apart.
bool ReadMdbtools(const QString& path, Readback& out, QString& schema)
{
    const QString tables = Run(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), path});
    if (tables.isEmpty())
        return false;
    out.tables = tables.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    schema = Run(QStringLiteral("mdb-schema"), {path, QStringLiteral("access")});
    const QString json = Run(QStringLiteral("mdb-json"), {path, QStringLiteral("Adressen")});
    for (const QString& line : json.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        QStringList row;
        for (const QString& c : AccessExportColumnNames())
            row << o.value(c).toString();
        out.rows << row;
    }
    return true;
}

bool HaveNodeReader()
{
    return !QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty() &&
           QFile::exists(QStringLiteral(VENNACOR_NODE_READERS "/node_modules/mdb-reader/package.json"));
}

bool ReadMdbReader(const QString& path, Readback& out, QList<int>* sizes = nullptr)
{
    const QString text = Run(QStringLiteral("node"), {kNodeReader, path, QStringLiteral("Adressen")});
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    if (o.isEmpty())
        return false;
    for (const QJsonValue& t : o[QStringLiteral("tables")].toArray())
        out.tables << t.toString();
    for (const QJsonValue& c : o[QStringLiteral("columns")].toArray()) {
        out.columns << c[QStringLiteral("name")].toString();
        if (c[QStringLiteral("type")].toString() != QLatin1String("text"))
            return false;
        if (sizes)
            *sizes << c[QStringLiteral("size")].toInt();
    }
    for (const QJsonValue& r : o[QStringLiteral("rows")].toArray()) {
        QStringList row;
        for (const QJsonValue& v : r.toArray())
            row << Text(v);
        out.rows << row;
    }
    return true;
}

// Many addresses with every segment full, so the rows fill many pages.
std::vector<AddressRecord> FullRecords(int count)
{
    std::vector<AddressRecord> records;
    for (int i = 0; i < count; ++i) {
        AddressRecord r;
        for (int seg = 0; seg < kSegmentCount; ++seg)
            r.setSegment(seg, QStringLiteral("%1 Größe € %2 ").arg(i).arg(seg).leftJustified(30, QLatin1Char('x')));
        records.push_back(r);
    }
    return records;
}

// The keys of the catalog's entries of every leaf page a file's catalog
// owns (page type 0x04, owner page 2), without the row pointers.
QSet<QByteArray> CatalogIndexKeys(const QByteArray& file, bool* sorted)
{
    QSet<QByteArray> keys;
    *sorted = true;
    for (qsizetype at = 0; at + 4096 <= file.size(); at += 4096) {
        const QByteArray page = file.mid(at, 4096);
        if (page.at(0) != '\x04' || qFromLittleEndian<quint32>(page.constData() + 4) != 2)
            continue;
        const int used = 4096 - 0x1E0 - qFromLittleEndian<quint16>(page.constData() + 2);
        int start = 0;
        QByteArray previous;
        for (int bit = 1; bit <= used; ++bit) {
            if (!(quint8(page.at(0x1B + bit / 8)) & (1 << (bit % 8))))
                continue;
            const QByteArray entry = page.mid(0x1E0 + start, bit - start);
            if (entry < previous)
                *sorted = false;
            previous = entry;
            keys.insert(entry.chopped(4));
            start = bit;
        }
    }
    return keys;
}

} // namespace

class TestAccess : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exportReadBack_data();
    void exportReadBack();
    void catalogIndexesAsGenuineFiles();
    void manyPages();
    void emptyDatabase();
    void freeSpaceCheck_data();
    void freeSpaceCheck();
    void replacesReadOnlyFile();
    void failedExportKeepsEarlierFile();
    void readOnlyFolderRefused();
};

void TestAccess::exportReadBack_data()
{
    QTest::addColumn<AccessVersion>("version");
    QTest::newRow("MS-Access 1.1") << AccessVersion::V11;
    QTest::newRow("MS-Access 2.0") << AccessVersion::V20;
}

void TestAccess::exportReadBack()
{
    QFETCH(AccessVersion, version);
    StoreEnv env;
    env.start(ExampleRecords(), ExampleIndex());
    QVERIFY(Show(env.prompter, ExportAccess(env.db, version)));
    const QString path = env.path(QStringLiteral("KUNDEN.MDB"));
    QCOMPARE(env.prompter.lastText(), QStringLiteral("Exportvorgang abgeschlossen!"));
    QCOMPARE(env.prompter.messages.size(), 1);
    QCOMPARE(env.displays.status.first(), QStringLiteral("Speichern der Datei ") + path);
    QCOMPARE(env.displays.status.last(), QString());
    QCOMPARE(QDir(env.dir.path()).entryList({QStringLiteral("KUNDEN.MDB*")}, QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("KUNDEN.MDB")});

    // A Jet 4 file (both items), text stored compressed: "Müller" as FF FE
    // and one byte a character.
    const QByteArray bytes = Read(path);
    QCOMPARE(bytes.size() % 4096, 0);
    QCOMPARE(bytes.left(20), QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20));
    QCOMPARE(bytes.at(0x14), '\x01');
    QVERIFY(bytes.contains(QByteArray("\xFF\xFEM\xFCller")));

    const QStringList columns = AccessExportColumnNames();
    QCOMPARE(columns.size(), 16);
    QCOMPARE(columns.first(), QStringLiteral("Nummer:"));
    QCOMPARE(columns[8], QStringLiteral("Straße:"));
    QCOMPARE(columns.last(), QStringLiteral("Notiz:"));
    // Every value is there, an empty segment as an empty text.
    const Rows expected = ExpectedRows();

    Readback own;
    QString error;
    QVERIFY2(ReadOwn(path, own, error), qPrintable(error));
    QCOMPARE(own.tables, QStringList{QStringLiteral("Adressen")});
    QCOMPARE(own.columns, columns);
    QCOMPARE(own.rows, expected);

    Readback tools;
    QString schema;
    QVERIFY(ReadMdbtools(path, tools, schema));
    QCOMPARE(tools.tables, QStringList{QStringLiteral("Adressen")});
    QCOMPARE(tools.rows, expected);
    QVERIFY2(schema.contains(QStringLiteral("[Nummer:]\t\t\tText (5)")), qPrintable(schema));
    QVERIFY2(schema.contains(QStringLiteral("[Straße:]\t\t\tText (30)")), qPrintable(schema));
    qsizetype at = 0;
    for (const QString& c : columns) {
        const qsizetype next = schema.indexOf(QLatin1Char('[') + c + QLatin1Char(']'), at);
        QVERIFY2(next > at, qPrintable(c));
        at = next;
    }
    // Each column takes zero-length values, as a property of the table.
    const QString properties = Run(QStringLiteral("mdb-prop"), {path, QStringLiteral("Adressen")});
    QCOMPARE(properties.count(QStringLiteral("AllowZeroLength: yes")), 16);

    if (!HaveNodeReader())
        QFAIL("mdb-reader is not installed: scripts/test.sh installs it into tests/node");
    Readback js;
    QList<int> sizes;
    QVERIFY(ReadMdbReader(path, js, &sizes));
    QCOMPARE(js.tables, QStringList{QStringLiteral("Adressen")});
    QCOMPARE(js.columns, columns);
    QCOMPARE(sizes.first(), 10); // bytes: two a character
    QCOMPARE(sizes.last(), 60);
    QCOMPARE(js.rows, expected);
}

// The catalog's indexes hold the keys a genuine Jet 4 file holds for the
// same objects, byte for byte, sorted.
void TestAccess::catalogIndexesAsGenuineFiles()
{
    REQUIRE_SAMPLES();
    StoreEnv env;
    env.start(ExampleRecords(), ExampleIndex());
    QVERIFY(Show(env.prompter, ExportAccess(env.db, AccessVersion::V20)));
    bool oursSorted = false;
    bool theirsSorted = false;
    const QSet<QByteArray> ours = CatalogIndexKeys(Read(env.path(QStringLiteral("KUNDEN.MDB"))), &oursSorted);
    const QSet<QByteArray> genuine = CatalogIndexKeys(
        Read(TestFiles::Sample(QStringLiteral("access/adressen16_jet4.mdb"))), &theirsSorted);
    QVERIFY(theirsSorted);
    QVERIFY(oursSorted);
    QCOMPARE(ours.size(), 2 * 17); // "Id" and "ParentIdName" for each catalog row
    QVERIFY(genuine.size() > ours.size());
    // All but the Id of "Adressen", which is the page of its definition.
    for (const QByteArray& key : ours)
        if (key != QByteArray::fromHex("7f80000010"))
            QVERIFY2(genuine.contains(key), key.toHex().constData());
    QVERIFY(ours.contains(QByteArray::fromHex("7f80000010")));
}

// Rows over many data pages: the usage map finds every page, in order.
void TestAccess::manyPages()
{
    StoreEnv env;
    const int count = 1500;
    env.start(FullRecords(count));
    QVERIFY(Show(env.prompter, ExportAccess(env.db, AccessVersion::V20)));
    const QString path = env.path(QStringLiteral("KUNDEN.MDB"));
    QVERIFY(Read(path).size() > 100 * 4096);

    const std::vector<AddressRecord> records = FullRecords(count);
    const auto check = [&](const Rows& rows) {
        QCOMPARE(rows.size(), count);
        for (int i : {0, 1, 776, count - 1}) {
            QCOMPARE(rows[i][0], QString::number(i + 1));
            for (int seg = 0; seg < kSegmentCount; ++seg)
                QCOMPARE(rows[i][1 + seg], records[size_t(i)].segment(seg));
        }
    };
    Readback own;
    QString error;
    QVERIFY2(ReadOwn(path, own, error), qPrintable(error));
    check(own.rows);
    Readback tools;
    QString schema;
    QVERIFY(ReadMdbtools(path, tools, schema));
    check(tools.rows);
    if (!HaveNodeReader())
        QFAIL("mdb-reader is not installed: scripts/test.sh installs it into tests/node");
    Readback js;
    QVERIFY(ReadMdbReader(path, js));
    check(js.rows);
}

void TestAccess::emptyDatabase()
{
    StoreEnv env;
    env.start({});
    QVERIFY(Show(env.prompter, ExportAccess(env.db, AccessVersion::V11)));
    const QString path = env.path(QStringLiteral("KUNDEN.MDB"));
    Readback tools;
    QString schema;
    QVERIFY(ReadMdbtools(path, tools, schema));
    QCOMPARE(tools.tables, QStringList{QStringLiteral("Adressen")});
    QVERIFY(tools.rows.isEmpty());
    if (!HaveNodeReader())
        QFAIL("mdb-reader is not installed: scripts/test.sh installs it into tests/node");
    Readback js;
    QVERIFY(ReadMdbReader(path, js));
    QCOMPARE(js.columns.size(), 16);
    QVERIFY(js.rows.isEmpty());
}

void TestAccess::freeSpaceCheck_data()
{
    QTest::addColumn<double>("freeSpace");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("65599") << 65599.0 << false;
    QTest::newRow("65600") << 65600.0 << true;
}

void TestAccess::freeSpaceCheck()
{
    QFETCH(double, freeSpace);
    QFETCH(bool, allowed);
    StoreEnv env;
    env.start(ExampleRecords(), ExampleIndex());
    env.db.freeSpace = freeSpace;
    QCOMPARE(Show(env.prompter, ExportAccess(env.db, AccessVersion::V20)), allowed);
    const QString path = env.path(QStringLiteral("KUNDEN.MDB"));
    QCOMPARE(QFile::exists(path), allowed);
    if (!allowed) {
        QCOMPARE(env.prompter.lastText(),
                 QStringLiteral("Der Exportvorgang benötigt mindestens\r\n64kB freien Speicher auf ") +
                     DriveOf(env.db.basePath));
        QCOMPARE(env.prompter.messages.last().icon, MsgIcon::Critical);
        QVERIFY(env.displays.status.isEmpty());
    }
}

// An earlier export made read-only is replaced without a question.
void TestAccess::replacesReadOnlyFile()
{
    StoreEnv env;
    env.start(ExampleRecords(), ExampleIndex());
    const QString path = env.path(QStringLiteral("KUNDEN.MDB"));
    QVERIFY(Write(path, QByteArrayLiteral("older export")));
    QCOMPARE(SetFileAttributes(path, 33), 0);
    QVERIFY(Show(env.prompter, ExportAccess(env.db, AccessVersion::V11)));
    QCOMPARE(env.prompter.messages.size(), 1);
    QCOMPARE(env.prompter.lastText(), QStringLiteral("Exportvorgang abgeschlossen!"));
    Readback own;
    QString error;
    QVERIFY2(ReadOwn(path, own, error), qPrintable(error));
    QCOMPARE(own.rows.size(), 3);
}

// A failed write keeps the earlier file whole and leaves nothing beside it.
void TestAccess::failedExportKeepsEarlierFile()
{
    StoreEnv env;
    env.start(ExampleRecords(), ExampleIndex());
    const QString path = env.path(QStringLiteral("KUNDEN.MDB"));
    const QByteArray earlier = QByteArrayLiteral("earlier database");
    QVERIFY(Write(path, earlier));

    FileFaults::Inject(FileFaults::Op::Write, 1, ENOSPC);
    const bool done = Show(env.prompter, ExportAccess(env.db, AccessVersion::V20));
    FileFaults::Clear();
    QVERIFY(!done);
    QCOMPARE(env.prompter.lastText(), QStringLiteral("Fehler Nr. 61 beim Exportvorgang!\r\nAuf dem Datenträger ist "
                                                     "nicht genügend Speicherplatz frei. (No space left on device)"));
    QCOMPARE(env.prompter.messages.last().icon, MsgIcon::Critical);
    QCOMPARE(Read(path), earlier);
    QCOMPARE(env.displays.status.last(), QString());
    QCOMPARE(QDir(env.dir.path()).entryList({QStringLiteral("KUNDEN.MDB*")}, QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("KUNDEN.MDB")});
}

void TestAccess::readOnlyFolderRefused()
{
    REQUIRE_WRITE_BITS();
    WriteProtectedFolderRefused(QStringLiteral("KUNDEN.MDB"), [](StoreEnv& env) {
        return Show(env.prompter, ExportAccess(env.db, AccessVersion::V11));
    });
}

QTEST_GUILESS_MAIN(TestAccess)
#include "tst_access.moc"
