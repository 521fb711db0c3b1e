// The engine on genuine Access files written by other programs (the shared
// fixtures, copied into a temp folder): which backend opens an .MDB, the
// table list, fields and values with missing ones told from empty ones,
// refused writes, database passwords in the header, and broken files.

#include "JetEngine.h"
#include "JetFiles.h"
#include "SqliteEngine.h"
#include "EngineChecks.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

QString Fixtures()
{
    return TestFiles::Sample(QStringLiteral("access/"));
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Everything a reader can get from the file as one text (values quoted,
// missing ones as NULL), and the first error on the way; the database
// opened through the given engine, naming the table it opens next.
DbError DumpAll(const QString& path, const QString& connect, QString& out, DbEngine& engine = DefaultDbEngine(),
                const QString& next = {})
{
    out.clear();
    std::unique_ptr<DbDatabase> db;
    if (DbError e = engine.openDatabase(path, {.readOnly = true, .connect = connect, .table = next}, db))
        return e;
    QList<TableInfo> tables;
    if (DbError e = db->listTables(tables))
        return e;
    for (const TableInfo& t : tables) {
        if (t.system)
            continue;
        out += QStringLiteral("[%1]\n").arg(t.name);
        std::unique_ptr<DbTable> table;
        if (DbError e = db->openTable(t.name, TableAccess::ReadOnly, table))
            return e;
        for (int i = 0; i < table->fieldCount(); ++i)
            out += table->fieldName(i) + QLatin1Char(';');
        out += QLatin1Char('\n');
        while (!table->atEnd()) {
            for (int i = 0; i < table->fieldCount(); ++i) {
                const QVariant v = table->value(i);
                out += v.isValid() ? QLatin1Char('"') + v.toString() + QLatin1Char('"') : QStringLiteral("NULL");
                out += QLatin1Char(';');
            }
            out += QLatin1Char('\n');
            if (DbError e = table->moveNext())
                return e;
        }
    }
    return {};
}

} // namespace

class TestJetEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void mdbFilesGoToTheRightBackend();
    void listsOrdinaryTables();
    void readsFieldsAndValues();
    void changedFileReadAnew();
    void tableReadWithCatalog_data();
    void tableReadWithCatalog();
    void refusesEveryWrite();
    void password_data();
    void password();
    void brokenFiles_data();
    void brokenFiles();

private:
    QString copy(const QString& fixture);
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestJetEngine::init()
{
    // Every case reads Access files written by other programs.
    REQUIRE_SAMPLES();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

QString TestJetEngine::copy(const QString& fixture)
{
    const QString target = dir_->filePath(fixture);
    QFile::remove(target);
    if (!QFile::copy(Fixtures() + fixture, target))
        return {};
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

void TestJetEngine::mdbFilesGoToTheRightBackend()
{
    const QString jet = copy(QStringLiteral("adressen16_jet4.mdb"));
    const QString ours = dir_->filePath(QStringLiteral("OWN.MDB"));
    {
        std::unique_ptr<DbDatabase> db;
        CHECK_OK(DefaultDbEngine().createDatabase(ours, kDbLocaleGeneral, DbFormat::Version20, db));
        CHECK_OK(db->defineTable(QStringLiteral("Adressen"), {FieldDef::text(QStringLiteral("Nummer:"), 5)}));
    }
    QVERIFY(dynamic_cast<JetEngine*>(DefaultDbEngine().backendFor(QString(), jet).get()));
    QVERIFY(dynamic_cast<SqliteEngine*>(DefaultDbEngine().backendFor(QString(), ours).get()));
    // A file of neither kind goes to the own backend, which says why it fails.
    const QString text = dir_->filePath(QStringLiteral("TEXT.MDB"));
    QVERIFY(WriteAll(text, QByteArray("Nummer;Name\r\n1;Meier\r\n")));
    QVERIFY(dynamic_cast<SqliteEngine*>(DefaultDbEngine().backendFor(QString(), text).get()));

    for (const QString& path : {jet, ours}) {
        std::unique_ptr<DbDatabase> db;
        CHECK_OK(DefaultDbEngine().openDatabase(path, {.readOnly = true, .connect = QStringLiteral(";")}, db));
        QList<TableInfo> tables;
        CHECK_OK(db->listTables(tables));
        QCOMPARE(tables.value(0).name.toLower(), QStringLiteral("adressen"));
    }
    std::unique_ptr<DbDatabase> db;
    const DbError e = DefaultDbEngine().openDatabase(text, {.readOnly = true}, db);
    QVERIFY(e);
    QVERIFY(!db);
}

void TestJetEngine::listsOrdinaryTables()
{
    const QString path = copy(QStringLiteral("nwind.mdb"));
    std::unique_ptr<DbDatabase> db;
    CHECK_OK(DefaultDbEngine().openDatabase(path, {.readOnly = true, .connect = QStringLiteral(";")}, db));
    QList<TableInfo> tables;
    CHECK_OK(db->listTables(tables));
    QStringList ordinary, system;
    for (const TableInfo& t : tables)
        (t.system ? system : ordinary) << t.name;
    ordinary.sort();
    QCOMPARE(ordinary,
             (QStringList{QStringLiteral("Categories"), QStringLiteral("Customers"), QStringLiteral("Employees"),
                          QStringLiteral("Order Details"), QStringLiteral("Orders"), QStringLiteral("Products"),
                          QStringLiteral("Shippers"), QStringLiteral("Suppliers"), QStringLiteral("Umsätze")}));
    QVERIFY(system.contains(QStringLiteral("MSysObjects")));
    for (const QString& name : system)
        QVERIFY2(name.startsWith(QLatin1String("MSys")), qPrintable(name));
    // Ordinary tables come first.
    QVERIFY(!tables.first().system);

    // A Jet 3 table reads to its end, its text decoded from Windows-1252.
    std::unique_ptr<DbTable> table;
    CHECK_OK(db->openTable(QStringLiteral("Shippers"), TableAccess::ReadOnly, table));
    int rows = 0;
    for (; !table->atEnd(); ++rows)
        CHECK_OK(table->moveNext());
    QVERIFY(rows > 0);
    QCOMPARE(db->openTable(QStringLiteral("Nirgends"), TableAccess::ReadOnly, table).number, DbErr::TableNotFound);
}

void TestJetEngine::readsFieldsAndValues()
{
    const QString path = copy(QStringLiteral("adressen16_jet4.mdb"));
    std::unique_ptr<DbDatabase> db;
    CHECK_OK(DefaultDbEngine().openDatabase(path, {.readOnly = true, .connect = QStringLiteral(";")}, db));
    QList<TableInfo> tables;
    CHECK_OK(db->listTables(tables));
    QCOMPARE(tables.first(), (TableInfo{QStringLiteral("Adressen"), false}));

    const QStringList names = {"NUMMER",  "TITEL",    "VORNAME", "NACHNAME", "ANREDE", "FIRMA 1", "FIRMA 2", "FIRMA 3",
                               "STRASSE", "POSTFACH", "PLZ",     "ORT",      "LAND",   "TELEFON", "TELEFAX", "NOTIZ"};
    QList<FieldDef> fields;
    CHECK_OK(db->tableDefinition(QStringLiteral("adressen"), fields));
    QCOMPARE(fields.size(), names.size());
    for (int i = 0; i < fields.size(); ++i) {
        QCOMPARE(fields.at(i).name, names.at(i));
        QCOMPARE(fields.at(i).type, FieldType::Text);
        QCOMPARE(fields.at(i).size, i == 0 ? 5 : 30);
    }

    std::unique_ptr<DbTable> t;
    CHECK_OK(db->openTable(QStringLiteral("Adressen"), TableAccess::ReadOnly, t));
    for (int pass = 0; pass < 2; ++pass) { // and again after moveFirst
        QVERIFY(!t->atEnd());
        QCOMPARE(t->value(0), QVariant(QStringLiteral("00001")));
        QCOMPARE(t->value(QStringLiteral("vorname")), QVariant(QStringLiteral("Müller € ß")));
        QCOMPARE(t->value(QStringLiteral("NACHNAME")).typeId(), QMetaType::QString); // empty, not missing
        QCOMPARE(t->value(QStringLiteral("NACHNAME")).toString(), QString());
        QCOMPARE(t->value(QStringLiteral("FIRMA 1")), QVariant(QStringLiteral("Firma & Co")));
        for (const char* missing : {"TITEL", "ANREDE", "NOTIZ"})
            QVERIFY2(!t->value(QString::fromLatin1(missing)).isValid(), missing);
        CHECK_OK(t->moveNext());
        QCOMPARE(t->value(0), QVariant(QStringLiteral("00002")));
        QCOMPARE(t->value(QStringLiteral("VORNAME")), QVariant(QString()));
        QCOMPARE(t->value(QStringLiteral("ANREDE")), QVariant(QStringLiteral("  lead")));
        for (const char* missing : {"NACHNAME", "FIRMA 1", "NOTIZ"})
            QVERIFY2(!t->value(QString::fromLatin1(missing)).isValid(), missing);
        CHECK_OK(t->moveNext());
        QVERIFY(t->atEnd());
        QVERIFY(!t->value(0).isValid());
        QCOMPARE(t->moveNext().number, DbErr::NoCurrentRecord);
        CHECK_OK(t->moveFirst());
    }
    // Reading inside a transaction, as the import does.
    DbTransaction tx(*db);
    CHECK_OK(tx.error());
    CHECK_OK(tx.commit());

    // The other Jet 4 file reads whole as well (a date table).
    QString dump;
    CHECK_OK(DumpAll(copy(QStringLiteral("DateTestDatabase.mdb")), QStringLiteral(";"), dump));
    QVERIFY2(dump.startsWith(QLatin1String("[DateTest]\n")), qPrintable(dump.left(200)));
    QVERIFY(dump.count(QLatin1Char('\n')) > 2);
}

// The engine answers a repeated open of the same bytes from the reader's
// last answer; a file whose bytes changed (its size the same) is read anew.
// The UTF-8 bytes of a value are those of its text.
void TestJetEngine::changedFileReadAnew()
{
    const QString path = copy(QStringLiteral("adressen16_jet4.mdb"));
    QString before;
    CHECK_OK(DumpAll(path, QStringLiteral(";"), before));
    QString again;
    CHECK_OK(DumpAll(path, QStringLiteral(";"), again));
    QCOMPARE(again, before);

    QByteArray bytes = ReadAll(path);
    // Jet 4 keeps the text compressed (one byte a character) or in UTF-16.
    const QByteArray compressed("Firma & Co");
    const QByteArray wide = QByteArray::fromRawData(reinterpret_cast<const char*>(u"Firma & Co"), 20);
    qsizetype at = bytes.indexOf(compressed);
    if (at < 0)
        at = bytes.indexOf(wide);
    QVERIFY(at >= 0);
    bytes[at] = 'G';
    QVERIFY(WriteAll(path, bytes));
    QString after;
    CHECK_OK(DumpAll(path, QStringLiteral(";"), after));
    QVERIFY2(after.contains(QLatin1String("\"Girma & Co\"")), qPrintable(after));
    QCOMPARE(QString(after).replace(QLatin1String("Girma"), QLatin1String("Firma")), before);

    std::unique_ptr<DbDatabase> db;
    CHECK_OK(DefaultDbEngine().openDatabase(path, {.readOnly = true, .connect = QStringLiteral(";")}, db));
    std::unique_ptr<DbTable> t;
    CHECK_OK(db->openTable(QStringLiteral("Adressen"), TableAccess::ReadOnly, t));
    int rows = 0;
    while (!t->atEnd()) {
        for (int i = 0; i < t->fieldCount(); ++i) {
            QByteArrayView utf8;
            bool missing = false;
            QVERIFY(t->textBytes(i, utf8, missing));
            const QVariant value = t->value(i);
            QCOMPARE(missing, !value.isValid());
            if (!missing)
                QCOMPARE(QString::fromUtf8(utf8), value.toString());
        }
        ++rows;
        CHECK_OK(t->moveNext());
    }
    QCOMPARE(rows, 2);
}

// An open that names its next table reads it with the catalog: whatever
// the name (one of the list, in another letter case, none of it), the
// database gives what an open without the name gives.
void TestJetEngine::tableReadWithCatalog_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("next");
    QTest::newRow("Jet 4, the table") << "adressen16_jet4.mdb"
                                      << "Adressen";
    QTest::newRow("Jet 4, another letter case") << "adressen16_jet4.mdb"
                                                << "ADRESSEN";
    QTest::newRow("Jet 3, a later table") << "nwind.mdb"
                                          << "Shippers";
    QTest::newRow("Jet 3, no such table") << "nwind.mdb"
                                          << "Nirgends";
}

void TestJetEngine::tableReadWithCatalog()
{
    QFETCH(QString, fixture);
    QFETCH(QString, next);
    const QString path = copy(fixture);
    QString plain, named;
    JetEngine one, other;
    CHECK_OK(DumpAll(path, QStringLiteral(";"), plain, one));
    CHECK_OK(DumpAll(path, QStringLiteral(";"), named, other, next));
    QCOMPARE(named, plain);
    std::unique_ptr<DbDatabase> db;
    JetEngine third;
    CHECK_OK(third.openDatabase(path, {.readOnly = true, .connect = QStringLiteral(";"), .table = next}, db));
    std::unique_ptr<DbTable> table;
    const DbError e = db->openTable(next, TableAccess::ReadOnly, table);
    QCOMPARE(e.number, plain.contains(QLatin1Char('[') + next + QLatin1Char(']'), Qt::CaseInsensitive)
                           ? 0
                           : int(DbErr::TableNotFound));
}

void TestJetEngine::refusesEveryWrite()
{
    const QString path = copy(QStringLiteral("adressen16_jet4.mdb"));
    const QByteArray before = ReadAll(path);
    JetEngine engine;
    std::unique_ptr<DbDatabase> db;
    QCOMPARE(engine.createDatabase(dir_->filePath(QStringLiteral("NEU.MDB")), kDbLocaleGeneral, DbFormat::Version20, db)
                 .number,
             DbErr::ReadOnly);
    // Even an open that asks for writing gets a reader.
    CHECK_OK(DefaultDbEngine().openDatabase(path, {.exclusive = true, .readOnly = false}, db));
    QCOMPARE(db->defineTable(QStringLiteral("Neu"), {FieldDef::text(QStringLiteral("A"), 10)}).number, DbErr::ReadOnly);
    std::unique_ptr<DbTable> t;
    QCOMPARE(db->openTable(QStringLiteral("Adressen"), TableAccess::Writable, t).number, DbErr::ReadOnly);
    CHECK_OK(db->openTable(QStringLiteral("Adressen"), TableAccess::ReadOnly, t));
    QCOMPARE(t->addNew().number, DbErr::ReadOnly);
    QCOMPARE(t->edit().number, DbErr::ReadOnly);
    QCOMPARE(t->setValue(0, QStringLiteral("x")).number, DbErr::ReadOnly);
    QCOMPARE(t->update().number, DbErr::ReadOnly);
    QCOMPARE(t->value(0), QVariant(QStringLiteral("00001")));
    // A table stays readable after its database was closed.
    db->close();
    CHECK_OK(t->moveNext());
    QCOMPARE(t->value(0), QVariant(QStringLiteral("00002")));
    t->close();
    QCOMPARE(t->moveNext().number, DbErr::Closed);
    QCOMPARE(ReadAll(path), before);
}

void TestJetEngine::password_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("password");
    QTest::newRow("Jet 3") << "nwind.mdb"
                           << "Geheim99";
    QTest::newRow("Jet 4") << "adressen16_jet4.mdb"
                           << "Kennwort€ä";
    QTest::newRow("Jet 4, 20 characters") << "adressen16_jet4.mdb"
                                          << "abcdefghij0123456789";
}

void TestJetEngine::password()
{
    QFETCH(QString, fixture);
    QFETCH(QString, password);
    const QByteArray plain = ReadAll(Fixtures() + fixture);
    QVERIFY(!plain.isEmpty());
    if (fixture == QLatin1String("nwind.mdb"))
        QCOMPARE(plain.mid(0x42, 4), QByteArray("\x86\xFB\xEC\x37"));
    const QString path = dir_->filePath(QStringLiteral("KENNWORT.MDB"));
    QVERIFY(WriteAll(path, JetFiles::WithPassword(plain, password)));

    const auto open = [&](const QString& connect) {
        std::unique_ptr<DbDatabase> db;
        const DbError e = DefaultDbEngine().openDatabase(path, {.readOnly = true, .connect = connect}, db);
        return bool(db) == !e ? e.number : -1;
    };
    QCOMPARE(open(QStringLiteral(";")), DbErr::PasswordNeeded);
    QCOMPARE(open(QString()), DbErr::PasswordNeeded);
    QCOMPARE(open(QStringLiteral(";PWD=falsch;")), DbErr::PasswordNeeded);
    QCOMPARE(open(QStringLiteral(";PWD=%1;").arg(password.toUpper())), DbErr::PasswordNeeded);
    QCOMPARE(open(QStringLiteral(";PWD=%1;").arg(password.left(password.size() - 1))), DbErr::PasswordNeeded);
    QCOMPARE(open(QStringLiteral(";PWD=%1;").arg(password)), DbErr::None);

    // With the right password the file reads as the unprotected one does.
    QString expected, got;
    CHECK_OK(DumpAll(Fixtures() + fixture, QStringLiteral(";"), expected));
    CHECK_OK(DumpAll(path, QStringLiteral(";PWD=%1;").arg(password), got));
    QCOMPARE(got, expected);
    // An unprotected file opens with any password part.
    CHECK_OK(DumpAll(Fixtures() + fixture, QStringLiteral(";PWD=egal;"), got));
}

void TestJetEngine::brokenFiles_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("page");
    // Cut after every page count, and every page overwritten with bytes that
    // make its pointers and offsets point past the end.
    for (const char* fixture : {"adressen16_jet4.mdb", "DateTestDatabase.mdb"}) {
        const qsizetype pages = QFileInfo(Fixtures() + QLatin1String(fixture)).size() / 4096;
        for (int p = 0; p < pages; ++p) {
            QTest::addRow("%s cut to %d pages", fixture, p) << fixture << "cut" << p;
            QTest::addRow("%s page %d all FF", fixture, p) << fixture << "ff" << p;
        }
        QTest::addRow("%s cut inside the last page", fixture) << fixture << "midpage" << 0;
        QTest::addRow("%s unknown version", fixture) << fixture << "version" << 0;
        QTest::addRow("%s garbage after the signature", fixture) << fixture << "garbage" << 0;
    }
    QTest::addRow("signature only") << "adressen16_jet4.mdb"
                                    << "signature" << 0;
    QTest::addRow("nwind cut to 40 pages") << "nwind.mdb"
                                           << "cut" << 40;
}

void TestJetEngine::brokenFiles()
{
    QFETCH(QString, fixture);
    QFETCH(QString, damage);
    QFETCH(int, page);
    QByteArray bytes = ReadAll(Fixtures() + fixture);
    const int pageSize = bytes.at(0x14) == 0 ? 2048 : 4096;
    if (damage == QLatin1String("cut"))
        bytes.truncate(qsizetype(page) * pageSize);
    else if (damage == QLatin1String("ff"))
        bytes.replace(qsizetype(page) * pageSize, pageSize, QByteArray(pageSize, '\xFF'));
    else if (damage == QLatin1String("midpage"))
        bytes.chop(100);
    else if (damage == QLatin1String("version"))
        bytes[0x14] = 7;
    else if (damage == QLatin1String("garbage"))
        for (qsizetype i = 0x14; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919) >> 3);
    else if (damage == QLatin1String("signature"))
        bytes.truncate(0x14);
    const QString path = dir_->filePath(QStringLiteral("KAPUTT.MDB"));
    QVERIFY(WriteAll(path, bytes));

    // Either an error on the way, or (where only unused pages were hit) the
    // whole content of the intact file: never a part of it reported as all.
    QString intact, got;
    CHECK_OK(DumpAll(Fixtures() + fixture, QStringLiteral(";"), intact));
    const DbError e = DumpAll(path, QStringLiteral(";"), got);
    if (!e)
        QCOMPARE(got, intact);
    else
        QVERIFY(!e.text.isEmpty());

    // Read with the catalog in one start, the damage is told by the same
    // error (a damaged catalog by the open, a damaged table by its open).
    const QString first = intact.mid(1, intact.indexOf(QLatin1Char(']')) - 1);
    QString plain, named;
    JetEngine one, other;
    const DbError alone = DumpAll(path, QStringLiteral(";"), plain, one);
    const DbError withTable = DumpAll(path, QStringLiteral(";"), named, other, first);
    QCOMPARE(withTable.number, alone.number);
    QCOMPARE(withTable.text, alone.text);
    QCOMPARE(withTable.german, alone.german);
    QCOMPARE(named, plain);
}

QTEST_GUILESS_MAIN(TestJetEngine)
#include "tst_jetengine.moc"
