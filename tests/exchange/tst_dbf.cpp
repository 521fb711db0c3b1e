// dBASE and FoxPro tables: every export variant read back by our reader and
// by two independent ones (python3-dbfread, GDAL), the header bytes, the
// foreign tables in the shared fixtures, a corpus of broken files, and a
// failed export that keeps the earlier file.

#include "DbfFile.h"

#include "FileHelpers.h"
#include "FileFaults.h"
#include "StoreFixture.h"
#include "TableExamples.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>

using namespace TestFiles;
using namespace TableExamples;

Q_DECLARE_METATYPE(DbfVariant)

namespace {

QString Fixtures()
{
    return TestFiles::Sample(QStringLiteral("dbase/"));
}

// Our own reader: field names and the rows as texts ("<null>" for missing).
bool ReadOwn(const QString& path, QStringList& names, Rows& rows, QString* error = nullptr)
{
    DbfReader reader;
    if (!reader.open(path)) {
        if (error)
            *error = reader.errorText();
        return false;
    }
    names = reader.fieldNames();
    QList<QVariant> values;
    while (reader.next(values)) {
        QStringList row;
        for (const QVariant& v : values)
            row << (v.isValid() ? v.toString() : QStringLiteral("<null>"));
        rows << row;
    }
    if (error)
        *error = reader.errorText();
    return reader.errorText().isEmpty();
}

QString Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The system's Python, where the Debian package python3-dbfread installs.
QString Python()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

// python3-dbfread with the encoding given, and the encoding it guesses from
// the language driver byte on its own.
struct DbfreadResult {
    QString guessed;
    QStringList names;
    Rows rows;
};
bool ReadDbfread(const QString& path, DbfreadResult& out)
{
    static const QString script = QStringLiteral(
        "import dbfread, json, sys\n"
        "t = dbfread.DBF(sys.argv[1], encoding='cp1252')\n"
        "g = dbfread.DBF(sys.argv[1]).encoding\n"
        "print(json.dumps({'guessed': g, 'names': t.field_names,"
        " 'rows': [[v if v is not None else '<null>' for v in r.values()] for r in t]}))\n");
    const QString text = Run(Python(), {QStringLiteral("-c"), script, path});
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    if (o.isEmpty())
        return false;
    out.guessed = o[QStringLiteral("guessed")].toString();
    for (const QJsonValue& n : o[QStringLiteral("names")].toArray())
        out.names << n.toString();
    for (const QJsonValue& r : o[QStringLiteral("rows")].toArray()) {
        QStringList row;
        for (const QJsonValue& v : r.toArray())
            row << v.toString();
        out.rows << row;
    }
    return true;
}

// GDAL: the table as CSV in UTF-8, recoded by GDAL from the code page the
// language driver byte declares (no encoding given).
bool ReadGdal(const QString& path, QStringList& names, Rows& rows)
{
    const QString csv = Run(QStringLiteral("ogr2ogr"),
                            {QStringLiteral("-f"), QStringLiteral("CSV"), QStringLiteral("/vsistdout/"), path});
    if (csv.isEmpty())
        return false;
    QStringList lines = csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (lines.size() == 1)
        lines = csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A small CSV reader: quoted fields with doubled quotes.
    const auto split = [](const QString& line) {
        QStringList out;
        QString cur;
        bool quoted = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            if (quoted) {
                if (c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"'))
                    cur += c, ++i;
                else if (c == QLatin1Char('"'))
                    quoted = false;
                else
                    cur += c;
            } else if (c == QLatin1Char('"')) {
                quoted = true;
            } else if (c == QLatin1Char(',')) {
                out << cur;
                cur.clear();
            } else {
                cur += c;
            }
        }
        out << cur;
        return out;
    };
    names = split(lines.takeFirst());
    for (const QString& line : lines)
        rows << split(line);
    return true;
}

bool HaveTools()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ogr2ogr")).isEmpty() &&
           QProcess::execute(Python(), {QStringLiteral("-c"), QStringLiteral("import dbfread")}) == 0;
}

QByteArray Bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b += char(v);
    return b;
}

QByteArray Le16(int v)
{
    return Bytes({v & 0xFF, (v >> 8) & 0xFF});
}

} // namespace

class TestDbf : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exportReadBack_data();
    void exportReadBack();
    void exportWithoutAddresses();
    void fixtures_data();
    void fixtures();
    void nullFlagsAndDeletedRecords();
    void typedFields();
    void brokenFiles_data();
    void brokenFiles();
    void failedExportKeepsEarlierFile_data();
    void failedExportKeepsEarlierFile();
    void readOnlyFolderRefused();
};

// Dates, logicals and numbers arrive as the Paradox reader gives them:
// "TT.MM.JJJJ", "Wahr"/"Falsch", the decimal comma with the field's
// decimals; what dbfread reads as null (an empty date, "?", blanks) is a
// missing value.
void TestDbf::typedFields()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("KUNDEN.DBF"));
    QVERIFY(Write(path, TableExamples::TypedDbf({{"M\xFCller", "20240301", "T", "12.50", "3"},
                                                 {"Schmidt", "00000000", "F", "-0.75", "0"},
                                                 {"Kern", "        ", "?", "", ""},
                                                 {"Lang", "19991231", "n", "1234.50", "12"},
                                                 {"Alt", "1999-1-1", "y", "7.5", "-0"}})));
    DbfReader reader;
    QVERIFY2(reader.open(path), qPrintable(reader.errorText()));
    QList<QStringList> got;
    QList<QVariant> values;
    while (reader.next(values)) {
        QStringList row;
        for (const QVariant& v : values)
            row << (v.isValid() ? v.toString() : QStringLiteral("<null>"));
        got << row;
    }
    QVERIFY(reader.errorText().isEmpty());
    const QList<QStringList> expected{
        {"Müller", "01.03.2024", "Wahr", "12,50", "3"},
        {"Schmidt", "<null>", "Falsch", "-0,75", "0"},
        {"Kern", "<null>", "<null>", "<null>", "<null>"},
        {"Lang", "31.12.1999", "Falsch", "1234,50", "12"},
        // Not a date: kept as it stands; a number of more decimals rounded.
        {"Alt", "1999-1-1", "Wahr", "7,50", "0"},
    };
    QCOMPARE(got, expected);

    // dbfread reads the same table the same way (its own types; it refuses
    // the row that holds no date in its date field).
    QVERIFY(Write(path, TableExamples::TypedDbf({{"M\xFCller", "20240301", "T", "12.50", "3"},
                                                 {"Schmidt", "00000000", "F", "-0.75", "0"},
                                                 {"Kern", "        ", "?", "", ""},
                                                 {"Lang", "19991231", "n", "1234.50", "12"}})));
    static const QString script = QStringLiteral(
        "import dbfread, sys\n"
        "for r in dbfread.DBF(sys.argv[1], encoding='cp1252', char_decode_errors='replace'):\n"
        "    print('|'.join('<null>' if v is None else (v.strftime('%d.%m.%Y') if hasattr(v, 'strftime') else "
        "str(v)) for v in list(r.values())[:4]))\n");
    const QStringList lines = Run(Python(), {QStringLiteral("-c"), script, path}).split(QLatin1Char('\n'));
    QVERIFY2(lines.size() >= 4, qPrintable(lines.join(u'/')));
    QCOMPARE(lines[0], QStringLiteral("Müller|01.03.2024|True|12.5"));
    QCOMPARE(lines[1], QStringLiteral("Schmidt|<null>|False|-0.75"));
    QCOMPARE(lines[2], QStringLiteral("Kern|<null>|<null>|<null>"));
    QCOMPARE(lines[3], QStringLiteral("Lang|31.12.1999|False|1234.5"));
}

void TestDbf::exportReadBack_data()
{
    QTest::addColumn<DbfVariant>("variant");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("languageDriver");
    QTest::addColumn<int>("headerLength");
    for (DbfVariant v : kDbfVariants) {
        const bool fox30 = v == DbfVariant::FoxPro30;
        const bool dbase = v == DbfVariant::DBase3 || v == DbfVariant::DBase4 || v == DbfVariant::DBase5;
        QTest::newRow(qPrintable(DbfTypeName(v))) << v << (fox30 ? 0x30 : 0x03) << (dbase ? 0x58 : 0x03)
                                                  << (fox30 ? 32 + 16 * 32 + 1 + 263 : 32 + 16 * 32 + 1);
    }
}

void TestDbf::exportReadBack()
{
    QFETCH(DbfVariant, variant);
    QFETCH(int, version);
    QFETCH(int, languageDriver);
    QFETCH(int, headerLength);

    StoreEnv env;
    env.start(ExampleRecords(), ExampleIndex());
    QVERIFY(Show(env.prompter, ExportDbf(env.db, variant)));
    QCOMPARE(env.prompter.lastText(), QStringLiteral("Exportvorgang abgeschlossen!"));
    QCOMPARE(env.displays.status.first(),
             QStringLiteral("Speichern der Datei ") + env.path(QStringLiteral("KUNDEN.DBF")));
    QCOMPARE(env.displays.status.last(), QString());
    QCOMPARE(QDir(env.dir.path()).entryList({QStringLiteral("*.DBF*")}, QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("KUNDEN.DBF")});

    const QString path = env.path(QStringLiteral("KUNDEN.DBF"));
    const QByteArray bytes = Read(path);
    const int recordLength = 1 + 5 + 15 * 30;
    QCOMPARE(bytes.size(), headerLength + 3 * recordLength + 1);
    QCOMPARE(quint8(bytes[0]), quint8(version));
    const QDate today = QDate::currentDate();
    QCOMPARE(bytes.mid(1, 3), Bytes({today.year() - 1900, today.month(), today.day()}));
    QCOMPARE(bytes.mid(4, 4), QByteArray("\x03\0\0\0", 4));
    QCOMPARE(bytes.mid(8, 2), Le16(headerLength));
    QCOMPARE(bytes.mid(10, 2), Le16(recordLength));
    QCOMPARE(quint8(bytes[29]), quint8(languageDriver));
    QCOMPARE(bytes[32 + 16 * 32], '\x0D');
    if (variant == DbfVariant::FoxPro30)
        QCOMPARE(bytes.mid(32 + 16 * 32 + 1, 263), QByteArray(263, '\0'));
    QCOMPARE(bytes[headerLength], ' '); // live
    QCOMPARE(bytes.mid(headerLength + 1, 5), QByteArray("1    "));
    QCOMPARE(bytes.back(), '\x1A');
    // "Ö" as the Windows-1252 byte, "€" as 0x80.
    QVERIFY(bytes.contains("\xC4\xD6\xDC\xE4\xF6\xFC\xDF\x80"
                           "ABCDEFGHIJKLMNOPQRSTUV"));

    const QStringList names = DbfExportColumnNames();
    QCOMPARE(names.size(), 16);
    QCOMPARE(names[8], QStringLiteral("STRASSE"));
    QCOMPARE(names[5], QStringLiteral("FIRMA 1"));
    const Rows expected = ExpectedRows();

    QStringList ownNames;
    Rows ownRows;
    QString error;
    QVERIFY2(ReadOwn(path, ownNames, ownRows, &error), qPrintable(error));
    QCOMPARE(ownNames, names);
    QCOMPARE(ownRows, expected);

    if (!HaveTools())
        QSKIP("python3-dbfread or gdal-bin is missing (scripts/install-deps.sh)");

    DbfreadResult py;
    QVERIFY(ReadDbfread(path, py));
    QCOMPARE(py.guessed, QStringLiteral("cp1252"));
    QCOMPARE(py.names, names);
    QCOMPARE(py.rows, expected);

    QStringList gdalNames;
    Rows gdalRows;
    QVERIFY(ReadGdal(path, gdalNames, gdalRows));
    QCOMPARE(gdalNames, names);
    // Shapelib, under GDAL, drops leading blanks of character values too.
    Rows leftTrimmed = expected;
    for (QStringList& row : leftTrimmed)
        for (QString& v : row)
            v = v.trimmed();
    QCOMPARE(gdalRows, leftTrimmed);
}

// No live address: a valid table with the columns and no rows.
void TestDbf::exportWithoutAddresses()
{
    StoreEnv env;
    env.start({});
    QVERIFY(Show(env.prompter, ExportDbf(env.db, DbfVariant::DBase4)));
    const QString path = env.path(QStringLiteral("KUNDEN.DBF"));
    QCOMPARE(Read(path).size(), 32 + 16 * 32 + 1 + 1);
    QStringList names;
    Rows rows;
    QVERIFY(ReadOwn(path, names, rows));
    QCOMPARE(names.size(), 16);
    QVERIFY(rows.isEmpty());
}

void TestDbf::fixtures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<Rows>("rows");

    QStringList schema = DbfExportColumnNames();
    QStringList row1(16, QString()), row2(16, QString());
    row1[0] = QStringLiteral("00001");
    row1[2] = QStringLiteral("Müller € ß");
    row2[0] = QStringLiteral("00002");
    // TDbf's dBASE IV table declares language driver 0x57; its "€" is the
    // Windows-1252 byte all the same.
    for (const char* f : {"tdbf3.dbf", "tdbf4.dbf", "tdbf25.dbf", "tdbf30.dbf"})
        QTest::newRow(f) << QString::fromLatin1(f) << schema << Rows{row1, row2};

    QTest::newRow("FoxPro 2.x with memo and backlink")
        << QStringLiteral("py_fp.dbf")
        << QStringList{QStringLiteral("NUMMER"), QStringLiteral("VORNAME"), QStringLiteral("STRASSE"),
                       QStringLiteral("NOTIZ")}
        << Rows{{QStringLiteral("00001"), QStringLiteral("Müller"), QStringLiteral("Straße 1"),
                 QStringLiteral("memo fp")},
                {QStringLiteral("00002"), QString(), QString(), QStringLiteral("memo fp")},
                {QStringLiteral("00003"), QStringLiteral("Ærø €"), QStringLiteral("x"), QStringLiteral("memo fp")}};
    QTest::newRow("dBASE IV with memo") << QStringLiteral("h_db4memo.dbf")
                                        << QStringList{QStringLiteral("NUMMER"), QStringLiteral("FIRMA 1"),
                                                       QStringLiteral("NOTIZ")}
                                        << Rows{{QStringLiteral("00001"), QStringLiteral("Müller & Söhne"),
                                                 QStringLiteral("Notiz für dBASE IV")},
                                                {QStringLiteral("00002"), QString(), QString()}};
}

void TestDbf::fixtures()
{
    QFETCH(QString, file);
    QFETCH(QStringList, names);
    QFETCH(Rows, rows);
    REQUIRE_SAMPLES();
    QStringList ownNames;
    Rows ownRows;
    QString error;
    QVERIFY2(ReadOwn(Fixtures() + file, ownNames, ownRows, &error), qPrintable(error));
    QCOMPARE(ownNames, names);
    QCOMPARE(ownRows, rows);
}

// Visual FoxPro null flags: a missing value is told apart from the empty
// text. The bits go to the fields that may be null, in field order, from bit
// 0. A deleted record is skipped and the records keep their file numbers.
void TestDbf::nullFlagsAndDeletedRecords()
{
    REQUIRE_SAMPLES();
    {
        // The python3-dbf table: VORNAME is the only field that may be null,
        // so its bit is bit 0. Record 2 sets bit 1, which names no field.
        QStringList names;
        Rows rows;
        QVERIFY(ReadOwn(Fixtures() + QStringLiteral("py_vfp.dbf"), names, rows));
        QCOMPARE(names, (QStringList{QStringLiteral("NUMMER"), QStringLiteral("VORNAME"), QStringLiteral("STRASSE")}));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0], (QStringList{QStringLiteral("00001"), QStringLiteral("Müller"), QStringLiteral("Straße 1")}));
        QCOMPARE(rows[2][1], QStringLiteral("Ærø €"));
    }

    // A table of our own: A (C3, may be null), B (C3), C (C3, may be null),
    // _NullFlags (1 byte). Record 1: C null; 2 deleted; 3: A null, B empty.
    QTemporaryDir dir;
    QByteArray h(32, '\0');
    h[0] = '\x30';
    h[4] = 3;
    const int headerLength = 32 + 4 * 32 + 1 + 263;
    h.replace(8, 2, Le16(headerLength));
    h.replace(10, 2, Le16(1 + 3 + 3 + 3 + 1));
    h[29] = 3;
    const auto field = [](const char* name, char type, int length, int offset, int flags) {
        QByteArray d(32, '\0');
        d.replace(0, int(strlen(name)), name);
        d[11] = type;
        d[12] = char(offset);
        d[16] = char(length);
        d[18] = char(flags);
        return d;
    };
    h += field("A", 'C', 3, 1, 0x02) + field("B", 'C', 3, 4, 0) + field("C", 'C', 3, 7, 0x02) +
         field("_NullFlags", '0', 1, 10, 0x05) + '\x0D' + QByteArray(263, '\0');
    h += QByteArray(" abcdef   ") + '\x02';
    h += QByteArray("*xxxyyyzzz") + '\x00';
    h += QByteArray("     \xE4 ghi") + '\x01';
    h += '\x1A';
    const QString path = dir.filePath(QStringLiteral("NULLS.DBF"));
    QVERIFY(Write(path, h));

    DbfReader reader;
    QVERIFY(reader.open(path));
    QCOMPARE(reader.fieldNames(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    QList<QVariant> v;
    QVERIFY(reader.next(v));
    QCOMPARE(reader.recordNumber(), 1);
    QCOMPARE(v[0], QVariant(QStringLiteral("abc")));
    QCOMPARE(v[1], QVariant(QStringLiteral("def")));
    QVERIFY(!v[2].isValid());
    QVERIFY(reader.next(v));
    QCOMPARE(reader.recordNumber(), 3);
    QVERIFY(!v[0].isValid());
    QCOMPARE(v[1], QVariant(QStringLiteral(" ä")));
    QVERIFY(v[2].isValid());
    QCOMPARE(v[2].toString(), QStringLiteral("ghi"));
    QVERIFY(!reader.next(v));
    QVERIFY(reader.errorText().isEmpty());
}

// Broken tables made from a good export: each either fails with a German
// text naming the file, or (count beyond the file) reads what is there.
void TestDbf::brokenFiles_data()
{
    QTest::addColumn<std::function<QByteArray(QByteArray)>>("damage");
    QTest::addColumn<int>("rowsRead"); // -1: the open fails
    using D = std::function<QByteArray(QByteArray)>;
    const int fieldsEnd = 32 + 16 * 32;

    QTest::newRow("empty file") << D([](QByteArray) { return QByteArray(); }) << -1;
    QTest::newRow("header cut at 20 bytes") << D([](QByteArray b) { return b.left(20); }) << -1;
    QTest::newRow("header cut inside the descriptors") << D([](QByteArray b) { return b.left(200); }) << -1;
    QTest::newRow("cut just before the terminator") << D([=](QByteArray b) { return b.left(fieldsEnd); }) << -1;
    QTest::newRow("unknown version byte") << D([](QByteArray b) {
        b[0] = '\x44';
        return b;
    }) << -1;
    QTest::newRow("descriptors without terminator") << D([](QByteArray b) {
        QByteArray out = b.left(32);
        for (int i = 0; i < 300; ++i)
            out += b.mid(32, 32);
        return out;
    }) << -1;
    QTest::newRow("terminator overwritten") << D([=](QByteArray b) {
        b[fieldsEnd] = 'X';
        return b.left(fieldsEnd + 1);
    }) << -1;
    QTest::newRow("header length past the end") << D([](QByteArray b) {
        b.replace(8, 2, Le16(60000));
        return b;
    }) << -1;
    QTest::newRow("header length inside the descriptors") << D([](QByteArray b) {
        b.replace(8, 2, Le16(100));
        return b;
    }) << -1;
    QTest::newRow("zero-length field") << D([](QByteArray b) {
        b[32 + 32 + 16] = 0;
        return b;
    }) << -1;
    QTest::newRow("record length shorter than the fields") << D([](QByteArray b) {
        b.replace(10, 2, Le16(10));
        return b;
    }) << -1;
    QTest::newRow("record length zero") << D([](QByteArray b) {
        b.replace(10, 2, Le16(0));
        return b;
    }) << -1;
    QTest::newRow("record count beyond the file") << D([](QByteArray b) {
        b.replace(4, 4, QByteArray("\xFF\xFF\xFF\x7F", 4));
        return b;
    }) << 3;
    QTest::newRow("last record cut") << D([](QByteArray b) { return b.left(b.size() - 100); }) << 2;
    QTest::newRow("records cut off") << D([=](QByteArray b) { return b.left(fieldsEnd + 1); }) << 0;
    QTest::newRow("memo field without memo file") << D([](QByteArray b) {
        b[32 + 15 * 32 + 11] = 'M';
        return b;
    }) << -1;
}

void TestDbf::brokenFiles()
{
    QFETCH(std::function<QByteArray(QByteArray)>, damage);
    QFETCH(int, rowsRead);

    StoreEnv env;
    env.start(ExampleRecords(), ExampleIndex());
    QVERIFY(Show(env.prompter, ExportDbf(env.db, DbfVariant::DBase3)));
    const QString path = env.path(QStringLiteral("KUNDEN.DBF"));
    QVERIFY(Write(path, damage(Read(path))));

    QElapsedTimer timer;
    timer.start();
    QStringList names;
    Rows rows;
    QString error;
    const bool read = ReadOwn(path, names, rows, &error);
    if (rowsRead < 0) {
        QVERIFY(!read);
        QVERIFY2(error.startsWith(QStringLiteral("Die Tabelle ") + path + kCrLf), qPrintable(error));
    } else {
        QVERIFY2(read, qPrintable(error));
        QCOMPARE(rows.size(), rowsRead);
    }
}

// A failed write keeps the earlier file whole and leaves nothing beside it.
void TestDbf::failedExportKeepsEarlierFile_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("err");
    QTest::addColumn<QString>("message");
    QTest::newRow("disk full") << int(FileFaults::Op::Write) << ENOSPC
                               << QStringLiteral("Fehler Nr. 61 beim Exportvorgang!\r\nAuf dem Datenträger ist nicht "
                                                 "genügend Speicherplatz frei. (No space left on device)");
    QTest::newRow("flush fails") << int(FileFaults::Op::Sync) << EIO
                                 << QStringLiteral("Fehler Nr. 57 beim Exportvorgang!\r\nInput/output error");
}

void TestDbf::failedExportKeepsEarlierFile()
{
    QFETCH(int, op);
    QFETCH(int, err);
    QFETCH(QString, message);
    StoreEnv env;
    env.start(ExampleRecords(), ExampleIndex());
    const QString path = env.path(QStringLiteral("KUNDEN.DBF"));
    const QByteArray earlier = QByteArrayLiteral("earlier table");
    QVERIFY(Write(path, earlier));

    FileFaults::Inject(FileFaults::Op(op), 1, err);
    const bool done = Show(env.prompter, ExportDbf(env.db, DbfVariant::FoxPro26));
    FileFaults::Clear();
    QVERIFY(!done);
    QCOMPARE(env.prompter.lastText(), message);
    QCOMPARE(env.prompter.messages.last().icon, MsgIcon::Critical);
    QCOMPARE(Read(path), earlier);
    QCOMPARE(env.displays.status.last(), QString());
    QCOMPARE(QDir(env.dir.path()).entryList({QStringLiteral("KUNDEN.DBF*")}, QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("KUNDEN.DBF")});

    // The next export replaces it without a question.
    env.prompter.clear();
    QVERIFY(Show(env.prompter, ExportDbf(env.db, DbfVariant::FoxPro26)));
    QCOMPARE(env.prompter.messages.size(), 1);
    QVERIFY(Read(path).size() > 1000);
}

void TestDbf::readOnlyFolderRefused()
{
    REQUIRE_WRITE_BITS();
    WriteProtectedFolderRefused(QStringLiteral("KUNDEN.DBF"), [](StoreEnv& env) {
        return Show(env.prompter, ExportDbf(env.db, DbfVariant::DBase5));
    });
}

QTEST_GUILESS_MAIN(TestDbf)
#include "tst_dbf.moc"
