// The reading side of the database imports: the password prompt, the table
// list of Access files, the field names and records of every source type,
// protected sources, the failure messages, and a corpus of broken files of
// every family. Foreign files are read from the shared fixtures or from
// copies in a temp folder.

#include "DbfFile.h"
#include "JetFiles.h"
#include "ParadoxFile.h"
#include "ParadoxPassword.h"
#include "PasswordPrompt.h"
#include "ScriptedPrompter.h"
#include "SourceTables.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <functional>

using namespace TestFiles;

namespace {

QString Fixtures()
{
    return TestFiles::Sample(QString());
}
const QString kCaption = QStringLiteral("Vennacor - KUNDEN.WDB");
const QString kPrompt = QStringLiteral("Die Datenbank ist durch ein Kennwort geschützt!\r\n"
                                       "Bitte geben Sie das Kennwort an:");
const QString kImportFailed = QStringLiteral("Datenbank kann nicht importiert werden!\r\n");

// The table list of an Access file as the import menu has it: the password
// asked through the prompter, the outcome shown there; its kind aside.
QStringList Tables(const QString& mdb, ScriptedPrompter& prompter, QString& part, OutcomeKind* result = nullptr)
{
    QStringList tables;
    const Outcome listed = ListAccessTables(mdb, AskPasswordThrough(prompter), part, kCaption, tables);
    Show(prompter, listed);
    if (result)
        *result = listed.kind;
    return tables;
}

// The field names of a source as the import pane lists them: the password
// asked through the prompter, the outcome shown there. Gives its kind.
OutcomeKind Fields(const SourceLocation& source, QString& part, ScriptedPrompter& prompter, const QString& caption,
                   QStringList& fields, DbEngine& engine = DefaultDbEngine())
{
    const Outcome listed = ListSourceFields(source, part, AskPasswordThrough(prompter), caption, fields, engine);
    Show(prompter, listed);
    return listed.kind;
}

// A case of the broken-file corpus: writes its files into the folder and
// names the source.
using Make = std::function<SourceLocation(const QString& folder)>;

// Every record of an open source as text: values quoted, missing ones NULL.
// Ends with "ERROR <n>" when the reading stopped on an error.
QString Dump(SourceTable& table)
{
    QString out = table.fieldNames().join(QLatin1Char(';')) + QLatin1Char('\n');
    QList<QVariant> values;
    while (table.next(values)) {
        for (const QVariant& v : values)
            out += (v.isValid() ? QLatin1Char('"') + v.toString() + QLatin1Char('"') : QStringLiteral("NULL")) +
                   QLatin1Char(';');
        out += QLatin1Char('\n');
    }
    if (table.error())
        out += QStringLiteral("ERROR %1").arg(table.error().number);
    return out;
}

// The records of an open source, values as given.
QList<QList<QVariant>> Rows(SourceTable& table)
{
    QList<QList<QVariant>> rows;
    QList<QVariant> values;
    while (table.next(values))
        rows << values;
    return rows;
}

int InputBoxes(const ScriptedPrompter& prompter)
{
    int n = 0;
    for (const ShownMessage& m : prompter.messages)
        n += m.title == QLatin1String("Kennwort-Schutz") && m.text == kPrompt;
    return n;
}

// A program's own .MDB (SQLite) with a table of two text fields and rows
// holding a missing value and an empty text, and a second table.
bool MakeOwnMdb(const QString& path, int rows)
{
    std::unique_ptr<DbDatabase> db;
    if (DefaultDbEngine().createDatabase(path, kDbLocaleGeneral, DbFormat::Version20, db))
        return false;
    if (db->defineTable(QStringLiteral("Kunden"),
                        {FieldDef::text(QStringLiteral("Name"), 30), FieldDef::text(QStringLiteral("Ort"), 60)}) ||
        db->defineTable(QStringLiteral("Leer"), {FieldDef::text(QStringLiteral("X"), 5)}))
        return false;
    DbTransaction tx(*db);
    std::unique_ptr<DbTable> t;
    if (db->openTable(QStringLiteral("Kunden"), TableAccess::Writable, t))
        return false;
    for (int i = 0; i < rows; ++i) {
        t->addNew();
        t->setValue(0, i == 1 ? QVariant() : QVariant(QStringLiteral("Müller %1").arg(i)));
        t->setValue(1, i == 1 ? QVariant(QString()) : QVariant(QStringLiteral("Ort-%1-").arg(i).repeated(3)));
        if (t->update())
            return false;
    }
    t->close();
    return !tx.commit();
}

} // namespace

class TestSourceTables : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();

    void passwordPrompt_data();
    void passwordPrompt();
    void failureTexts_data();
    void failureTexts();
    void typesAndNames();

    void accessFixtures_data();
    void accessFixtures();
    void ownAccessFile();
    void tableFixtures_data();
    void tableFixtures();

    void protectedAccessFile();
    void protectedParadoxTable();
    void failuresAreShown();

    void brokenFiles_data();
    void brokenFiles();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString path(const QString& name) const { return dir_->filePath(name); }
};

void TestSourceTables::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TestSourceTables::passwordPrompt_data()
{
    QTest::addColumn<QString>("answer"); // empty: cancel
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("bare");
    QTest::newRow("answer") << "geheim"
                            << "PWD=geheim;"
                            << "geheim";
    QTest::newRow("blanks around") << "  Ge heim \t"
                                   << "PWD=Ge heim;"
                                   << "Ge heim";
    QTest::newRow("umlauts") << "Kennwort€ä"
                             << "PWD=Kennwort€ä;"
                             << "Kennwort€ä";
    QTest::newRow("blanks only") << "   "
                                 << ""
                                 << "";
    QTest::newRow("cancel") << ""
                            << ""
                            << "";
}

// One input box for both prompts; the connect form and the bare answer.
void TestSourceTables::passwordPrompt()
{
    QFETCH(QString, answer);
    QFETCH(QString, part);
    QFETCH(QString, bare);
    ScriptedPrompter prompter;
    prompter.inputs << answer << answer;
    QCOMPARE(AskDatabasePassword(prompter), part);
    QCOMPARE(AskParadoxPassword(prompter), bare);
    QCOMPARE(InputBoxes(prompter), 2);
    QCOMPARE(prompter.messages.size(), 2);
    QCOMPARE(PasswordOfPart(part), bare);
}

void TestSourceTables::failureTexts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("expected");
    const auto isam = [](const char* type, const char* driver) {
        const QString t = QString::fromUtf8(type), d = QString::fromLatin1(driver);
        return QStringLiteral("Für den Importvorgang aus %1 muß\r\n"
                              "die Datei %2 im Windows-System-\r\n"
                              "Verzeichnis vorhanden sein. Weiterhin ist der\r\n"
                              "entsprechende Eintrag in der Initialisierungs-\r\n"
                              "datei Vennacor.INI essentiell:\r\n"
                              "\r\n"
                              "Installable ISAMs\r\n"
                              "%1=%2")
            .arg(t, d);
    };
    QTest::newRow("library missing") << int(SourceType::Access) << 648
                                     << "Für den Importvorgang wird die\r\nDatei libsqlite3.so.0 benötigt...";
    QTest::newRow("no driver, dBASE III") << int(SourceType::DBase3) << 3170 << isam("dBASE III", "MSXB3032.DLL");
    QTest::newRow("no driver, dBASE 5.0") << int(SourceType::DBase5) << 3170 << isam("dBASE 5.0", "MSXB3032.DLL");
    QTest::newRow("no driver, FoxPro 3.0") << int(SourceType::FoxPro30) << 3170 << isam("FoxPro 3.0", "MSXB3032.DLL");
    QTest::newRow("no driver, Paradox 3.X") << int(SourceType::Paradox3) << 3170 << isam("Paradox 3.X", "MSPX3032.DLL");
    QTest::newRow("no driver, Paradox 5.X") << int(SourceType::Paradox5) << 3170 << isam("Paradox 5.X", "MSPX3032.DLL");
    // The engine's own text follows the German one of its kind.
    QTest::newRow("damaged") << int(SourceType::FoxPro26) << 3343
                             << "Datenbank kann nicht importiert werden!\r\n"
                                "Die Datei ist beschädigt oder hat ein unbekanntes Format. (Der Grund.)";
    QTest::newRow("wrong password") << int(SourceType::Access) << 3031
                                    << "Datenbank kann nicht importiert werden!\r\n"
                                       "Das Kennwort fehlt oder ist falsch. (Der Grund.)";
    QTest::newRow("read-only") << int(SourceType::Access) << 3027
                               << "Datenbank kann nicht importiert werden!\r\n"
                                  "Die Datei oder der Datenträger ist schreibgeschützt. (Der Grund.)";
    QTest::newRow("not found") << int(SourceType::DBase4) << 3024
                               << "Datenbank kann nicht importiert werden!\r\n"
                                  "Die Datei oder der Ordner ist nicht vorhanden. (Der Grund.)";
    QTest::newRow("no kind of its own") << int(SourceType::Access) << 3078
                                        << "Datenbank kann nicht importiert werden!\r\nDer Grund.";
}

void TestSourceTables::failureTexts()
{
    QFETCH(int, type);
    QFETCH(int, number);
    QFETCH(QString, expected);
    QCOMPARE(SourceFailureText(SourceType(type), {number, QStringLiteral("Der Grund.")},
                               QStringLiteral("libsqlite3.so.0"), QStringLiteral("Vennacor.INI")),
             expected);
}

void TestSourceTables::typesAndNames()
{
    QCOMPARE(SourceTypeOfItem(1), std::nullopt);
    QCOMPARE(SourceTypeOfItem(13), std::nullopt);
    QStringList names, connects;
    for (int item = 2; item <= 12; ++item) {
        const auto type = SourceTypeOfItem(item);
        QVERIFY(type);
        names << SourceTypeName(*type);
        connects << SourceConnect(*type, item == 2 ? QStringLiteral("PWD=x;") : QString());
    }
    QCOMPARE(names, (QStringList{"", "dBASE III", "dBASE IV", "dBASE 5.0", "FoxPro 2.0", "FoxPro 2.5", "FoxPro 2.6",
                                 "FoxPro 3.0", "Paradox 3.X", "Paradox 4.X", "Paradox 5.X"}));
    QCOMPARE(connects.first(), QStringLiteral(";PWD=x;"));
    QCOMPARE(connects.last(), QStringLiteral("Paradox 5.X;"));

    // A name with blanks is used as it is; the table is the name up to its
    // last period, the file is folder and name.
    const SourceLocation dbf{SourceType::DBase4, QStringLiteral("/daten/"), QStringLiteral("Alte Kunden.2024.dbf")};
    QCOMPARE(dbf.filePath(), QStringLiteral("/daten/Alte Kunden.2024.dbf"));
    QCOMPARE(dbf.tableName(), QStringLiteral("Alte Kunden.2024"));
    const SourceLocation px{SourceType::Paradox4, QStringLiteral("/daten"), QStringLiteral("KUNDEN")};
    QCOMPARE(px.filePath(), QStringLiteral("/daten/KUNDEN"));
    QCOMPARE(px.tableName(), QStringLiteral("KUNDEN"));
    const SourceLocation mdb{SourceType::Access, QStringLiteral("/daten/a.mdb"), QStringLiteral("Order Details")};
    QCOMPARE(mdb.filePath(), QStringLiteral("/daten/a.mdb"));
    QCOMPARE(mdb.tableName(), QStringLiteral("Order Details"));
}

void TestSourceTables::accessFixtures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("tables");
    QTest::newRow("Jet 3") << "nwind.mdb"
                           << QStringList{"Order Details", "Orders",    "Products",  "Shippers", "Categories",
                                          "Customers",     "Employees", "Suppliers", "Umsätze"};
    QTest::newRow("Jet 4, dates") << "DateTestDatabase.mdb" << QStringList{"DateTest"};
    QTest::newRow("Jet 4, addresses") << "adressen16_jet4.mdb" << QStringList{"Adressen"};
}

// Each table of each Access fixture lists its fields and reads every row
// the engine holds, with missing values told apart from empty ones.
void TestSourceTables::accessFixtures()
{
    REQUIRE_SAMPLES();
    QFETCH(QString, file);
    QFETCH(QStringList, tables);
    const QString mdb = Fixtures() + QStringLiteral("access/") + file;
    ScriptedPrompter prompter;
    QString part = QStringLiteral("PWD=alt;");
    QStringList listed = Tables(mdb, prompter, part);
    std::sort(listed.begin(), listed.end());
    std::sort(tables.begin(), tables.end());
    QCOMPARE(listed, tables);
    QCOMPARE(part, QString());

    for (const QString& name : tables) {
        const SourceLocation source{SourceType::Access, mdb, name};
        QStringList fields{QStringLiteral("* Eintrag löschen")};
        QCOMPARE(Fields(source, part, prompter, kCaption, fields), OutcomeKind::Done);

        std::unique_ptr<DbDatabase> db;
        QVERIFY(!DefaultDbEngine().openDatabase(mdb, {.readOnly = true, .connect = QStringLiteral(";")}, db));
        std::unique_ptr<DbTable> direct;
        QVERIFY(!db->openTable(name, TableAccess::ReadOnly, direct));
        QStringList directFields{QStringLiteral("* Eintrag löschen")};
        int directRows = 0;
        for (int i = 0; i < direct->fieldCount(); ++i)
            directFields << direct->fieldName(i);
        for (; !direct->atEnd(); direct->moveNext())
            ++directRows;
        QCOMPARE(fields, directFields);

        std::unique_ptr<SourceTable> table;
        QVERIFY(!OpenSourceTable(source, part, table));
        QCOMPARE(table->fieldNames(), directFields.mid(1));
        const auto rows = Rows(*table);
        QVERIFY2(!table->error(), qPrintable(table->error().text));
        QCOMPARE(rows.size(), directRows);
        QVERIFY(directRows > 0);
    }
    QVERIFY(prompter.messages.isEmpty());

    if (file == QLatin1String("adressen16_jet4.mdb")) {
        std::unique_ptr<SourceTable> table;
        QVERIFY(!OpenSourceTable({SourceType::Access, mdb, QStringLiteral("adressen")}, QString(), table));
        const auto rows = Rows(*table);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0][0], QVariant(QStringLiteral("00001")));
        QCOMPARE(rows[0][2], QVariant(QStringLiteral("Müller € ß")));
        QCOMPARE(rows[0][3], QVariant(QString())); // empty, not missing
        QVERIFY(!rows[0][1].isValid()); // missing
        QCOMPARE(rows[1][4], QVariant(QStringLiteral("  lead")));
        QCOMPARE(rows[1][2], QVariant(QString()));
    }
}

// A file the program wrote itself (SQLite under .MDB): its ordinary tables
// in the order they were defined, the engine's own ones left out.
void TestSourceTables::ownAccessFile()
{
    const QString mdb = path(QStringLiteral("EIGEN.MDB"));
    QVERIFY(MakeOwnMdb(mdb, 3));
    ScriptedPrompter prompter;
    QString part;
    QCOMPARE(Tables(mdb, prompter, part), (QStringList{"Kunden", "Leer"}));
    QStringList fields;
    QCOMPARE(Fields({SourceType::Access, mdb, QStringLiteral("Kunden")}, part, prompter, kCaption, fields),
             OutcomeKind::Done);
    QCOMPARE(fields, (QStringList{"Name", "Ort"}));
    std::unique_ptr<SourceTable> table;
    QVERIFY(!OpenSourceTable({SourceType::Access, mdb, QStringLiteral("Kunden")}, part, table));
    QCOMPARE(Dump(*table), QStringLiteral("Name;Ort\n"
                                          "\"Müller 0\";\"Ort-0-Ort-0-Ort-0-\";\n"
                                          "NULL;\"\";\n"
                                          "\"Müller 2\";\"Ort-2-Ort-2-Ort-2-\";\n"));
    // The open table keeps no one else from reading or writing the file.
    std::unique_ptr<DbDatabase> writer;
    QVERIFY(!DefaultDbEngine().openDatabase(mdb, {}, writer));
    writer->close();
    table->close();
    QVERIFY(!DefaultDbEngine().openDatabase(mdb, {.exclusive = true}, writer));
    QVERIFY(prompter.messages.isEmpty());
}

void TestSourceTables::tableFixtures_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("fieldCount");
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("firstRecord"); // record 1, values quoted; empty: not checked
    const QString adressen16 = QStringLiteral("\"00001\";\"\";\"Müller € ß\";") + QStringLiteral("\"\";").repeated(13);
    QTest::newRow("dBASE III") << int(SourceType::DBase3) << "dbase/tdbf3.dbf" << 16 << 2 << adressen16;
    QTest::newRow("dBASE IV") << int(SourceType::DBase4) << "dbase/tdbf4.dbf" << 16 << 2 << adressen16;
    QTest::newRow("FoxPro 2.5") << int(SourceType::FoxPro25) << "dbase/tdbf25.dbf" << 16 << 2 << adressen16;
    QTest::newRow("FoxPro 3.0") << int(SourceType::FoxPro30) << "dbase/tdbf30.dbf" << 16 << 2 << adressen16;
    QTest::newRow("FoxPro 2.6 with memo")
        << int(SourceType::FoxPro26) << "dbase/py_fp.dbf" << 4 << 3 << "\"00001\";\"Müller\";\"Straße 1\";\"memo fp\";";
    QTest::newRow("Visual FoxPro") << int(SourceType::FoxPro30) << "dbase/py_vfp.dbf" << 3 << 3
                                   << "\"00001\";\"Müller\";\"Straße 1\";";
    QTest::newRow("dBASE IV with memo") << int(SourceType::DBase4) << "dbase/h_db4memo.dbf" << 3 << 2
                                        << "\"00001\";\"Müller & Söhne\";\"Notiz für dBASE IV\";";
    QTest::newRow("Paradox 3.0") << int(SourceType::Paradox3) << "paradox/customer_v3.DB" << 12 << 28 << "";
    QTest::newRow("Paradox 4.x") << int(SourceType::Paradox4) << "paradox/areacode_v4.DB" << 4 << 135 << "";
    QTest::newRow("Paradox 5.x") << int(SourceType::Paradox5) << "paradox/general_v5.DB" << 3 << 3 << "";
    QTest::newRow("Paradox 5.x memo") << int(SourceType::Paradox5) << "paradox/memo_v5.db" << 2 << 2 << "";
    QTest::newRow("Paradox 7.x") << int(SourceType::Paradox5) << "paradox/contacts_v7.DB" << 4 << 55 << "";
}

// Each dBASE, FoxPro and Paradox fixture lists its fields and reads all of
// its records through the folder and file name.
void TestSourceTables::tableFixtures()
{
    REQUIRE_SAMPLES();
    QFETCH(int, type);
    QFETCH(QString, file);
    QFETCH(int, fieldCount);
    QFETCH(int, records);
    QFETCH(QString, firstRecord);
    const QFileInfo info(Fixtures() + file);
    const SourceLocation source{SourceType(type), info.absolutePath() + QLatin1Char('/'), info.fileName()};
    ScriptedPrompter prompter;
    QString part;
    QStringList fields{QStringLiteral("* Eintrag löschen")};
    QCOMPARE(Fields(source, part, prompter, kCaption, fields), OutcomeKind::Done);
    QVERIFY(prompter.messages.isEmpty());
    QCOMPARE(fields.size(), 1 + fieldCount);

    std::unique_ptr<SourceTable> table;
    QVERIFY(!OpenSourceTable(source, part, table));
    QCOMPARE(table->fieldNames(), fields.mid(1));
    const auto rows = Rows(*table);
    QVERIFY2(!table->error(), qPrintable(table->error().text));
    QCOMPARE(rows.size(), records);
    if (!firstRecord.isEmpty()) {
        QString first;
        for (const QVariant& v : rows.first())
            first += (v.isValid() ? QLatin1Char('"') + v.toString() + QLatin1Char('"') : QStringLiteral("NULL")) +
                     QLatin1Char(';');
        QCOMPARE(first, firstRecord);
    }
}

// A Jet file with a database password: the table list asks until the
// password is right, and the password part it found opens the table's
// fields and records without asking again, also a second time.
void TestSourceTables::protectedAccessFile()
{
    REQUIRE_SAMPLES();
    const QString mdb = path(QStringLiteral("KENNWORT.MDB"));
    QVERIFY(Write(mdb, JetFiles::WithPassword(Read(Fixtures() + QStringLiteral("access/adressen16_jet4.mdb")),
                                              QStringLiteral("Sesam"))));
    ScriptedPrompter prompter;
    QString part = QStringLiteral("PWD=Sesam;"); // a part kept from earlier is not used by the list
    prompter.inputs << QStringLiteral("falsch") << QStringLiteral("sesam") << QStringLiteral(" Sesam ");
    QCOMPARE(Tables(mdb, prompter, part), QStringList{QStringLiteral("Adressen")});
    QCOMPARE(InputBoxes(prompter), 3);
    QCOMPARE(prompter.messages.size(), 3);
    QCOMPARE(part, QStringLiteral("PWD=Sesam;"));

    const SourceLocation source{SourceType::Access, mdb, QStringLiteral("Adressen")};
    for (int pass = 0; pass < 2; ++pass) {
        QStringList fields;
        QCOMPARE(Fields(source, part, prompter, kCaption, fields), OutcomeKind::Done);
        QCOMPARE(fields.size(), 16);
    }
    QCOMPARE(prompter.messages.size(), 3);
    std::unique_ptr<SourceTable> table;
    QVERIFY(!OpenSourceTable(source, part, table));
    QCOMPARE(Rows(*table).size(), 2);
    QCOMPARE(OpenSourceTable(source, QString(), table).number, DbErr::PasswordNeeded);
    QCOMPARE(OpenSourceTable(source, QStringLiteral("PWD=falsch;"), table).number, DbErr::PasswordNeeded);

    // An empty answer ends asking: no list and no message.
    prompter.clear();
    prompter.inputs << QStringLiteral("falsch") << QString();
    OutcomeKind declined = OutcomeKind::Done;
    QVERIFY(Tables(mdb, prompter, part, &declined).isEmpty());
    QCOMPARE(declined, OutcomeKind::Declined);
    QCOMPARE(prompter.messages.size(), 2);
    QCOMPARE(part, QString());

    // The fields step asks where no part was found, and keeps the answer.
    prompter.clear();
    prompter.inputs << QStringLiteral("falsch") << QStringLiteral("Sesam");
    QStringList fields;
    QCOMPARE(Fields(source, part, prompter, kCaption, fields), OutcomeKind::Done);
    QCOMPARE(part, QStringLiteral("PWD=Sesam;"));
    QCOMPARE(InputBoxes(prompter), 2);
    prompter.clear();
    prompter.inputs << QString();
    part = QStringLiteral("PWD=falsch;");
    fields.clear();
    QCOMPARE(Fields(source, part, prompter, kCaption, fields), OutcomeKind::Declined);
    QVERIFY(fields.isEmpty());
    QCOMPARE(prompter.messages.size(), 1);
}

// The encrypted Paradox fixture asks and refuses what is not its password;
// the same table under a password we know reads with it, and a second
// listing with the kept part does not ask.
void TestSourceTables::protectedParadoxTable()
{
    REQUIRE_SAMPLES();
    const QString fixture = Fixtures() + QStringLiteral("paradox/encrypted_v35.db");
    ScriptedPrompter prompter;
    prompter.inputs << QStringLiteral("falsch") << QString();
    QString part;
    QStringList fields{QStringLiteral("* Eintrag löschen")};
    const QFileInfo info(fixture);
    QCOMPARE(Fields({SourceType::Paradox3, info.absolutePath(), info.fileName()}, part, prompter, kCaption, fields),
             OutcomeKind::Declined);
    QCOMPARE(fields, QStringList{QStringLiteral("* Eintrag löschen")});
    QCOMPARE(InputBoxes(prompter), 2);
    QCOMPARE(prompter.messages.size(), 2);
    QCOMPARE(part, QStringLiteral("PWD=falsch;"));

    QVERIFY(Write(path(QStringLiteral("GEHEIM.DB")), ParadoxWithPassword(Read(fixture), "Sesam")));
    const SourceLocation source{SourceType::Paradox5, dir_->path(), QStringLiteral("GEHEIM.DB")};
    std::unique_ptr<SourceTable> table;
    QCOMPARE(OpenSourceTable(source, QString(), table).number, DbErr::PasswordNeeded);
    QCOMPARE(OpenSourceTable(source, QStringLiteral("PWD=sesam;"), table).number, DbErr::PasswordNeeded);
    prompter.clear();
    prompter.inputs << QStringLiteral("sesam") << QStringLiteral("Sesam");
    part.clear();
    for (int pass = 0; pass < 2; ++pass) {
        fields.clear();
        QCOMPARE(Fields(source, part, prompter, kCaption, fields), OutcomeKind::Done);
        QCOMPARE(fields, (QStringList{"A", "B"}));
    }
    QCOMPARE(prompter.messages.size(), 2);
    QCOMPARE(part, QStringLiteral("PWD=Sesam;"));
    QVERIFY(!OpenSourceTable(source, part, table));
    const auto rows = Rows(*table);
    QVERIFY(!table->error());
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0][1], QVariant(QStringLiteral("Test 1")));
    QCOMPARE(rows[1][1], QVariant(QStringLiteral("Test2")));
}

// What cannot be opened is shown once, critical, under the main window's
// caption, with its reason in German and the engine's own text after it;
// an Access file whose table list cannot be read too.
void TestSourceTables::failuresAreShown()
{
    REQUIRE_SAMPLES();
    ScriptedPrompter prompter;
    QString part;
    {
        // A Jet file whose catalog page is damaged: the header is whole.
        QByteArray jet = Read(Fixtures() + QStringLiteral("access/adressen16_jet4.mdb"));
        QVERIFY(jet.size() > 3 * 4096);
        jet[2 * 4096] = '\x01';
        QVERIFY(Write(path(QStringLiteral("KATALOG.MDB")), jet));
    }
    QVERIFY(Write(path(QStringLiteral("TEXT.MDB")), QByteArray("kein Access\r\n").repeated(400)));
    const QList<std::pair<QString, QString>> accessCases{
        {QStringLiteral("FEHLT.MDB"), QStringLiteral("Die Datei oder der Ordner ist nicht vorhanden. (")},
        {QStringLiteral("TEXT.MDB"), QStringLiteral("Die Datei ist beschädigt oder hat ein unbekanntes Format. (")},
        {QStringLiteral("KATALOG.MDB"), QStringLiteral("Die Datei ist beschädigt oder hat ein unbekanntes Format. (")},
    };
    for (const auto& [name, reason] : accessCases) {
        prompter.clear();
        OutcomeKind result = OutcomeKind::Done;
        QVERIFY(Tables(path(name), prompter, part, &result).isEmpty());
        QCOMPARE(result, OutcomeKind::Failed);
        QCOMPARE(prompter.messages.size(), 1);
        QCOMPARE(prompter.messages.first().icon, MsgIcon::Critical);
        QCOMPARE(prompter.messages.first().title, kCaption);
        QVERIFY2(prompter.lastText().startsWith(kImportFailed + reason), qPrintable(prompter.lastText()));
    }
    prompter.clear();

    struct Case {
        SourceLocation source;
        QString secondLine; // the start of the text after the first line
    };
    const QString mdb = Fixtures() + QStringLiteral("access/adressen16_jet4.mdb");
    const QList<Case> cases{
        {{SourceType::Access, mdb, QString()}, QString()}, // no table chosen
        {{SourceType::Access, mdb, QStringLiteral("Kunden")}, QString()}, // no such table
        {{SourceType::Access, path(QStringLiteral("FEHLT.MDB")), QStringLiteral("Adressen")}, QString()},
        {{SourceType::DBase4, dir_->path(), QStringLiteral("FEHLT.DBF")}, QStringLiteral("Die Tabelle ")},
        {{SourceType::FoxPro30, dir_->path(), QStringLiteral("TEXT.MDB")}, QStringLiteral("Die Tabelle ")},
        {{SourceType::Paradox4, dir_->path(), QStringLiteral("FEHLT.DB")},
         QStringLiteral("Die Paradox-Tabelle kann nicht geöffnet werden:")},
        {{SourceType::Paradox5, dir_->path(), QStringLiteral("TEXT.MDB")},
         QStringLiteral("Die Paradox-Tabelle ist beschädigt oder unvollständig:")},
    };
    for (const Case& c : cases) {
        prompter.clear();
        QStringList fields{QStringLiteral("* Eintrag löschen")};
        QCOMPARE(Fields(c.source, part, prompter, kCaption, fields), OutcomeKind::Failed);
        QCOMPARE(fields.size(), 1);
        QCOMPARE(prompter.messages.size(), 1);
        const ShownMessage& m = prompter.messages.first();
        QCOMPARE(m.icon, MsgIcon::Critical);
        QCOMPARE(m.buttons, MsgButtons::Ok);
        QCOMPARE(m.title, kCaption);
        QVERIFY2(m.text.startsWith(kImportFailed + c.secondLine), qPrintable(m.text));
        QVERIFY(m.text.size() > kImportFailed.size());
    }
    std::unique_ptr<SourceTable> table;
    QCOMPARE(OpenSourceTable({SourceType::DBase3, dir_->path(), QStringLiteral("FEHLT.DBF")}, part, table).number,
             DbErr::FileNotFound);

    // An engine without a backend for the type: the driver message.
    DbEngineRegistry empty;
    prompter.clear();
    QStringList fields;
    QCOMPARE(Fields({SourceType::Access, mdb, QStringLiteral("Adressen")}, part, prompter, kCaption, fields, empty),
             OutcomeKind::Failed);
    QVERIFY(prompter.lastText().startsWith(QStringLiteral("Für den Importvorgang aus")));
    QVERIFY(
        prompter.lastText().contains(QStringLiteral("datei ") + ProgramIniFileName() + QStringLiteral(" essentiell:")));
}

void TestSourceTables::brokenFiles_data()
{
    QTest::addColumn<Make>("make");
    const QString fx = Fixtures();
    const auto file = [](const QString& folder, const QString& name, const QByteArray& bytes) {
        Write(folder + QLatin1Char('/') + name, bytes);
    };

    // dBASE and FoxPro.
    const auto dbf = [=](const char* fixture, std::function<void(QByteArray&, QByteArray&)> damage) {
        return Make([=](const QString& folder) {
            const QString base = fx + QStringLiteral("dbase/") + QLatin1String(fixture);
            QByteArray table = Read(base + QStringLiteral(".dbf"));
            QByteArray memo = Read(base + QStringLiteral(".dbt"));
            damage(table, memo);
            file(folder, QStringLiteral("T.DBF"), table);
            if (!memo.isEmpty())
                file(folder, QStringLiteral("T.DBT"), memo);
            return SourceLocation{SourceType::DBase4, folder, QStringLiteral("T.DBF")};
        });
    };
    QTest::newRow("dbf cut in the header") << dbf("tdbf4", [](QByteArray& t, QByteArray&) { t.truncate(20); });
    QTest::newRow("dbf unknown version") << dbf("tdbf4", [](QByteArray& t, QByteArray&) { t[0] = '\x44'; });
    QTest::newRow("dbf record length zero") << dbf("tdbf4", [](QByteArray& t, QByteArray&) { t[10] = t[11] = 0; });
    QTest::newRow("dbf record count beyond the file")
        << dbf("tdbf4", [](QByteArray& t, QByteArray&) { qToLittleEndian<quint32>(70000, t.data() + 4); });
    QTest::newRow("dbf memo file cut") << dbf("h_db4memo", [](QByteArray&, QByteArray& m) { m.truncate(512); });
    QTest::newRow("dbf memo pointer past the memo file") << dbf("h_db4memo", [](QByteArray& t, QByteArray&) {
        // Record 1's memo field (the last ten bytes of the record).
        const int header = qFromLittleEndian<quint16>(t.constData() + 8);
        const int length = qFromLittleEndian<quint16>(t.constData() + 10);
        t.replace(header + length - 10, 10, "    999999");
    });

    // Paradox: a table of our own codec, damaged.
    const auto px = [=](std::function<void(QByteArray&)> damage) {
        return Make([=](const QString& folder) {
            QList<QList<QByteArray>> rows;
            for (int i = 0; i < 30; ++i)
                rows << QList<QByteArray>{QByteArray::number(i), QByteArray("Name ") + QByteArray::number(i)};
            QByteArray b = BuildParadoxTable(ParadoxVersion::V4, "T.DB", {{"NR", 5}, {"NAME", 250}}, rows);
            damage(b);
            file(folder, QStringLiteral("T.DB"), b);
            return SourceLocation{SourceType::Paradox4, folder, QStringLiteral("T.DB")};
        });
    };
    QTest::newRow("paradox cut in the header") << px([](QByteArray& b) { b.truncate(0x40); });
    QTest::newRow("paradox cut in the blocks") << px([](QByteArray& b) { b.chop(100); });
    // Records of 255 bytes: eight to a block, four blocks; block 2 points back to 1.
    QTest::newRow("paradox block chain with a cycle")
        << px([](QByteArray& b) { qToLittleEndian<quint16>(1, b.data() + 0x800 + 2048); });
    QTest::newRow("paradox more records than the blocks hold")
        << px([](QByteArray& b) { qToLittleEndian<quint32>(5000, b.data() + 0x06); });

    // Genuine Jet files, copies of a fixture damaged.
    const auto jet = [=](std::function<void(QByteArray&)> damage) {
        return Make([=](const QString& folder) {
            QByteArray b = Read(fx + QStringLiteral("access/adressen16_jet4.mdb"));
            damage(b);
            file(folder, QStringLiteral("T.MDB"), b);
            return SourceLocation{SourceType::Access, folder + QStringLiteral("/T.MDB"), QStringLiteral("Adressen")};
        });
    };
    QTest::newRow("jet cut to half") << jet([](QByteArray& b) { b.truncate(b.size() / 2 / 4096 * 4096); });
    QTest::newRow("jet cut inside a page") << jet([](QByteArray& b) { b.chop(1000); });
    QTest::newRow("jet header page all FF") << jet([](QByteArray& b) { b.replace(0, 4096, QByteArray(4096, '\xFF')); });
    QTest::newRow("jet catalog page all FF")
        << jet([](QByteArray& b) { b.replace(2 * 4096, 4096, QByteArray(4096, '\xFF')); });
    QTest::newRow("jet unknown version") << jet([](QByteArray& b) { b[0x14] = 7; });
    QTest::newRow("jet last page zeroed")
        << jet([](QByteArray& b) { b.replace(b.size() - 4096, 4096, QByteArray(4096, '\0')); });

    // The program's own .MDB (SQLite), damaged.
    const auto own = [=](std::function<void(QByteArray&)> damage) {
        return Make([=](const QString& folder) {
            const QString p = folder + QStringLiteral("/T.MDB");
            MakeOwnMdb(p, 400);
            QByteArray b = Read(p);
            damage(b);
            Write(p, b);
            return SourceLocation{SourceType::Access, p, QStringLiteral("Kunden")};
        });
    };
    QTest::newRow("own mdb cut to half") << own([](QByteArray& b) { b.truncate(b.size() / 2); });
    QTest::newRow("own mdb cut in the header") << own([](QByteArray& b) { b.truncate(60); });
    QTest::newRow("own mdb header overwritten") << own([](QByteArray& b) { b.replace(0, 16, QByteArray(16, 'x')); });
    QTest::newRow("own mdb page count too large")
        << own([](QByteArray& b) { qToBigEndian<quint32>(100000, b.data() + 28); });
    QTest::newRow("own mdb last pages garbage") << own([](QByteArray& b) {
        for (qsizetype i = b.size() - 3 * 4096; i < b.size(); ++i)
            b[i] = char((i * 7919) >> 3);
    });
}

// Every broken file ends in the failure path: a message whose first line
// is "Datenbank kann nicht importiert werden!" with a reason, or (where the
// damage lies past what is read) the complete content of the intact file,
// never a part of it as if it were all. A hang or crash fails the run.
void TestSourceTables::brokenFiles()
{
    REQUIRE_SAMPLES();
    QFETCH(Make, make);
    QTemporaryDir intactDir, brokenDir;
    const auto intactOf = [&](const SourceLocation& broken) {
        // The same files, undamaged: the fixture, or the table rebuilt.
        QString dump;
        if (broken.type == SourceType::Access && broken.name == QLatin1String("Kunden")) {
            MakeOwnMdb(intactDir.filePath(QStringLiteral("T.MDB")), 400);
            std::unique_ptr<SourceTable> t;
            if (!OpenSourceTable({SourceType::Access, intactDir.filePath(QStringLiteral("T.MDB")), broken.name},
                                 QString(), t))
                dump = Dump(*t);
        } else if (broken.type == SourceType::Access) {
            std::unique_ptr<SourceTable> t;
            if (!OpenSourceTable(
                    {SourceType::Access, Fixtures() + QStringLiteral("access/adressen16_jet4.mdb"), broken.name},
                    QString(), t))
                dump = Dump(*t);
        }
        return dump;
    };

    const SourceLocation source = make(brokenDir.path());
    ScriptedPrompter prompter;
    QString part;
    if (source.type == SourceType::Access) {
        OutcomeKind listed = OutcomeKind::Failed;
        const QStringList tables = Tables(source.location, prompter, part, &listed);
        const QStringList intact = source.name == QLatin1String("Kunden") ? QStringList{"Kunden", "Leer"}
                                                                          : QStringList{source.name};
        // A list that cannot be read is said so, never given short.
        if (listed == OutcomeKind::Failed) {
            QCOMPARE(prompter.messages.size(), 1);
            QVERIFY(prompter.lastText().startsWith(kImportFailed));
            prompter.clear();
        } else {
            QCOMPARE(tables, intact);
            QVERIFY(prompter.messages.isEmpty());
        }
    }
    QStringList fields;
    const OutcomeKind result = Fields(source, part, prompter, kCaption, fields);
    if (result == OutcomeKind::Failed) {
        QCOMPARE(prompter.messages.size(), 1);
        QCOMPARE(prompter.messages.first().icon, MsgIcon::Critical);
        const QString text = prompter.lastText();
        QVERIFY2(text.startsWith(kImportFailed) && text.size() > kImportFailed.size() + 3, qPrintable(text));
        if (source.type != SourceType::Access)
            QVERIFY2(text.contains(QStringLiteral("Tabelle")), qPrintable(text)); // our own German reason
        return;
    }
    QCOMPARE(result, OutcomeKind::Done);
    QVERIFY(prompter.messages.isEmpty());
    std::unique_ptr<SourceTable> table;
    QVERIFY(!OpenSourceTable(source, part, table));
    const QString dump = Dump(*table);
    if (table->error()) {
        QVERIFY(!table->error().text.isEmpty());
        if (source.type != SourceType::Access)
            QVERIFY2(table->error().text.contains(QStringLiteral("Tabelle")) ||
                         table->error().text.contains(QStringLiteral("Memo")),
                     qPrintable(table->error().text));
        return;
    }
    if (source.type == SourceType::Access) {
        QCOMPARE(dump, intactOf(source));
    } else {
        // A dBASE table whose header names more records than it holds
        // reads the records it holds.
        QCOMPARE(dump.count(QLatin1Char('\n')), 1 + 2);
    }
}

QTEST_GUILESS_MAIN(TestSourceTables)
#include "tst_sourcetables.moc"
