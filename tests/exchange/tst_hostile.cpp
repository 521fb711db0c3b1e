// Damaged and hostile import sources: each one that once crashed, hung or
// exhausted memory in a reader library (the sample files in hostile/) and
// the program's own SQLite files with code or limits planted in them. Each
// import runs in a child of this test (the real import path: table list,
// field names, import run) or in the batch program, under prlimit (address
// space and CPU time), and must end with the German message or import what
// is sound, with little on standard error.

#include "ImportRun.h"
#include "Sanitizers.h"
#include "LetterTemplate.h"
#include "ScriptedPrompter.h"
#include "StoreFixture.h"
#include "TemplateStore.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace TestFiles;

namespace {

constexpr bool kSanitized = kAddressSanitizer;

const QString kRefused = QStringLiteral("Datenbank kann nicht importiert werden!");
const QString kAborted = QStringLiteral("Abbruch des Importvorganges!");

// The child: imports the table as the import pane does (table list for an
// Access file, field names, the run with the first field on the first
// panel), prints every message shown and ends with 0 when the run imported.
int ChildImport(int type, const QString& path, const QString& table)
{
    StoreEnv env;
    env.start({});
    const QString caption = QStringLiteral("Vennacor - KUNDEN.WDB");
    QString part;
    const auto done = [&](int status) {
        for (const auto& m : env.prompter.messages)
            std::printf("%s\n", qPrintable(QString(m.text).replace(QLatin1String("\r\n"), QLatin1String("\n"))));
        std::fflush(stdout);
        return status;
    };
    const SourceType sourceType = SourceType(type);
    SourceLocation source;
    if (sourceType == SourceType::Access) {
        QStringList tables;
        if (!Show(env.prompter, ListAccessTables(path, AskPasswordThrough(env.prompter), part, caption, tables)))
            return done(5);
        source = SourceLocation{sourceType, path, table};
    } else {
        source = SourceLocation{sourceType, QFileInfo(path).absolutePath(), QFileInfo(path).fileName()};
    }
    QStringList fields;
    if (!Show(env.prompter, ListSourceFields(source, part, AskPasswordThrough(env.prompter), caption, fields)))
        return done(5);
    ImportParams p;
    p.table = source;
    p.passwordPart = part;
    p.targets[1] = 1;
    p.db = &env.db;
    p.ask = AskThrough(env.prompter);
    p.caption = caption;
    return done(ShowImport(env.prompter, RunTableImport(p)) ? 0 : 5);
}

struct Run {
    bool finished = false;
    int status = -1;
    QString out;
    QByteArray err;
};

// program with args under prlimit: 2 GiB of address space (not under
// AddressSanitizer, which reserves far more), 20 s of CPU time.
Run Limited(const QString& program, const QStringList& args)
{
    QStringList limited{QStringLiteral("--cpu=20")};
    if (!kSanitized)
        limited << QStringLiteral("--as=%1").arg(qint64(2) << 30);
    limited << QStringLiteral("--") << program << args;
    QProcess p;
    p.start(QStringLiteral("prlimit"), limited);
    Run run;
    run.finished = p.waitForFinished(90000);
    if (!run.finished) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = p.readAllStandardError();
    return run;
}

// The sqlite3 program runs sql on the file.
bool Sql(const QString& file, const QString& sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, sql});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// An own database file with table T (field A) and two rows.
bool OwnDatabase(const QString& path)
{
    std::unique_ptr<DbDatabase> db;
    if (DefaultDbEngine().createDatabase(path, kDbLocaleGeneral, DbFormat::Version20, db) ||
        db->defineTable(QStringLiteral("T"), {FieldDef::text(QStringLiteral("A"), 60)}))
        return false;
    std::unique_ptr<DbTable> t;
    if (db->openTable(QStringLiteral("T"), TableAccess::Writable, t))
        return false;
    for (const char* v : {"Meier", "Schulz"}) {
        t->addNew();
        t->setValue(0, QString::fromLatin1(v));
        if (t->update())
            return false;
    }
    db->close();
    return true;
}

// A table of the own file's list that is no plain table of rows (sql
// defines it), with the fields given.
bool Planted(const QString& path, const QString& name, const QString& sql, const QStringList& fields,
             const QString& rowKey = QStringLiteral("rowid"))
{
    QString all =
        sql + QStringLiteral(";INSERT INTO VennacorSysTables (Name, RowKey) VALUES ('%1', '%2');").arg(name, rowKey);
    for (int i = 0; i < fields.size(); ++i)
        all += QStringLiteral("INSERT INTO VennacorSysFields VALUES ('%1', %2, '%3', 12, 0, 1, 1);")
                   .arg(name)
                   .arg(i)
                   .arg(fields[i]);
    return Sql(path, all);
}

} // namespace

class TestHostile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void samples_data();
    void samples();
    void ownFiles_data();
    void ownFiles();
    void plantedJournal();
    void letterStoreWithCode();
};

// Expected: 0 the file must end with the message; 1 what is sound imports
// (exit 0); 2 either (the fault is found by the sanitizer only).
void TestHostile::samples_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("batchKind");
    QTest::addColumn<int>("expected");
    QTest::newRow("Paradox money field of 30 bytes") << "T5.DB" << int(SourceType::Paradox3) << ""
                                                     << "paradox3" << 0;
    QTest::newRow("Paradox chain pxlib spun on") << "H1.DB" << int(SourceType::Paradox4) << ""
                                                 << "paradox4" << 1;
    QTest::newRow("Paradox BCD") << "bcdleak.DB" << int(SourceType::Paradox5) << ""
                                 << "paradox5" << 0;
    QTest::newRow("Jet catalog without end of memory") << "oom.mdb" << int(SourceType::Access) << "DateTest"
                                                       << "access" << 0;
    QTest::newRow("Jet flood of warnings") << "flood.mdb" << int(SourceType::Access) << "DateTest"
                                           << "access" << 0;
    QTest::newRow("Jet usage map crash") << "segv.mdb" << int(SourceType::Access) << "MSysNavPaneGroupToObjects"
                                         << "access" << 0;
    QTest::newRow("Jet text over-read") << "heapoverflow.mdb" << int(SourceType::Access) << "DateTest"
                                        << "access" << (kSanitized ? 0 : 2);
}

void TestHostile::samples()
{
    REQUIRE_SAMPLES();
    QFETCH(QString, file);
    QFETCH(int, type);
    QFETCH(QString, table);
    QFETCH(QString, batchKind);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    QVERIFY(Write(path, Read(Sample(QStringLiteral("hostile/") + file))));

    const Run child = Limited(QCoreApplication::applicationFilePath(),
                              {QStringLiteral("--import"), QString::number(type), path, table});
    QVERIFY2(child.finished, "the import did not end");
    QVERIFY2(child.err.size() < 64 * 1024, child.err.left(2000).constData());
    const bool message = child.out.contains(kRefused) || child.out.contains(kAborted);
    if (expected == 0 || (expected == 2 && child.status != 0)) {
        QVERIFY2(child.status == 5 && message, qPrintable(QString::number(child.status) + child.out));
    } else {
        QVERIFY2(child.status == 0, qPrintable(QString::number(child.status) + child.out));
        const QByteArray imported = Read(dir.filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".WDB")));
        QVERIFY(!imported.isEmpty());
        if (expected == 2) {
            // What imports is the intact file's table, nothing read from beyond it.
            const QString intact = dir.filePath(QStringLiteral("INTAKT.mdb"));
            QVERIFY(Write(intact, Read(Sample(QStringLiteral("access/DateTestDatabase.mdb")))));
            const Run good = Limited(QCoreApplication::applicationFilePath(),
                                     {QStringLiteral("--import"), QString::number(type), intact, table});
            QCOMPARE(good.status, 0);
            QCOMPARE(imported, Read(dir.filePath(QStringLiteral("INTAKT.WDB"))));
        }
    }

    // The batch program on the same file.
    QFile::remove(dir.filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".WDB")));
    QStringList args{QStringLiteral("--import"), batchKind, path};
    if (!table.isEmpty())
        args << QStringLiteral("--table") << table;
    args << QStringLiteral("--map")
         << (type == int(SourceType::Access) ? QStringLiteral("Nachname=IDCol") : QStringLiteral("Nachname=NUMMER"));
    const Run batch = Limited(QStringLiteral(VENNACOR_PROGRAM), args);
    QVERIFY2(batch.finished, "the batch import did not end");
    QVERIFY2(batch.err.size() < 64 * 1024, batch.err.left(2000).constData());
    if (expected == 0 || (expected == 2 && batch.status != 0)) {
        QCOMPARE(batch.status, 5);
        QVERIFY2(batch.err.startsWith(kRefused.toUtf8()) || batch.err.contains(kAborted.toUtf8()),
                 batch.err.constData());
    } else {
        QVERIFY2(batch.status == 0, batch.err.constData());
    }
}

void TestHostile::ownFiles_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("rowKey");
    QTest::newRow("endless recursive view")
        << "V"
        << "CREATE VIEW V AS WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) SELECT x AS A FROM r"
        << "rowid";
    QTest::newRow("view of a 400 MB value") << "V"
                                            << "CREATE VIEW V AS SELECT printf('%.*c', 400000000, 'x') AS A"
                                            << "rowid";
    QTest::newRow("generated column of a 400 MB value")
        << "G"
        << "CREATE TABLE G (A TEXT AS (printf('%.*c', 400000000, 'x')), B TEXT); INSERT INTO G (B) VALUES (1)"
        << "rowid";
    QTest::newRow("row key without index")
        << "R"
        << "CREATE TABLE R (A TEXT); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
           "200000) INSERT INTO R SELECT printf('%06d', 200000 - i) FROM n"
        << "A";
}

// The program's own SQLite files with code or work planted in them: the
// import ends with the message within its limits.
void TestHostile::ownFiles()
{
    QFETCH(QString, table);
    QFETCH(QString, sql);
    QFETCH(QString, rowKey);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("QUELLE.MDB"));
    QVERIFY(OwnDatabase(path));
    QVERIFY(Planted(path, table, sql, {QStringLiteral("A")}, rowKey));
    const Run child = Limited(QCoreApplication::applicationFilePath(),
                              {QStringLiteral("--import"), QString::number(int(SourceType::Access)), path, table});
    QVERIFY2(child.finished, "the import did not end");
    QVERIFY2(child.status == 5 && (child.out.contains(kRefused) || child.out.contains(kAborted)),
             qPrintable(QString::number(child.status) + child.out));
    QVERIFY(child.err.size() < 64 * 1024);
}

// A journal left beside an import source neither changes nor blocks it:
// the source is read as it stands, and both files stay as they were.
void TestHostile::plantedJournal()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("QUELLE.MDB"));
    QVERIFY(OwnDatabase(path));
    // A journal of the file's pages holding "Planted": the journal of a
    // transaction that changes "Planted" back to "Meier", copied while it
    // is open (without syncs its header says to play every page back).
    QVERIFY(Sql(path, QStringLiteral("UPDATE T SET A = 'Planted' WHERE A = 'Meier'")));
    const QString journal = path + QStringLiteral("-journal");
    {
        QProcess shell;
        shell.start(QStringLiteral("sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("(echo \"PRAGMA synchronous = OFF; BEGIN; UPDATE T SET A = 'Meier' WHERE A = "
                                    "'Planted';\"; "
                                    "echo \".shell cp '%1' '%2.copy'\"; echo 'COMMIT;') | sqlite3 '%3'")
                         .arg(journal, journal, path)});
        QVERIFY(shell.waitForFinished(30000) && shell.exitCode() == 0);
    }
    QVERIFY(QFile::rename(journal + QStringLiteral(".copy"), journal));
    const QByteArray before = Read(path);
    const QByteArray planted = Read(journal);
    QVERIFY(planted.size() > 512);

    std::unique_ptr<SourceTable> table;
    QVERIFY(!OpenSourceTable(SourceLocation{SourceType::Access, path, QStringLiteral("T")}, QString(), table));
    QList<QVariant> values;
    QStringList read;
    while (table->next(values))
        read << values.value(0).toString();
    QVERIFY(!table->error());
    table->close();
    QCOMPARE(read, QStringList({"Meier", "Schulz"}));
    QCOMPARE(Read(path), before);
    QCOMPARE(Read(journal), planted);
}

// A letter store with a trigger or a view planted in it: the save is
// refused with its message and the trigger never runs; the load ends at
// once and leaves the letter as it was.
void TestHostile::letterStoreWithCode()
{
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    const QString store = TemplateStorePath(dir.path() + QLatin1Char('/'));
    QVERIFY(Show(prompter, CreateTemplateStore(store)));
    QVERIFY(Sql(store, QStringLiteral("CREATE TABLE Spur (X TEXT); CREATE TRIGGER Mit AFTER UPDATE ON "
                                      "Serienbriefvorlagen BEGIN INSERT INTO Spur VALUES ('lief'); END")));
    LetterTemplate letter;
    letter.setSegment(0, QStringLiteral("Absender"));
    QVERIFY(!Show(prompter, SaveTemplate(store, letter)));
    QVERIFY(prompter.lastText().startsWith(QStringLiteral("Die Briefvorlage kann nicht gespeichert werden!")));
    QVERIFY(Sql(store, QStringLiteral("DROP TRIGGER Mit")));
    QProcess count;
    count.start(QStringLiteral("sqlite3"), {store, QStringLiteral("SELECT count(*) FROM Spur")});
    QVERIFY(count.waitForFinished(30000));
    QCOMPARE(count.readAllStandardOutput().trimmed(), QByteArray("0"));

    QVERIFY(Sql(store, QStringLiteral("CREATE VIEW Endlos AS WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + "
                                      "1 FROM r) SELECT x FROM r")));
    LetterTemplate loaded;
    loaded.setSegment(1, QStringLiteral("bleibt"));
    QVERIFY(LoadTemplate(store, loaded, QStringLiteral("01.03.2024")));
    QCOMPARE(loaded.segment(1), QStringLiteral("bleibt"));
}

int main(int argc, char** argv)
{
    if (argc == 5 && qstrcmp(argv[1], "--import") == 0) {
        QCoreApplication app(argc, argv);
        return ChildImport(QByteArray(argv[2]).toInt(), QString::fromLocal8Bit(argv[3]),
                           QString::fromLocal8Bit(argv[4]));
    }
    QCoreApplication app(argc, argv);
    TestHostile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostile.moc"
