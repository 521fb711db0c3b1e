// Paradox tables: the three exports read back by pxlib's own plain API (not
// through our reader), the reader on tables written by other programs, the
// password of an encrypted table, a corpus of broken files, and an export
// that fails keeping the earlier file whole.

#include "Charset.h"
#include "Database.h"
#include "FileHelpers.h"
#include "FileFaults.h"
#include "LockedFile.h"
#include "FieldText.h"
#include "ParadoxFile.h"
#include "ScriptedPrompter.h"
#include "StoreFixture.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

extern "C" {
#include <paradox.h>
}

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace TestFiles;

namespace {

QString Fixtures()
{
    return TestFiles::Sample(QStringLiteral("paradox/"));
}

struct ExportDb : TempDatabase {
    bool open(const std::vector<AddressRecord>& records, const std::vector<int>& order)
    {
        if (!TempDatabase::open(Records(records), LiveIndex(order)))
            return false;
        db->ShowRecord();
        return db->dataFile.isOpen();
    }
};

// A table read with nothing but pxlib's plain record API: field names,
// types and sizes, and each record's alpha bytes decoded from Windows-1252.
struct PlainRead {
    QStringList names;
    QList<int> types, sizes;
    QList<QStringList> rows;
    int codePage = -1;
};

bool ReadPlain(const QString& path, PlainRead& out)
{
    pxdoc_t* doc = PX_new();
    FILE* fp = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!fp || PX_open_fp(doc, fp) < 0) {
        PX_delete(doc);
        if (fp)
            std::fclose(fp);
        return false;
    }
    out.codePage = doc->px_head->px_doscodepage;
    const int n = PX_get_num_fields(doc);
    pxfield_t* f = PX_get_fields(doc);
    for (int k = 0; k < n; ++k) {
        out.names << QString::fromLatin1(f[k].px_fname);
        out.types << int(f[k].px_ftype);
        out.sizes << f[k].px_flen;
    }
    QByteArray record(PX_get_recordsize(doc), '\0');
    for (int r = 0; r < PX_get_num_records(doc); ++r) {
        if (!PX_get_record(doc, r, record.data()))
            break;
        QStringList row;
        int at = 0;
        for (int k = 0; k < n; ++k) {
            const QByteArray field = record.mid(at, f[k].px_flen);
            row << Ansi::Decode(field.left(qstrnlen(field.constData(), field.size())));
            at += f[k].px_flen;
        }
        out.rows << row;
    }
    PX_close(doc);
    PX_delete(doc);
    std::fclose(fp);
    return true;
}

const QStringList kColumns = {"NUMMER",  "TITEL",    "VORNAME", "NACHNAME", "ANREDE", "FIRMA 1", "FIRMA 2", "FIRMA 3",
                              "STRASSE", "POSTFACH", "PLZ",     "ORT",      "LAND",   "TELEFON", "TELEFAX", "NOTIZ"};

// A valid table of n rows of the export's columns, to break.
QByteArray ValidTable(int rows)
{
    QList<QList<QByteArray>> data;
    for (int i = 1; i <= rows; ++i)
        data.append({QByteArray::number(i), "Herr", "Hans", "Meier"});
    return BuildParadoxTable(ParadoxVersion::V5, "T.DB", ParadoxExportFields(), data);
}

void PutWord(QByteArray& b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

} // namespace

class TestParadox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exportReadBack_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("versionByte");
        QTest::addColumn<int>("codePage");
        QTest::newRow("3.X") << int(ParadoxVersion::V3) << 0x03 << 0;
        QTest::newRow("4.X") << int(ParadoxVersion::V4) << 0x09 << 1252;
        QTest::newRow("5.X") << int(ParadoxVersion::V5) << 0x0B << 1252;
    }

    // Nine addresses (three blocks of four records and one more), shown in
    // an index order apart from the file order; the values come back row
    // for row, trimmed, with umlauts, ß, € and full 30-character values.
    void exportReadBack()
    {
        QFETCH(int, version);
        QFETCH(int, versionByte);
        QFETCH(int, codePage);
        const QString full30 = QStringLiteral("Äußerst lange Straße Nr. 123 €");
        QCOMPARE(full30.size(), 30);

        std::vector<AddressRecord> records;
        for (int i = 1; i <= 9; ++i)
            records.push_back(Record(Segments({{AdrSeg::Titel, "Frau"},
                                               {AdrSeg::Vorname, QStringLiteral("Jürgen %1").arg(i)},
                                               {AdrSeg::Nachname, QStringLiteral("Größe-Müller")},
                                               {AdrSeg::Firma1, QStringLiteral("Preis 5 €")},
                                               {AdrSeg::Strasse, full30},
                                               {AdrSeg::Notiz, QStringLiteral("  vorn frei")}})));
        ExportDb e;
        QVERIFY(e.open(records, {9, 8, 7, 6, 5, 4, 3, 2, 1}));
        const QString target = ParadoxExportTarget(*e.db);
        QCOMPARE(target, e.path(QStringLiteral("KUNDEN.DB")));
        QVERIFY(Show(e.prompter, ExportParadox(*e.db, ParadoxVersion(version), target)));
        QCOMPARE(e.prompter.lastText(), QStringLiteral("Exportvorgang abgeschlossen!"));

        const QByteArray bytes = Read(target);
        QCOMPARE(int(quint8(bytes[0x39])), versionByte);

        PlainRead plain;
        QVERIFY(ReadPlain(target, plain));
        QCOMPARE(plain.names, kColumns);
        QCOMPARE(plain.types, QList<int>(16, pxfAlpha));
        QList<int> sizes(16, 30);
        sizes[0] = 5;
        QCOMPARE(plain.sizes, sizes);
        if (codePage)
            QCOMPARE(plain.codePage, codePage);
        QCOMPARE(plain.rows.size(), 9);
        for (int p = 1; p <= 9; ++p) {
            const QStringList& row = plain.rows[p - 1];
            QCOMPARE(row[0], QString::number(p));
            QCOMPARE(row[1], QStringLiteral("Frau"));
            QCOMPARE(row[2], QStringLiteral("Jürgen %1").arg(10 - p));
            QCOMPARE(row[3], QStringLiteral("Größe-Müller"));
            QCOMPARE(row[4], QString()); // a segment of blanks
            QCOMPARE(row[5], QStringLiteral("Preis 5 €"));
            QCOMPARE(row[8], full30);
            QCOMPARE(row[15], QStringLiteral("  vorn frei"));
        }

        // Our reader agrees, and tells the blank segment as missing.
        ParadoxReader reader;
        QCOMPARE(reader.open(target), ParadoxReader::Status::Ok);
        QCOMPARE(reader.fieldNames(), kColumns);
        QList<QVariant> values;
        QVERIFY(reader.readRecord(8, values));
        QCOMPARE(values[0].toString(), QStringLiteral("9"));
        QCOMPARE(values[2].toString(), QStringLiteral("Jürgen 1"));
        QVERIFY(!values[4].isValid());
        QCOMPARE(values[8].toString(), full30);
    }

    // An empty database gives a table without blocks that pxlib reads.
    void exportEmpty()
    {
        ExportDb e;
        QVERIFY(e.open({}, {}));
        QVERIFY(Show(e.prompter, ExportParadox(*e.db, ParadoxVersion::V5, ParadoxExportTarget(*e.db))));
        PlainRead plain;
        QVERIFY(ReadPlain(e.path(QStringLiteral("KUNDEN.DB")), plain));
        QCOMPARE(plain.names, kColumns);
        QCOMPARE(plain.rows.size(), 0);
    }

    // An existing, write-protected table is replaced without a question; a
    // failed write keeps it whole and nothing else is left in the folder.
    void replaceAndFailedExport()
    {
        ExportDb e;
        QVERIFY(e.open({Person(QStringLiteral("Alt"))}, {1}));
        const QString target = ParadoxExportTarget(*e.db);
        QVERIFY(Write(target, QByteArrayLiteral("old table")));
        QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup);
        QVERIFY(Show(e.prompter, ExportParadox(*e.db, ParadoxVersion::V4, target)));
        QCOMPARE(e.prompter.messages.size(), 1);
        const QByteArray first = Read(target);
        QCOMPARE(int(quint8(first[0x39])), 0x09);

        e.prompter.clear();
        e.db->liveCount = 1;
        FileFaults::Inject(FileFaults::Op::Write, 1, ENOSPC);
        QVERIFY(!Show(e.prompter, ExportParadox(*e.db, ParadoxVersion::V3, target)));
        FileFaults::Clear();
        QCOMPARE(e.prompter.lastText(),
                 QStringLiteral("Fehler Nr. 61 beim Exportvorgang!\r\n") + SystemErrorText(ENOSPC));
        QCOMPARE(e.prompter.messages.last().icon, MsgIcon::Critical);
        QCOMPARE(Read(target), first);
        QCOMPARE(QDir(e.dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 QStringList({"KUNDEN.DB", "KUNDEN.WDB", "KUNDEN.WID"}));
    }

    void fixtures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("records");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("3.0") << "customer_v3.DB" << 28
                             << QStringList{"Customer #",    "Last Name",      "First Name", "Address",
                                            "City",          "Customer State", "Zip",        "Phone",
                                            "Credit Card #", "Open Balance",   "Notes",      "X"}
                             << 0 << 0 << "1015";
        QTest::newRow("4.x") << "areacode_v4.DB" << 135 << QStringList{"Area Code", "Country", "Full State", "State"}
                             << -1 << 0 << "";
        QTest::newRow("5.x") << "general_v5.DB" << 3 << QStringList{"ID", "NAME", "MONEYS"} << -1 << 0 << "";
        QTest::newRow("memo") << "memo_v5.db" << 2 << QStringList{"Id", "MEMO"} << -1 << 0 << "";
        QTest::newRow("7.x") << "contacts_v7.DB" << 55 << QStringList{"Last Name", "First Name", "Company", "Phone"}
                             << -1 << 0 << "";
    }

    // Tables of other programs: their fields, every record readable, every
    // value of a numeric or alpha field text or missing.
    void fixtures()
    {
        REQUIRE_SAMPLES();
        QFETCH(QString, file);
        QFETCH(int, records);
        QFETCH(QStringList, names);
        QFETCH(int, row);
        QFETCH(int, field);
        QFETCH(QString, value);
        ParadoxReader reader;
        QVERIFY2(reader.open(Fixtures() + file) == ParadoxReader::Status::Ok, qPrintable(reader.errorText()));
        QCOMPARE(reader.fieldNames(), names);
        QCOMPARE(reader.recordCount(), records);
        QList<QVariant> values;
        FieldBytes bytes;
        int texts = 0;
        for (int r = 0; r < records; ++r) {
            QVERIFY2(reader.readRecord(r, values), qPrintable(reader.errorText()));
            QCOMPARE(values.size(), names.size());
            for (const QVariant& v : values)
                texts += v.isValid() && v.typeId() == QMetaType::QString;
            // What the import run takes: each value's text in Windows-1252,
            // whatever the table's code page.
            QVERIFY(reader.readRecord(r, bytes));
            QCOMPARE(bytes.size(), values.size());
            for (qsizetype k = 0; k < values.size(); ++k)
                QCOMPARE(bytes.value(k).toByteArray(), Ansi::Encode(values[k].toString()));
        }
        QVERIFY(texts > 0);
        if (row >= 0) {
            QVERIFY(reader.readRecord(row, values));
            QCOMPARE(values[field].toString(), value);
        }
    }

    void fixtureValues()
    {
        REQUIRE_SAMPLES();
        ParadoxReader reader;
        QList<QVariant> values;
        QCOMPARE(reader.open(Fixtures() + "general_v5.DB"), ParadoxReader::Status::Ok);
        QVERIFY(reader.readRecord(0, values));
        QCOMPARE(values[0].toString(), QStringLiteral("1"));
        QCOMPARE(values[1].toString(), QStringLiteral("Mari"));
        QCOMPARE(reader.open(Fixtures() + "memo_v5.db"), ParadoxReader::Status::Ok);
        QVERIFY(reader.readRecord(1, values));
        QVERIFY(values[1].toString().startsWith(QStringLiteral("01234567890")) || !values[1].isValid());
    }

    // The encrypted table: nothing to read before the right password; a
    // wrong one is refused, asked again, and an empty answer ends asking.
    void encryptedFixture()
    {
        REQUIRE_SAMPLES();
        ParadoxReader reader;
        QCOMPARE(reader.open(Fixtures() + "encrypted_v35.db"), ParadoxReader::Status::PasswordNeeded);
        QVERIFY(reader.encrypted());
        QCOMPARE(reader.recordCount(), 0);
        QVERIFY(reader.fieldNames().isEmpty());
        QVERIFY(!reader.unlock(QStringLiteral("falsch")));
        QVERIFY(!reader.unlock(QString()));
        QList<QVariant> values;
        QVERIFY(!reader.readRecord(0, values));

        ScriptedPrompter prompter;
        prompter.inputs << QStringLiteral("  falsch ") << QString();
        QCOMPARE(reader.open(Fixtures() + "encrypted_v35.db", prompter), ParadoxReader::Status::PasswordNeeded);
        QVERIFY(prompter.inputs.isEmpty());
    }

    // A table pxlib encrypts with a password we know: the right password,
    // typed with blanks around it, unlocks it; its records read back.
    void encryptedOwnTable()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/geheim.db");
        pxdoc_t* doc = PX_new();
        pxfield_t* f = static_cast<pxfield_t*>(doc->malloc(doc, sizeof(pxfield_t), "test"));
        f[0].px_fname = PX_strdup(doc, "NAME");
        f[0].px_ftype = pxfAlpha;
        f[0].px_flen = 20;
        f[0].px_fdc = 0;
        QVERIFY(PX_create_file(doc, f, 1, QFile::encodeName(path).constData(), pxfFileTypNonIndexDB) == 0);
        PX_set_parameter(doc, "password", "Sesam");
        char rec[20] = {};
        std::memcpy(rec, Ansi::Encode(QStringLiteral("Müller")).constData(), 6);
        QVERIFY(PX_put_record(doc, rec) >= 0);
        PX_close(doc);
        PX_delete(doc);

        ParadoxReader reader;
        QCOMPARE(reader.open(path), ParadoxReader::Status::PasswordNeeded);
        QVERIFY(!reader.unlock(QStringLiteral("sesam")));
        ScriptedPrompter prompter;
        prompter.inputs << QStringLiteral("sesam") << QStringLiteral(" Sesam ");
        QCOMPARE(reader.open(path, prompter), ParadoxReader::Status::Ok);
        QCOMPARE(prompter.messages.size(), 2); // the two input boxes
        QCOMPARE(prompter.messages.last().title, QStringLiteral("Kennwort-Schutz"));
        QCOMPARE(prompter.messages.last().text, QStringLiteral("Die Datenbank ist durch ein Kennwort geschützt!\r\n"
                                                               "Bitte geben Sie das Kennwort an:"));
        QList<QVariant> values;
        QVERIFY(reader.readRecord(0, values));
        QCOMPARE(values[0].toString(), QStringLiteral("Müller"));
    }

    // Every typed field pxlib writes (an independent writer), read back by
    // our reader: positive and negative numbers, dates, logicals, BCD, and
    // blank values as missing.
    void typedFields()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/typen.db");
        struct FieldDef {
            const char* name;
            int type;
            int length; // BCD: the decimals
        };
        const FieldDef fieldDefs[] = {
            {"S", pxfShort, 2}, {"L", pxfLong, 4}, {"G", pxfCurrency, 8},  {"N", pxfNumber, 8}, {"J", pxfLogical, 1},
            {"D", pxfDate, 4},  {"Z", pxfTime, 4}, {"T", pxfTimestamp, 8}, {"B", pxfBCD, 2},    {"A", pxfAlpha, 10}};
        constexpr int n = int(std::size(fieldDefs));
        pxdoc_t* doc = PX_new();
        auto* f = static_cast<pxfield_t*>(doc->malloc(doc, n * sizeof(pxfield_t), "test"));
        for (int k = 0; k < n; ++k) {
            f[k].px_fname = PX_strdup(doc, fieldDefs[k].name);
            f[k].px_ftype = char(fieldDefs[k].type);
            f[k].px_flen = fieldDefs[k].type == pxfBCD ? 17 : fieldDefs[k].length;
            f[k].px_fdc = fieldDefs[k].type == pxfBCD ? fieldDefs[k].length : 0;
        }
        QVERIFY(PX_create_file(doc, f, n, QFile::encodeName(path).constData(), pxfFileTypNonIndexDB) == 0);
        int recordSize = 0;
        for (int k = 0; k < n; ++k)
            recordSize += fieldDefs[k].type == pxfBCD ? 17 : fieldDefs[k].length;
        for (int sign : {1, -1}) {
            std::vector<char> rec(size_t(recordSize), '\0');
            char* p = rec.data();
            PX_put_data_short(doc, p, 2, short(-5 * sign)), p += 2;
            PX_put_data_long(doc, p, 4, 123456 * sign), p += 4;
            PX_put_data_double(doc, p, 8, 12.5 * sign), p += 8;
            PX_put_data_double(doc, p, 8, 0.25 * sign), p += 8;
            PX_put_data_byte(doc, p, 1, sign > 0 ? 1 : 0), p += 1;
            PX_put_data_long(doc, p, 4, int(QDate(2024, 3, 1).toJulianDay() - 1721425)), p += 4;
            PX_put_data_long(doc, p, 4, (13 * 3600 + 5 * 60 + 9) * 1000), p += 4;
            PX_put_data_double(doc, p, 8, double(QDate(1999, 12, 31).toJulianDay() - 1721425) * 86400000.0 + 3600000.0),
                p += 8;
            char bcd[] = "-42.75";
            PX_put_data_bcd(doc, p, 2, sign > 0 ? bcd + 1 : bcd), p += 17;
            PX_put_data_alpha(doc, p, 10, const_cast<char*>("Wert")), p += 10;
            QVERIFY(PX_put_record(doc, rec.data()) >= 0);
        }
        std::vector<char> blank(size_t(recordSize), '\0');
        QVERIFY(PX_put_record(doc, blank.data()) >= 0);
        PX_close(doc);
        PX_delete(doc);

        ParadoxReader reader;
        QCOMPARE(reader.open(path), ParadoxReader::Status::Ok);
        QCOMPARE(reader.fieldNames(), QStringList({"S", "L", "G", "N", "J", "D", "Z", "T", "B", "A"}));
        QCOMPARE(reader.recordCount(), 3);
        QList<QVariant> values;
        QVERIFY(reader.readRecord(0, values));
        QCOMPARE(values, QVariantList({"-5", "123456", "12,50", "0,25", "Wahr", "01.03.2024", "13:05:09",
                                       "31.12.1999 01:00:00", "42,75", "Wert"}));
        QVERIFY(reader.readRecord(1, values));
        QCOMPARE(values, QVariantList({"5", "-123456", "-12,50", "-0,25", "Falsch", "01.03.2024", "13:05:09",
                                       "31.12.1999 01:00:00", "-42,75", "Wert"}));
        QVERIFY(reader.readRecord(2, values));
        QCOMPARE(values, QVariantList(n));
    }

    // A chain that runs backwards through the file, over more blocks than
    // one read brings in: every record is read from its own block, in
    // chain order, the same through both kinds of values.
    void chainOutOfOrder()
    {
        constexpr int kRows = 1000; // 250 blocks of four records
        const QByteArray table = ValidTable(kRows);
        constexpr int kBlocks = kRows / 4;
        QByteArray b = table.left(0x800);
        // Block k of the chain (1-based) lies at place kBlocks + 1 − k.
        for (int place = 1; place <= kBlocks; ++place) {
            const int k = kBlocks + 1 - place;
            QByteArray block = table.mid(0x800 + (k - 1) * 2048, 2048);
            PutWord(block, 0, k < kBlocks ? place - 1 : 0);
            PutWord(block, 2, k > 1 ? place + 1 : 0);
            b += block;
        }
        PutWord(b, 0x0E, kBlocks);
        PutWord(b, 0x10, 1);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/RUECKW.DB");
        QVERIFY(Write(path, b));
        ParadoxReader reader;
        QCOMPARE(reader.open(path), ParadoxReader::Status::Ok);
        QCOMPARE(reader.recordCount(), kRows);
        QList<QVariant> values;
        FieldBytes bytes;
        for (int r : {0, 1, 4, 511, 512, kRows - 1, 3, 700, 2}) {
            QVERIFY(reader.readRecord(r, values));
            QCOMPARE(values[0].toString(), QString::number(r + 1));
        }
        for (int r = 0; r < kRows; ++r) {
            QVERIFY(reader.readRecord(r, bytes));
            QCOMPARE(bytes.value(0).toByteArray(), QByteArray::number(r + 1));
            QCOMPARE(bytes.value(3).toByteArray(), QByteArray("Meier"));
            QCOMPARE(bytes.value(4).toByteArray(), QByteArray());
        }
    }

    void brokenFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray valid = ValidTable(9); // blocks 1..3
        QByteArray b;
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("cut header") << valid.left(0x40);
        QTest::newRow("cut in the field names") << valid.left(0x120);
        QTest::newRow("cut in the blocks") << valid.left(valid.size() - 100);
        b = valid;
        PutWord(b, 0x0C, 40);
        QTest::newRow("block count beyond the file") << b;
        b = valid;
        PutWord(b, 0x800 + 2 * 2048, 1); // block 3 points back to 1
        QTest::newRow("block chain with a cycle") << b;
        b = valid;
        PutWord(b, 0x800 + 2048, 7);
        QTest::newRow("next block past the end") << b;
        b = valid;
        PutWord(b, 0x0E, 9);
        QTest::newRow("first block past the end") << b;
        b = valid;
        PutWord(b, 0x21, 0);
        QTest::newRow("zero field count") << b;
        b = valid;
        PutWord(b, 0x00, 400);
        QTest::newRow("record size not the fields'") << b;
        b = valid;
        PutWord(b, 0x02, 0x7000);
        QTest::newRow("header size beyond the file") << b;
        b = valid;
        b[0x06] = char(0x40);
        QTest::newRow("more records than blocks hold") << b;
        b = valid;
        PutWord(b, 0x800 + 4, 2000);
        QTest::newRow("last record outside its block") << b;
        b = valid;
        b.replace(0x78 + 32, 0x800 - 0x78 - 32, QByteArray(0x800 - 0x78 - 32, 'x'));
        QTest::newRow("names without end") << b;
        // A field's size must be the one its type has: pxlib copied the 30
        // bytes of a money field into an 8-byte buffer.
        for (const auto& [type, name] :
             {std::pair{0x05, "money"}, std::pair{0x06, "number"}, std::pair{0x15, "timestamp"},
              std::pair{0x02, "date"}, std::pair{0x07, "unknown type"}}) {
            b = valid;
            b[0x78 + 2] = char(type); // field 2 keeps its size of 30
            QTest::newRow(qPrintable(QStringLiteral("%1 field of 30 bytes").arg(QLatin1String(name)))) << b;
        }
    }

    // Each broken file is refused with a message of its own, never read.
    void brokenFiles()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/KAPUTT.DB");
        QVERIFY(Write(path, bytes));
        ParadoxReader reader;
        QCOMPARE(reader.open(path), ParadoxReader::Status::Failed);
        QVERIFY(
            reader.errorText().startsWith(QStringLiteral("Die Paradox-Tabelle ist beschädigt oder unvollständig:")));
        QVERIFY(!reader.isOpen());
    }

    void missingFile()
    {
        ParadoxReader reader;
        QCOMPARE(reader.open(QStringLiteral("/nonexistent/X.DB")), ParadoxReader::Status::Failed);
        QVERIFY(reader.errorText().startsWith(QStringLiteral("Die Paradox-Tabelle kann nicht geöffnet werden:")));
    }
};

QTEST_GUILESS_MAIN(TestParadox)
#include "tst_paradox.moc"
