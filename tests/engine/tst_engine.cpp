// The database engine on real SQLite files in a temp folder: creation,
// definitions, rows, values, transactions, names and values that look like
// SQL, open modes, the backend registry, and a writer killed mid-transaction.

#include "SqliteEngine.h"
#include "EngineChecks.h"
#include "TestFiles.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

#include <csignal>
#include <sys/stat.h>

namespace {

// The letter store's table: 21 fields addressed by position.
QList<FieldDef> LetterFields()
{
    QList<FieldDef> f = {FieldDef::text(QStringLiteral("Brieftitel"), 100),
                         FieldDef::text(QStringLiteral("Absender"), 255),
                         FieldDef::text(QStringLiteral("Zusatztext"), 255)};
    for (int i = 1; i <= 4; ++i)
        f << FieldDef::text(QStringLiteral("Kurzzeichen%1").arg(i), 20);
    f << FieldDef::text(QStringLiteral("BetrifftFeld"), 100) << FieldDef::text(QStringLiteral("Anredefeld"), 30)
      << FieldDef::memo(QStringLiteral("BriefInhalt")) << FieldDef::yesNo(QStringLiteral("KurzZeichen"));
    for (int i = 1; i <= 10; ++i)
        f << FieldDef::text(QStringLiteral("Rand%1").arg(i), 5);
    return f;
}

// Values as the raw file holds them: "NULL", or typeof:value.
QStringList RawColumn(const QString& path, const QString& sql)
{
    QStringList out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                if (sqlite3_column_type(stmt, 0) == SQLITE_NULL)
                    out << QStringLiteral("NULL");
                else
                    out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                                             sqlite3_column_bytes(stmt, 0));
            }
        }
        sqlite3_finalize(stmt);
    } else {
        out << QStringLiteral("cannot open");
    }
    sqlite3_close(db);
    return out;
}

DbOpenOptions Options(bool exclusive, bool readOnly, const QString& connect = QString())
{
    DbOpenOptions o;
    o.exclusive = exclusive;
    o.readOnly = readOnly;
    o.connect = connect;
    return o;
}

} // namespace

class TestEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void createKeepsFormatAndLocale_data();
    void createKeepsFormatAndLocale();
    void createRefusesExistingFile();
    void definitionsReadBackFromTheFile();
    void invalidDefinitions_data();
    void invalidDefinitions();
    void rowsInOrderWithMissingAndEmptyValues();
    void valueChecks_data();
    void valueChecks();
    void transactions();
    void namesAndValuesThatLookLikeSql();
    void readOnlyRefusesWrites();
    void writeProtectedFile();
    void openModes_data();
    void openModes();
    void openFailures();
    void connectText_data();
    void connectText();
    void registryPicksBackendByType();
    void killedWriterLeavesOldOrNewRows();

private:
    QString path(const QString& name = QStringLiteral("SERBRIEF.MDB")) const { return dir_->filePath(name); }
    // A database at path with one table of the given fields, closed again.
    void makeTable(const QString& file, const QString& table, const QList<FieldDef>& fields);

    std::unique_ptr<QTemporaryDir> dir_;
    SqliteEngine engine_;
};

void TestEngine::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TestEngine::makeTable(const QString& file, const QString& table, const QList<FieldDef>& fields)
{
    std::unique_ptr<DbDatabase> db;
    CHECK_OK(engine_.createDatabase(file, kDbLocaleGeneral, DbFormat::Version20, db));
    DbTransaction tx(*db);
    CHECK_OK(db->defineTable(table, fields));
    CHECK_OK(tx.commit());
}

void TestEngine::createKeepsFormatAndLocale_data()
{
    QTest::addColumn<DbFormat>("format");
    QTest::addColumn<QString>("version");
    QTest::newRow("1.1") << DbFormat::Version11 << QStringLiteral("1.1");
    QTest::newRow("2.0") << DbFormat::Version20 << QStringLiteral("2.0");
}

void TestEngine::createKeepsFormatAndLocale()
{
    QFETCH(DbFormat, format);
    QFETCH(QString, version);
    std::unique_ptr<DbDatabase> db;
    CHECK_OK(engine_.createDatabase(path(), kDbLocaleGeneral, format, db));
    db.reset();
    // Only the database is left in the folder: no building file, no journal.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("SERBRIEF.MDB")});

    CHECK_OK(engine_.openDatabase(path(), Options(false, true), db));
    QCOMPARE(db->format(), format);
    QCOMPARE(db->locale(), QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"));
    QCOMPARE(RawColumn(path(), QStringLiteral("SELECT Value FROM VennacorSysInfo WHERE Name = 'Version'")),
             QStringList{version});
    QList<TableInfo> tables;
    CHECK_OK(db->listTables(tables));
    for (const TableInfo& t : tables)
        QVERIFY2(t.system, qPrintable(t.name));
}

void TestEngine::createRefusesExistingFile()
{
    std::unique_ptr<DbDatabase> db;
    CHECK_OK(engine_.createDatabase(path(), kDbLocaleGeneral, DbFormat::Version20, db));
    CHECK_OK(db->defineTable(QStringLiteral("T"), {FieldDef::text(QStringLiteral("A"), 10)}));
    db.reset();
    const QByteArray before = TestFiles::Read(path());

    // A database, any other file, and a dangling link all count as existing.
    QVERIFY(TestFiles::Write(path(QStringLiteral("ANDERE.MDB")), "no database"));
    QVERIFY(QFile::link(path(QStringLiteral("FEHLT")), path(QStringLiteral("LINK.MDB"))));
    for (const QString& name :
         {QStringLiteral("SERBRIEF.MDB"), QStringLiteral("ANDERE.MDB"), QStringLiteral("LINK.MDB")}) {
        const DbError e = engine_.createDatabase(path(name), kDbLocaleGeneral, DbFormat::Version20, db);
        QCOMPARE(e.number, DbErr::DatabaseExists);
        QVERIFY(!db);
    }
    QCOMPARE(TestFiles::Read(path()), before);
    QCOMPARE(TestFiles::Read(path(QStringLiteral("ANDERE.MDB"))), QByteArray("no database"));
    QVERIFY(!QFile::exists(path(QStringLiteral("FEHLT"))));
}

void TestEngine::definitionsReadBackFromTheFile()
{
    const QList<FieldDef> letter = LetterFields();
    const QList<FieldDef> second = {FieldDef::text(QStringLiteral("Nummer:"), 5, false),
                                    FieldDef::text(QStringLiteral("Straße:"), 30),
                                    {QStringLiteral("Fest"), FieldType::Text, 255, false, true},
                                    FieldDef::memo(QStringLiteral("Notiz"), false)};
    {
        std::unique_ptr<DbDatabase> db;
        CHECK_OK(engine_.createDatabase(path(), kDbLocaleGeneral, DbFormat::Version20, db));
        DbTransaction tx(*db);
        CHECK_OK(db->defineTable(QStringLiteral("Serienbriefvorlagen"), letter));
        CHECK_OK(db->defineTable(QStringLiteral("Adressen"), second));
        CHECK_OK(tx.commit());
    }
    std::unique_ptr<DbDatabase> db;
    CHECK_OK(engine_.openDatabase(path(), Options(false, true), db));
    QList<FieldDef> read;
    CHECK_OK(db->tableDefinition(QStringLiteral("serienbriefvorlagen"), read));
    QCOMPARE(read, letter);
    CHECK_OK(db->tableDefinition(QStringLiteral("Adressen"), read));
    QCOMPARE(read, second);

    std::unique_ptr<DbTable> table;
    CHECK_OK(db->openTable(QStringLiteral("Serienbriefvorlagen"), TableAccess::ReadOnly, table));
    QCOMPARE(table->fieldCount(), 21);
    QCOMPARE(table->fieldName(9), QStringLiteral("BriefInhalt"));
    QCOMPARE(table->fieldName(10), QStringLiteral("KurzZeichen"));
    QCOMPARE(table->fieldIndex(QStringLiteral("kurzzeichen1")), 3);
    QVERIFY(table->atEnd());

    // The file's own columns carry the names in the same order.
    QStringList names;
    for (const FieldDef& f : letter)
        names << f.name;
    QCOMPARE(RawColumn(path(), QStringLiteral("SELECT name FROM pragma_table_info('Serienbriefvorlagen')")), names);

    QList<TableInfo> tables;
    CHECK_OK(db->listTables(tables));
    QList<TableInfo> ordinary;
    for (const TableInfo& t : tables)
        if (!t.system)
            ordinary << t;
    QCOMPARE(ordinary,
             (QList<TableInfo>{{QStringLiteral("Serienbriefvorlagen"), false}, {QStringLiteral("Adressen"), false}}));
    QCOMPARE(tables.size(), 5);
}

void TestEngine::invalidDefinitions_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QList<FieldDef>>("fields");
    QTest::addColumn<int>("error");
    const FieldDef ok = FieldDef::text(QStringLiteral("A"), 10);
    QTest::newRow("text of 4") << "T" << QList<FieldDef>{FieldDef::text("A", 4)} << DbErr::InvalidFieldDef;
    QTest::newRow("text of 256") << "T" << QList<FieldDef>{FieldDef::text("A", 256)} << DbErr::InvalidFieldDef;
    QTest::newRow("no fields") << "T" << QList<FieldDef>{} << DbErr::InvalidFieldDef;
    QTest::newRow("same name, other case") << "T" << QList<FieldDef>{ok, FieldDef::memo("a")} << DbErr::DuplicateField;
    QTest::newRow("empty field name") << "T" << QList<FieldDef>{FieldDef::memo("")} << DbErr::InvalidName;
    QTest::newRow("NUL in a field name") << "T" << QList<FieldDef>{FieldDef::memo(QString::fromUtf8("a\0b", 3))}
                                         << DbErr::InvalidName;
    QTest::newRow("line break in a table name") << "T\nX" << QList<FieldDef>{ok} << DbErr::InvalidName;
    QTest::newRow("65 characters") << QString(65, 'x') << QList<FieldDef>{ok} << DbErr::InvalidName;
    QTest::newRow("engine's own name") << "VennacorSysFields" << QList<FieldDef>{ok} << DbErr::InvalidName;
    QTest::newRow("SQLite's own name") << "sqlite_master" << QList<FieldDef>{ok} << DbErr::InvalidName;
    QTest::newRow("existing table, other case") << "adressen" << QList<FieldDef>{ok} << DbErr::TableExists;
}

void TestEngine::invalidDefinitions()
{
    QFETCH(QString, table);
    QFETCH(QList<FieldDef>, fields);
    QFETCH(int, error);
    makeTable(path(), QStringLiteral("Adressen"), {FieldDef::text(QStringLiteral("A"), 10)});
    std::unique_ptr<DbDatabase> db;
    CHECK_OK(engine_.openDatabase(path(), Options(true, false), db));
    QCOMPARE(db->defineTable(table, fields).number, error);
    QList<TableInfo> tables;
    CHECK_OK(db->listTables(tables));
    QCOMPARE(tables.size(), 4);
    QCOMPARE(tables[0].name, QStringLiteral("Adressen"));
}

void TestEngine::rowsInOrderWithMissingAndEmptyValues()
{
    const QList<FieldDef> fields = {FieldDef::text(QStringLiteral("Name"), 30), FieldDef::memo(QStringLiteral("Text")),
                                    FieldDef::yesNo(QStringLiteral("Ja"))};
    makeTable(path(), QStringLiteral("T"), fields);
    QString memo = QString(70000, QLatin1Char('x'));
    memo.replace(100, 4, QStringLiteral("\r\n\t"));
    memo[200] = QChar(0); // NUL survives
    const QString umlauts = QStringLiteral("Müller-Lüdenscheidt ß €");
    {
        std::unique_ptr<DbDatabase> db;
        CHECK_OK(engine_.openDatabase(path(), Options(true, false), db));
        std::unique_ptr<DbTable> t;
        CHECK_OK(db->openTable(QStringLiteral("T"), TableAccess::Writable, t));
        // Names in an order that no sort would give; the rows keep it.
        const QList<QVariantList> rows = {{QStringLiteral("Zeta"), memo, true},
                                          {QString(), QString(), false}, // empty texts
                                          {QVariant(), QVariant(), QVariant()}, // nothing set
                                          {QStringLiteral("Alpha"), umlauts, true}};
        for (const QVariantList& row : rows) {
            CHECK_OK(t->addNew());
            for (int i = 0; i < row.size(); ++i)
                if (row[i].isValid())
                    CHECK_OK(t->setValue(i, row[i]));
            CHECK_OK(t->update());
        }
        // Edit the second row: the order stays.
        CHECK_OK(t->moveFirst());
        CHECK_OK(t->moveNext());
        CHECK_OK(t->edit());
        CHECK_OK(t->setValue(QStringLiteral("ja"), true));
        CHECK_OK(t->update());
        QCOMPARE(t->value(2), QVariant(true));
    }
    std::unique_ptr<DbDatabase> db;
    CHECK_OK(engine_.openDatabase(path(), Options(false, true), db));
    std::unique_ptr<DbTable> t;
    CHECK_OK(db->openTable(QStringLiteral("T"), TableAccess::ReadOnly, t));
    QList<QVariantList> read;
    for (; !t->atEnd(); t->moveNext())
        read << QVariantList{t->value(0), t->value(QStringLiteral("TEXT")), t->value(2)};
    QCOMPARE(read.size(), 4);
    QCOMPARE(read[0], (QVariantList{QStringLiteral("Zeta"), memo, true}));
    QCOMPARE(read[1], (QVariantList{QString(), QString(), true}));
    QCOMPARE(read[1][0].typeId(), QMetaType::QString); // empty text, not missing
    QVERIFY(!read[2][0].isValid() && !read[2][1].isValid() && !read[2][2].isValid());
    QCOMPARE(read[3], (QVariantList{QStringLiteral("Alpha"), umlauts, true}));
    QCOMPARE(t->moveNext().number, DbErr::NoCurrentRecord);
    QVERIFY(!t->value(0).isValid());

    // The file tells missing from empty the same way.
    QCOMPARE(RawColumn(path(), QStringLiteral("SELECT quote(Name) FROM T ORDER BY rowid")),
             (QStringList{QStringLiteral("'Zeta'"), QStringLiteral("''"), QStringLiteral("NULL"),
                          QStringLiteral("'Alpha'")}));
    QCOMPARE(RawColumn(path(), QStringLiteral("SELECT quote(Ja) FROM T ORDER BY rowid")),
             (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("NULL"), QStringLiteral("1")}));
}

void TestEngine::valueChecks_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("error");
    QTest::newRow("5 of 5") << "Rand1" << QVariant(QStringLiteral("01,70")) << 0;
    QTest::newRow("6 of 5") << "Rand1" << QVariant(QStringLiteral("001,70")) << DbErr::FieldTooSmall;
    QTest::newRow("umlauts count as characters") << "Rand1" << QVariant(QStringLiteral("äöüß€")) << 0;
    QTest::newRow("characters beyond 16 bits count once") << "Rand1" << QVariant(QStringLiteral("😀😀😀😀😀")) << 0;
    QTest::newRow("and are refused when too many")
        << "Rand1" << QVariant(QStringLiteral("😀😀😀😀😀😀")) << DbErr::FieldTooSmall;
    QTest::newRow("empty where allowed") << "Rand1" << QVariant(QString()) << 0;
    QTest::newRow("empty where refused") << "Pflicht" << QVariant(QString()) << DbErr::ZeroLength;
    QTest::newRow("missing where empty is refused") << "Pflicht" << QVariant() << 0;
    QTest::newRow("number into text") << "Rand1" << QVariant(42) << 0;
    QTest::newRow("date into yes/no") << "Ja" << QVariant(QDate(2024, 1, 1)) << DbErr::TypeMismatch;
    QTest::newRow("number into yes/no") << "Ja" << QVariant(-1) << 0;
    QTest::newRow("no such field") << "Fehlt" << QVariant(QStringLiteral("x")) << DbErr::ItemNotFound;
}

void TestEngine::valueChecks()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(int, error);
    makeTable(path(), QStringLiteral("T"),
              {FieldDef::text(QStringLiteral("Rand1"), 5), FieldDef::text(QStringLiteral("Pflicht"), 10, false),
               FieldDef::yesNo(QStringLiteral("Ja")), FieldDef::text(QStringLiteral("Rest"), 10)});
    std::unique_ptr<DbDatabase> db;
    CHECK_OK(engine_.openDatabase(path(), Options(true, false), db));
    std::unique_ptr<DbTable> t;
    CHECK_OK(db->openTable(QStringLiteral("T"), TableAccess::Writable, t));
    QCOMPARE(t->setValue(0, QStringLiteral("x")).number, DbErr::UpdateWithoutEdit);
    CHECK_OK(t->addNew());
    QCOMPARE(t->setValue(field, value).number, error);
    // A refused value leaves the field as it was; the rest of the row is stored.
    CHECK_OK(t->setValue(QStringLiteral("Rest"), QStringLiteral("bleibt")));
    CHECK_OK(t->update());
    CHECK_OK(t->moveFirst());
    QCOMPARE(t->value(QStringLiteral("Rest")), QVariant(QStringLiteral("bleibt")));
    const int pos = t->fieldIndex(field);
    if (pos >= 0) {
        if (error)
            QVERIFY(!t->value(pos).isValid());
        else if (field == QLatin1String("Ja"))
            QCOMPARE(t->value(pos), QVariant(value.isValid() ? QVariant(true) : QVariant()));
        else
            QCOMPARE(t->value(pos), value.isValid() ? QVariant(value.toString()) : QVariant());
    }
}

void TestEngine::transactions()
{
    makeTable(path(), QStringLiteral("T"), {FieldDef::text(QStringLiteral("A"), 10)});
    const auto rows = [&] { return RawColumn(path(), QStringLiteral("SELECT A FROM T ORDER BY rowid")); };
    const auto append = [](DbTable& t, const QString& text) {
        DbError e = t.addNew();
        if (!e)
            e = t.setValue(0, text);
        return e ? e : t.update();
    };
    std::unique_ptr<DbDatabase> db;
    CHECK_OK(engine_.openDatabase(path(), Options(true, false), db));
    std::unique_ptr<DbTable> t;
    CHECK_OK(db->openTable(QStringLiteral("T"), TableAccess::Writable, t));

    QCOMPARE(db->commit().number, DbErr::NoTransaction);
    QCOMPARE(db->rollback().number, DbErr::NoTransaction);
    {
        DbTransaction tx(*db);
        CHECK_OK(append(*t, QStringLiteral("eins")));
        CHECK_OK(append(*t, QStringLiteral("zwei")));
        CHECK_OK(tx.commit());
    }
    QCOMPARE(rows(), (QStringList{QStringLiteral("eins"), QStringLiteral("zwei")}));
    {
        // Left without commit: the rows and a table defined inside are gone.
        DbTransaction tx(*db);
        CHECK_OK(append(*t, QStringLiteral("drei")));
        CHECK_OK(db->defineTable(QStringLiteral("Neu"), {FieldDef::memo(QStringLiteral("M"))}));
    }
    QCOMPARE(db->transactionDepth(), 0);
    QCOMPARE(rows(), (QStringList{QStringLiteral("eins"), QStringLiteral("zwei")}));
    QList<FieldDef> none;
    QCOMPARE(db->tableDefinition(QStringLiteral("Neu"), none).number, DbErr::TableNotFound);
    {
        // An inner rollback keeps what the outer transaction did.
        DbTransaction outer(*db);
        CHECK_OK(append(*t, QStringLiteral("vier")));
        {
            DbTransaction inner(*db);
            CHECK_OK(append(*t, QStringLiteral("fünf")));
            QCOMPARE(db->transactionDepth(), 2);
        }
        CHECK_OK(outer.commit());
    }
    QCOMPARE(rows(), (QStringList{QStringLiteral("eins"), QStringLiteral("zwei"), QStringLiteral("vier")}));
    // Closing with a transaction open rolls it back and releases the file.
    CHECK_OK(db->beginTransaction());
    CHECK_OK(append(*t, QStringLiteral("sechs")));
    db->close();
    QCOMPARE(append(*t, QStringLiteral("sieben")).number, DbErr::Closed);
    QCOMPARE(rows().size(), 3);
    CHECK_OK(engine_.openDatabase(path(), Options(true, false), db));
}

void TestEngine::namesAndValuesThatLookLikeSql()
{
    const QString table = QStringLiteral("Ad\"ressen; DROP TABLE \"Adressen\";--");
    const QList<FieldDef> fields = {FieldDef::text(QStringLiteral("Na\"me"), 100),
                                    FieldDef::text(QStringLiteral("x\"; DELETE FROM \"Adressen\"; --"), 100),
                                    FieldDef::memo(QStringLiteral("'); DROP TABLE Adressen; --"))};
    const QStringList values = {QStringLiteral("'); DROP TABLE \"Adressen\";--"),
                                QStringLiteral("\"; DELETE FROM Adressen WHERE 1=1; --"),
                                QStringLiteral("x'); DROP TABLE 'Adressen'; SELECT ('")};
    {
        std::unique_ptr<DbDatabase> db;
        CHECK_OK(engine_.createDatabase(path(), kDbLocaleGeneral, DbFormat::Version20, db));
        CHECK_OK(db->defineTable(QStringLiteral("Adressen"), {FieldDef::text(QStringLiteral("A"), 10)}));
        CHECK_OK(db->defineTable(table, fields));
        std::unique_ptr<DbTable> t;
        CHECK_OK(db->openTable(QStringLiteral("Adressen"), TableAccess::Writable, t));
        CHECK_OK(t->addNew());
        CHECK_OK(t->setValue(0, QStringLiteral("bleibt")));
        CHECK_OK(t->update());
        CHECK_OK(db->openTable(table, TableAccess::Writable, t));
        CHECK_OK(t->addNew());
        for (int i = 0; i < values.size(); ++i)
            CHECK_OK(t->setValue(fields[i].name, values[i]));
        CHECK_OK(t->update());
    }
    std::unique_ptr<DbDatabase> db;
    CHECK_OK(engine_.openDatabase(path(), Options(false, true), db));
    QList<TableInfo> tables;
    CHECK_OK(db->listTables(tables));
    QCOMPARE(tables[0].name, QStringLiteral("Adressen"));
    QCOMPARE(tables[1].name, table);
    QList<FieldDef> read;
    CHECK_OK(db->tableDefinition(table, read));
    QCOMPARE(read, fields);
    std::unique_ptr<DbTable> t;
    CHECK_OK(db->openTable(table, TableAccess::ReadOnly, t));
    for (int i = 0; i < values.size(); ++i)
        QCOMPARE(t->value(i), QVariant(values[i]));
    CHECK_OK(db->openTable(QStringLiteral("Adressen"), TableAccess::ReadOnly, t));
    QCOMPARE(t->value(0), QVariant(QStringLiteral("bleibt")));
    QCOMPARE(RawColumn(path(), QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'")),
             QStringList{QStringLiteral("5")});
}

void TestEngine::readOnlyRefusesWrites()
{
    makeTable(path(), QStringLiteral("T"), {FieldDef::text(QStringLiteral("A"), 10)});
    {
        std::unique_ptr<DbDatabase> db;
        CHECK_OK(engine_.openDatabase(path(), Options(true, false), db));
        std::unique_ptr<DbTable> t;
        CHECK_OK(db->openTable(QStringLiteral("T"), TableAccess::Writable, t));
        CHECK_OK(t->addNew());
        CHECK_OK(t->setValue(0, QStringLiteral("alt")));
        CHECK_OK(t->update());
        // A table opened for reading refuses writes in a writable database.
        CHECK_OK(db->openTable(QStringLiteral("T"), TableAccess::ReadOnly, t));
        QCOMPARE(t->addNew().number, DbErr::ReadOnly);
        QCOMPARE(t->edit().number, DbErr::ReadOnly);
    }
    const QByteArray before = TestFiles::Read(path());
    for (const bool exclusive : {false, true}) {
        std::unique_ptr<DbDatabase> db;
        CHECK_OK(engine_.openDatabase(path(), Options(exclusive, true), db));
        QCOMPARE(db->defineTable(QStringLiteral("U"), {FieldDef::memo(QStringLiteral("M"))}).number, DbErr::ReadOnly);
        std::unique_ptr<DbTable> t;
        CHECK_OK(db->openTable(QStringLiteral("T"), TableAccess::Writable, t));
        DbTransaction tx(*db);
        CHECK_OK(tx.error());
        QCOMPARE(t->addNew().number, DbErr::ReadOnly);
        QCOMPARE(t->edit().number, DbErr::ReadOnly);
        QCOMPARE(t->value(0), QVariant(QStringLiteral("alt")));
        CHECK_OK(tx.commit());
    }
    QCOMPARE(TestFiles::Read(path()), before);
}

void TestEngine::writeProtectedFile()
{
    REQUIRE_WRITE_BITS();
    makeTable(path(), QStringLiteral("T"), {FieldDef::text(QStringLiteral("A"), 10)});
    QVERIFY(::chmod(QFile::encodeName(path()).constData(), 0444) == 0);
    std::unique_ptr<DbDatabase> db;
    CHECK_OK(engine_.openDatabase(path(), Options(false, true), db));
    db.reset();
    for (const bool exclusive : {false, true}) {
        const DbError e = engine_.openDatabase(path(), Options(exclusive, false), db);
        QCOMPARE(e.number, DbErr::CannotOpen);
        QVERIFY(!e.text.isEmpty());
    }
}

void TestEngine::openModes_data()
{
    QTest::addColumn<bool>("firstExclusive");
    QTest::addColumn<bool>("secondExclusive");
    QTest::addColumn<bool>("secondReadOnly");
    QTest::addColumn<int>("error");
    QTest::newRow("shared, shared") << false << false << false << 0;
    QTest::newRow("shared, shared reading") << false << false << true << 0;
    QTest::newRow("shared, exclusive") << false << true << false << DbErr::FileInUse;
    QTest::newRow("exclusive, shared") << true << false << false << DbErr::FileInUse;
    QTest::newRow("exclusive, shared reading") << true << false << true << DbErr::FileInUse;
    QTest::newRow("exclusive, exclusive") << true << true << false << DbErr::FileInUse;
}

void TestEngine::openModes()
{
    QFETCH(bool, firstExclusive);
    QFETCH(bool, secondExclusive);
    QFETCH(bool, secondReadOnly);
    QFETCH(int, error);
    makeTable(path(), QStringLiteral("T"), {FieldDef::text(QStringLiteral("A"), 10)});
    std::unique_ptr<DbDatabase> first, second;
    CHECK_OK(engine_.openDatabase(path(), Options(firstExclusive, false), first));
    QCOMPARE(engine_.openDatabase(path(), Options(secondExclusive, secondReadOnly), second).number, error);
    QCOMPARE(bool(second), error == 0);
    // Two shared opens both write.
    if (second && !secondReadOnly) {
        for (DbDatabase* db : {first.get(), second.get()}) {
            std::unique_ptr<DbTable> t;
            CHECK_OK(db->openTable(QStringLiteral("T"), TableAccess::Writable, t));
            CHECK_OK(t->addNew());
            CHECK_OK(t->setValue(0, QStringLiteral("x")));
            CHECK_OK(t->update());
        }
        QCOMPARE(RawColumn(path(), QStringLiteral("SELECT count(*) FROM T")), QStringList{QStringLiteral("2")});
    }
    // Once the first is closed, the second gets in.
    first.reset();
    if (!second)
        CHECK_OK(engine_.openDatabase(path(), Options(secondExclusive, secondReadOnly), second));
}

void TestEngine::openFailures()
{
    std::unique_ptr<DbDatabase> db;
    QCOMPARE(engine_.openDatabase(path(QStringLiteral("FEHLT.MDB")), {}, db).number, DbErr::FileNotFound);
    QVERIFY(TestFiles::Write(path(QStringLiteral("TEXT.MDB")), QByteArray(4096, 'x')));
    QCOMPARE(engine_.openDatabase(path(QStringLiteral("TEXT.MDB")), Options(false, true), db).number,
             DbErr::UnknownFormat);
    QCOMPARE(engine_.openDatabase(path(QStringLiteral("TEXT.MDB")), {}, db).number, DbErr::UnknownFormat);
    // An SQLite file that is not one of ours.
    sqlite3* raw = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path(QStringLiteral("FREMD.MDB"))).constData(), &raw), SQLITE_OK);
    sqlite3_exec(raw, "CREATE TABLE Adressen (A TEXT)", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    QCOMPARE(engine_.openDatabase(path(QStringLiteral("FREMD.MDB")), Options(false, true), db).number,
             DbErr::UnknownFormat);
    QVERIFY(!db);

    makeTable(path(), QStringLiteral("T"), {FieldDef::text(QStringLiteral("A"), 10)});
    CHECK_OK(engine_.openDatabase(path(), {}, db));
    std::unique_ptr<DbTable> t;
    QCOMPARE(db->openTable(QStringLiteral("Fehlt"), TableAccess::ReadOnly, t).number, DbErr::TableNotFound);
    QVERIFY(!t);
    QVERIFY(engine_.libraryFile().startsWith(QLatin1String("libsqlite3.so")));
    QCOMPARE(EngineLibraryFile(), engine_.libraryFile());
}

void TestEngine::connectText_data()
{
    QTest::addColumn<QString>("connect");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("password");
    QTest::newRow("own, nothing") << ""
                                  << ""
                                  << "";
    QTest::newRow("own") << ";"
                         << ""
                         << "";
    QTest::newRow("own with password") << ";PWD=geheim;"
                                       << ""
                                       << "geheim";
    QTest::newRow("password key in any case, blanks kept") << ";pwd= ge heim ;"
                                                           << ""
                                                           << " ge heim ";
    QTest::newRow("dBASE") << "dBASE IV;"
                           << "dBASE IV"
                           << "";
    QTest::newRow("Paradox with password") << "Paradox 5.X;PWD=x=y;"
                                           << "Paradox 5.X"
                                           << "x=y";
}

void TestEngine::connectText()
{
    QFETCH(QString, connect);
    QFETCH(QString, type);
    QFETCH(QString, password);
    const ConnectInfo info = ConnectInfo::parse(connect);
    QCOMPARE(info.type, type);
    QCOMPARE(info.password, password);
}

void TestEngine::registryPicksBackendByType()
{
    makeTable(path(), QStringLiteral("T"), {FieldDef::text(QStringLiteral("A"), 10)});
    std::unique_ptr<DbDatabase> db;
    // The program's registry: own databases (password part ignored), no other type yet.
    CHECK_OK(DefaultDbEngine().openDatabase(path(), Options(false, true, QStringLiteral(";PWD=geheim;")), db));
    db.reset();
    for (const QString& type :
         {QStringLiteral("dBASE IV;"), QStringLiteral("FoxPro 3.0;"), QStringLiteral("Paradox 5.X;")}) {
        const DbError e = DefaultDbEngine().openDatabase(dir_->path(), Options(true, false, type), db);
        QCOMPARE(e.number, DbErr::NoIsamDriver);
        QVERIFY(!db);
    }
    // A backend registered for a type takes the opens of that type.
    DbEngineRegistry registry;
    QCOMPARE(registry.openDatabase(path(), {}, db).number, DbErr::NoIsamDriver);
    registry.registerBackend({QStringLiteral("Testtyp")}, std::make_shared<SqliteEngine>());
    CHECK_OK(registry.openDatabase(path(), Options(false, true, QStringLiteral("TESTTYP;")), db));
    QCOMPARE(registry.openDatabase(path(), Options(false, true, QStringLiteral(";")), db).number, DbErr::NoIsamDriver);
}

// The writer child rewrites every row in one transaction after another; it is
// killed at a random moment. Each time the file must open and hold exactly
// the rows of one whole transaction, no older than the last one it reported.
void TestEngine::killedWriterLeavesOldOrNewRows()
{
    // Rows of 4 kB that outgrow the page cache: pages reach the file before the commit.
    constexpr int kBaseRows = 800;
    const QString pad0(4000, QLatin1Char('0'));
    const QList<FieldDef> fields = {FieldDef::text(QStringLiteral("Gen"), 10),
                                    FieldDef::text(QStringLiteral("Idx"), 10), FieldDef::memo(QStringLiteral("Pad"))};
    {
        makeTable(path(), QStringLiteral("Zeilen"), fields);
        std::unique_ptr<DbDatabase> db;
        CHECK_OK(engine_.openDatabase(path(), Options(true, false), db));
        std::unique_ptr<DbTable> t;
        CHECK_OK(db->openTable(QStringLiteral("Zeilen"), TableAccess::Writable, t));
        for (int i = 0; i < kBaseRows; ++i) {
            CHECK_OK(t->addNew());
            CHECK_OK(t->setValue(0, QStringLiteral("0")));
            CHECK_OK(t->setValue(1, QString::number(i)));
            CHECK_OK(t->setValue(2, pad0));
            CHECK_OK(t->update());
        }
    }
    int lastGen = 0;
    int hotJournals = 0;
    for (int run = 0; run < 25; ++run) {
        QProcess child;
        child.start(QStringLiteral(ENGINE_WRITER), {path()});
        QVERIFY(child.waitForStarted());
        QVERIFY2(child.waitForReadyRead(10000), qPrintable(child.readAllStandardError()));
        QCOMPARE(child.readLine(), QByteArray("open\n"));
        // Another process's open is kept out while the writer holds it.
        std::unique_ptr<DbDatabase> probe;
        QCOMPARE(engine_.openDatabase(path(), Options(false, true), probe).number, DbErr::FileInUse);

        // On a busy machine (the sanitizer build, every test at once) no
        // commit may end within the random delays: the last runs wait for
        // one first while none was found yet, so the runs still check that
        // what a commit reported is in the file.
        QByteArray said;
        if (lastGen == 0 && run >= 20)
            while (!said.contains("committed ") && child.waitForReadyRead(10000))
                said += child.readAllStandardOutput();
        const int delayMs = QRandomGenerator::global()->bounded(1, 150);
        QThread::msleep(delayMs);
        QVERIFY(::kill(pid_t(child.processId()), SIGKILL) == 0);
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        int reported = lastGen;
        said += child.readAllStandardOutput();
        for (const QByteArray& line : said.split('\n'))
            if (line.startsWith("committed "))
                reported = line.mid(10).toInt();
        if (QFile::exists(path() + QStringLiteral("-journal")))
            ++hotJournals;

        const QString where = QStringLiteral("run %1, killed after %2 ms").arg(run).arg(delayMs);
        std::unique_ptr<DbDatabase> db;
        CHECK_OK(engine_.openDatabase(path(), Options(false, true), db));
        std::unique_ptr<DbTable> t;
        CHECK_OK(db->openTable(QStringLiteral("Zeilen"), TableAccess::ReadOnly, t));
        const int gen = t->value(0).toString().toInt();
        const QString pad(4000, QChar(u'0' + gen % 10));
        int rows = 0;
        for (; !t->atEnd(); t->moveNext(), ++rows) {
            QVERIFY2(t->value(0).toString().toInt() == gen, qPrintable(where + QStringLiteral(": generations mixed")));
            QVERIFY2(t->value(1).toString().toInt() == rows, qPrintable(where));
            QVERIFY2(t->value(2).toString() == pad, qPrintable(where + QStringLiteral(": rows changed in part")));
        }
        QVERIFY2(rows == kBaseRows + gen,
                 qPrintable(where + QStringLiteral(": %1 rows for generation %2").arg(rows).arg(gen)));
        // Every commit the writer saw return is in the file.
        QVERIFY2(gen >= reported, qPrintable(where + QStringLiteral(": reported %1, found %2").arg(reported).arg(gen)));
        lastGen = gen;
    }
    // The runs did meet transactions in flight, and made progress.
    QVERIFY(hotJournals > 0);
    QVERIFY(lastGen > 0);
}

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
