// vCard and UTF-8 CSV: round trips back to the identical data file, the
// vCard export read by python3-vobject, cards as Thunderbird, Android and
// iOS write them, and the CSV read by LibreOffice Calc.

#include "Charset.h"
#include "ImportRun.h"
#include "TextExport.h"
#include "Utf8Csv.h"
#include "VCard.h"

#include "StoreFixture.h"
#include "TableExamples.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QBuffer>
#include <QStandardPaths>
#include <QTest>

using namespace TestFiles;
using namespace TableExamples;

Q_DECLARE_METATYPE(TextExportFormat)
Q_DECLARE_METATYPE(AddressRecord)

namespace {

struct NoProgress final : ExportProgress {
    void setTitle(const QString&) override { }
    void setPercent(int) override { }
};

// The example addresses and a company without a person, in file order.
std::vector<AddressRecord> Addresses()
{
    // The company comes last, after the three example records, so the tests find it as card 3
    // counted from 0. The counts further down (4 cards, 5 CSV rows with the header) depend on this
    // number.
    std::vector<AddressRecord> records = ExampleRecords();
    // The values carry the characters the formats use themselves: a comma and a semicolon that
    // must not split a field, and double quotes at the very start of a value.
    records.push_back(Record(Segments({{AdrSeg::Firma1, QStringLiteral("Groß & Söhne, Filiale 2")},
                                       {AdrSeg::Firma2, QStringLiteral("Einkauf; Lager")},
                                       {AdrSeg::Anrede, QStringLiteral("Sehr geehrte Damen und Herren")},
                                       {AdrSeg::Plz, QStringLiteral("D-80331")},
                                       {AdrSeg::Notiz, QStringLiteral("\"Stammkunde\" seit 1990")}})));
    return records;
}

void Export(StoreEnv& env, TextExportFormat format)
{
    ExportChoice choice;
    choice.boxes.fill(true);
    choice.to = env.db.liveCount;
    NoProgress progress;
    Show(env.prompter, ExportAddressBook(env.db, format, choice, progress));
}

ImportParams Params(StoreEnv& env, const QString& source)
{
    ImportParams p;
    p.mergeDataPath = source;
    p.db = &env.db;
    p.ask = AskThrough(env.prompter);
    return p;
}

// One address's segments after an import: the new database's record
// number 1 … n, as screen-order texts without trailing blanks.
QStringList Imported(const QString& wdb, int record)
{
    const QByteArray data = Read(wdb);
    AddressRecord r;
    // Records lie back to back without a header: record 1 starts at byte 0, record 2 at
    // kRecordSize. The copy does not look at the file's length, so the file must hold at least
    // this many records.
    std::copy_n(data.constData() + qsizetype(record - 1) * kRecordSize, kRecordSize, r.bytes.begin());
    QStringList segments;
    for (int seg = 0; seg < kSegmentCount; ++seg)
        segments << r.segment(seg);
    return segments;
}

QString Seg(const QStringList& s, AdrSeg seg)
{
    // value() gives an empty string for an index outside the list, where operator[] would assert.
    return s.value(int(seg));
}

// A record of stored bytes: each given segment's bytes at its place, the
// rest of the segment fill (blanks, or NULs as space never written).
AddressRecord StoredBytes(std::initializer_list<std::pair<AdrSeg, QByteArray>> values, char fill = ' ')
{
    AddressRecord r;
    r.bytes.fill(fill);
    for (const auto& [seg, bytes] : values)
        std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), kSegmentWidth),
                    r.bytes.data() + SegmentOffset(int(seg)));
    return r;
}

// The lines of a card between VERSION and END, unfolded.
QList<QByteArray> CardLines(const QByteArray& card)
{
    QByteArray joined = card;
    joined.replace("\r\n ", "");
    QList<QByteArray> lines = joined.split('\n');
    for (QByteArray& line : lines)
        line.chop(1); // the CR
    return lines.mid(2, lines.size() - 4);
}

} // namespace

class TestAddressBook : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void vobjectReadsTheExport();
    void cardOfStoredBytes_data();
    void cardOfStoredBytes();
    void longLinesFolded();
    void foreignCards_data();
    void foreignCards();
    void readerAcrossBlocks();
    void cardStarts_data();
    void cardStarts();
    void partsReadAtOnce();
    void bytesReadAsText_data();
    void bytesReadAsText();
    void overflowGoesToTheLog();
    void csvVariants();
    void libreOfficeReadsTheCsv();
};

// Both vCard versions are expected under the same file name; the CSV has its own. The import
// format travels as an int and is cast back in roundTrip.
void TestAddressBook::roundTrip_data()
{
    QTest::addColumn<TextExportFormat>("format");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("kind");
    QTest::newRow("vCard 4.0") << TextExportFormat::VCard40 << "KUNDEN.VCF" << int(AddressBookFormat::VCard);
    QTest::newRow("vCard 3.0") << TextExportFormat::VCard30 << "KUNDEN.VCF" << int(AddressBookFormat::VCard);
    QTest::newRow("UTF-8 CSV") << TextExportFormat::Utf8Csv << "KUNDEN-UTF8.CSV" << int(AddressBookFormat::Utf8Csv);
}

void TestAddressBook::roundTrip()
{
    QFETCH(TextExportFormat, format);
    QFETCH(QString, file);
    QFETCH(int, kind);
    StoreEnv env;
    env.start(Addresses());
    Export(env, format);
    QCOMPARE(env.prompter.lastText(), QStringLiteral("Die aktuelle Datenbank konnte nach\r\n") + env.path(file) +
                                          QStringLiteral("\r\nexportiert werden!"));
    const QString source = env.path(QStringLiteral("RUND.") + QFileInfo(file).suffix());
    QVERIFY(QFile::rename(env.path(file), source));
    env.prompter.clear();
    QVERIFY(ShowImport(env.prompter, RunAddressBookImport(Params(env, source), AddressBookFormat(kind))));
    QVERIFY(env.prompter.messages.isEmpty());
    QCOMPARE(Read(env.path(QStringLiteral("RUND.WDB"))), Read(env.wdb()));
    QVERIFY(Read(env.path(QStringLiteral("RUND.KOR"))).endsWith("notwendig:\r\n"));
}

void TestAddressBook::vobjectReadsTheExport()
{
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                          {QStringLiteral("-c"), QStringLiteral("import vobject")}) != 0)
        QFAIL("python3-vobject is missing (scripts/install-deps.sh)");
    StoreEnv env;
    env.start(Addresses());
    Export(env, TextExportFormat::VCard40);
    static const QString script = QStringLiteral(
        "import json, sys, vobject\n"
        "out = []\n"
        "for c in vobject.readComponents(open(sys.argv[1], encoding='utf-8').read()):\n"
        "    n = c.n.value\n"
        "    a = c.adr.value if hasattr(c, 'adr') else None\n"
        "    out.append({'fn': c.fn.value, 'family': n.family, 'given': n.given, 'prefix': n.prefix,\n"
        "                'org': c.org.value if hasattr(c, 'org') else [],\n"
        "                'street': a.street if a else '', 'city': a.city if a else '', 'code': a.code if a else '',\n"
        "                'box': a.box if a else '',\n"
        "                'tel': [t.value for t in c.contents.get('tel', [])],\n"
        "                'note': c.note.value if hasattr(c, 'note') else '',\n"
        "                'anrede': c.contents['x-vennacor-anrede'][0].value if 'x-vennacor-anrede' in c.contents else "
        "''})\n"
        "print(json.dumps(out))\n");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, env.path(QStringLiteral("KUNDEN.VCF"))});
    QVERIFY(p.waitForFinished(30000));
    const QJsonArray cards = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    QVERIFY2(cards.size() == 4, p.readAllStandardError().constData());
    const QJsonObject mueller = cards[0].toObject();
    QCOMPARE(mueller[QStringLiteral("fn")].toString(), QStringLiteral("Jürgen Müller"));
    QCOMPARE(mueller[QStringLiteral("street")].toString(), QStringLiteral("Große Straße 7"));
    QCOMPARE(mueller[QStringLiteral("note")].toString(), QStringLiteral("Preis 5 € für Öl & Äpfel"));
    const QJsonObject weiss = cards[1].toObject();
    QCOMPARE(weiss[QStringLiteral("family")].toString(), QStringLiteral("Weiß-Schmidtbauer von Ahrenßb"));
    QCOMPARE(weiss[QStringLiteral("prefix")].toString(), QStringLiteral("Frau"));
    QCOMPARE(weiss[QStringLiteral("org")].toArray().first().toString(),
             QStringLiteral("ÄÖÜäöüß€ABCDEFGHIJKLMNOPQRSTUV"));
    QCOMPARE(weiss[QStringLiteral("tel")].toArray().first().toString(), QStringLiteral("  führend"));
    QCOMPARE(cards[2].toObject()[QStringLiteral("code")].toString(), QStringLiteral("12345"));
    const QJsonObject firm = cards[3].toObject();
    QCOMPARE(firm[QStringLiteral("fn")].toString(), QStringLiteral("Groß & Söhne, Filiale 2 Einkauf; Lager"));
    QCOMPARE(firm[QStringLiteral("org")].toArray().at(1).toString(), QStringLiteral("Einkauf; Lager"));
    QCOMPARE(firm[QStringLiteral("note")].toString(), QStringLiteral("\"Stammkunde\" seit 1990"));
    QCOMPARE(firm[QStringLiteral("anrede")].toString(), QStringLiteral("Sehr geehrte Damen und Herren"));
}

// The card of stored bytes as they come in a data file: escapes, line
// breaks of every kind, NULs inside and as fill, white space trimmed for
// the full name only, the company as full name, empty company parts.
void TestAddressBook::cardOfStoredBytes_data()
{
    QTest::addColumn<AddressRecord>("record");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::newRow("escapes and line breaks")
        << StoredBytes({{AdrSeg::Nachname, "Kern"}, {AdrSeg::Notiz, "a\\b,c;d\r\ne\nf\rg"}})
        << QList<QByteArray>{"N:Kern;;;;", "FN:Kern", "NOTE:a\\\\b\\,c\\;d\\ne\\nf\\ng"};
    QTest::newRow("NUL inside and as fill")
        << StoredBytes({{AdrSeg::Nachname, QByteArray("Ab\0cd", 5)}, {AdrSeg::Telefon, "030 1"}}, '\0')
        << QList<QByteArray>{"N:Ab cd;;;;", "FN:Ab cd", "TEL;TYPE=VOICE:030 1"};
    QTest::newRow("white space of the full name")
        << StoredBytes({{AdrSeg::Vorname, "\xA0 J\xF6rg\t"}, {AdrSeg::Nachname, " Berg"}})
        << QList<QByteArray>{"N: Berg;\xC2\xA0 J\xC3\xB6rg\t;;;", "FN:J\xC3\xB6rg Berg"};
    QTest::newRow("company as full name")
        << StoredBytes({{AdrSeg::Firma1, "   "}, {AdrSeg::Firma2, "Gro\xDF \x80"}, {AdrSeg::Ort, "Ulm"}})
        << QList<QByteArray>{"N:;;;;", "FN:Gro\xC3\x9F \xE2\x82\xAC", "ORG:;Gro\xC3\x9F \xE2\x82\xAC", "ADR:;;;Ulm;;;"};
}

void TestAddressBook::cardOfStoredBytes()
{
    QFETCH(AddressRecord, record);
    QFETCH(QList<QByteArray>, lines);
    QByteArray card;
    AppendVCard(card, record, VCardVersion::V30);
    QVERIFY(card.startsWith("BEGIN:VCARD\r\nVERSION:3.0\r\n"));
    QVERIFY(card.endsWith("\r\nEND:VCARD\r\n"));
    QCOMPARE(CardLines(card), lines);
}

// Lines of every length up to the longest (five values of thirty characters
// of two and three bytes, and escapes) are folded at 75 octets, never inside
// a UTF-8 sequence, and unfold to the line as written.
void TestAddressBook::longLinesFolded()
{
    const QByteArray letters[] = {"\xE4", "\x80", ";", "a"}; // ä € ; a
    for (int shift = 0; shift < 4; ++shift) {
        for (int length = 1; length <= kSegmentWidth; ++length) {
            QByteArray value;
            for (int i = 0; i < length; ++i)
                value += letters[(i + shift) % 4];
            AddressRecord record = StoredBytes({{AdrSeg::Postfach, value},
                                                {AdrSeg::Strasse, value},
                                                {AdrSeg::Ort, value},
                                                {AdrSeg::Plz, value},
                                                {AdrSeg::Land, value}});
            QByteArray card;
            AppendVCard(card, record, VCardVersion::V40);
            for (QByteArray physical : card.split('\n')) {
                physical.chop(1); // the CR
                QVERIFY2(physical.size() <= 75, physical.constData());
                // Each piece whole UTF-8 on its own: no sequence broken.
                QVERIFY2(QByteArrayView(physical).isValidUtf8(), physical.constData());
            }
            QByteArray escaped = value;
            escaped.replace(";", "\\;");
            escaped = Ansi::Decode(escaped).toUtf8();
            const QByteArray adr = "ADR:" + escaped + ";;" + escaped + ';' + escaped + ";;" + escaped + ';' + escaped;
            QVERIFY(CardLines(card).contains(adr));
        }
    }
}

void TestAddressBook::foreignCards_data()
{
    QTest::addColumn<QByteArray>("card");
    QTest::addColumn<QStringList>("expected"); // SEGMENT=value, the others empty
    // Thunderbird writes vCard 4.0 with typed numbers and a UID.
    QTest::newRow("Thunderbird")
        << QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\nEMAIL;PREF=1:anna@example.org\r\nFN:Anna Schmidt\r\n"
                      "N:Schmidt;Anna;;;\r\nADR;TYPE=work:;;Hauptstraße 5;Köln;;50667;Deutschland\r\n"
                      "TEL;TYPE=work;VALUE=TEXT:0221 123456\r\nTEL;TYPE=fax;VALUE=TEXT:0221 123457\r\n"
                      "ORG:Beispiel GmbH\r\nNOTE:Kundin seit 2019\r\n"
                      "UID:3a4c9b1e-55d1-4f1e-9d3a-8e1c2f9d0b11\r\nEND:VCARD\r\n")
        << QStringList{"Vorname=Anna",
                       "Nachname=Schmidt",
                       "Firma1=Beispiel GmbH",
                       "Strasse=Hauptstraße 5",
                       "Plz=50667",
                       "Ort=Köln",
                       "Land=Deutschland",
                       "Telefon=0221 123456",
                       "Telefax=0221 123457",
                       "Notiz=Kundin seit 2019; E-Mail: anna"};
    // Android writes vCard 2.1 with quoted-printable UTF-8 and bare types.
    QTest::newRow("Android")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\n"
                      "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen;;;\r\n"
                      "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen M=C3=BCller\r\n"
                      "TEL;CELL:+49 171 1234567\r\nTEL;WORK;FAX:+49 30 7654321\r\n"
                      "ADR;HOME;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:;;Gro=C3=9Fe Stra=C3=9Fe 7;Berlin;;10115;\r\n"
                      "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Notiz =C3=BCber =\r\nzwei Zeilen\r\n"
                      "END:VCARD\r\n")
        << QStringList{
               "Vorname=Jürgen", "Nachname=Müller",         "Strasse=Große Straße 7", "Plz=10115",
               "Ort=Berlin",     "Telefon=+49 171 1234567", "Telefax=+49 30 7654321", "Notiz=Notiz über zwei Zeilen"};
    // iOS writes vCard 3.0 with grouped properties and repeated type parameters.
    QTest::newRow("iOS")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//iPhone OS 17.0//EN\r\n"
                      "N:Weiß;Eva;;Dr.;\r\nFN:Dr. Eva Weiß\r\nORG:Praxis Weiß;Verwaltung;\r\n"
                      "item1.EMAIL;type=INTERNET;type=pref:eva@example.org\r\n"
                      "TEL;type=CELL;type=VOICE;type=pref:0170 5555555\r\nTEL;type=WORK;type=FAX:030 99999\r\n"
                      "TEL;type=HOME;type=VOICE:030 11111\r\n"
                      "item2.ADR;type=WORK;type=pref:;;Lindenallee 3;München;;80331;Deutschland\r\n"
                      "item2.X-ABADR:de\r\nEND:VCARD\r\n")
        << QStringList{"Titel=Dr.",         "Vorname=Eva",
                       "Nachname=Weiß",     "Firma1=Praxis Weiß",
                       "Firma2=Verwaltung", "Strasse=Lindenallee 3",
                       "Plz=80331",         "Ort=München",
                       "Land=Deutschland",  "Telefon=0170 5555555",
                       "Telefax=030 99999", "Notiz=E-Mail: eva@example.org; Tel.:"};
}

void TestAddressBook::foreignCards()
{
    QFETCH(QByteArray, card);
    QFETCH(QStringList, expected);
    StoreEnv env;
    env.start({Person(QStringLiteral("Offen"))});
    const QString source = env.path(QStringLiteral("KONTAKT.VCF"));
    QVERIFY(Write(source, card));
    QVERIFY(ShowImport(env.prompter, RunAddressBookImport(Params(env, source), AddressBookFormat::VCard)));
    const QStringList got = Imported(env.path(QStringLiteral("KONTAKT.WDB")), 1);
    static const char* names[] = {"Titel",  "Vorname", "Nachname", "Anrede",   "Firma1",
                                  "Firma2", "Firma3",  "Strasse",  "Postfach", "Plz",
                                  "Ort",    "Land",    "Telefon",  "Telefax",  "Notiz"};
    for (int seg = 0; seg < kSegmentCount; ++seg) {
        QString want;
        for (const QString& e : expected)
            if (e.startsWith(QLatin1String(names[seg]) + QLatin1Char('=')))
                want = e.mid(e.indexOf(QLatin1Char('=')) + 1);
        QCOMPARE(got[seg], want);
    }
}

// The reader holds 64 KiB of the file at a time and takes each line's bytes
// from it as one run: a card split between two blocks at any byte (inside a
// UTF-8 sequence, between CR and LF, before a folded line's blank) reads as
// a card in one piece, and as the whole-file parser reads it.
void TestAddressBook::readerAcrossBlocks()
{
    const QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:M\xC3\xBCller;Hans;;;\r\nNOTE:eins\r\n zwei\r\n"
                            "TEL;TYPE=FAX:12\rEND:VCARD\n";
    // Before it a card of one property no segment reads, after a byte order mark.
    const QByteArray head = "\xEF\xBB\xBF"
                            "BEGIN:VCARD\r\nX-PAD:";
    const QByteArray tail = "\r\nEND:VCARD\r\n";
    for (qsizetype split = 0; split <= card.size(); ++split) {
        QByteArray bytes = head + QByteArray(65536 - split - head.size() - tail.size(), 'x') + tail + card;
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        VCardReader reader(buffer);
        std::array<QString, kSegmentCount> pad, segments, none;
        QVERIFY(reader.next(pad));
        QCOMPARE(pad, none);
        QVERIFY2(reader.next(segments), qPrintable(QString::number(split)));
        QCOMPARE(segments[size_t(AdrSeg::Nachname)], QStringLiteral("Müller"));
        QCOMPARE(segments[size_t(AdrSeg::Vorname)], QStringLiteral("Hans"));
        QCOMPARE(segments[size_t(AdrSeg::Notiz)], QStringLiteral("einszwei"));
        QCOMPARE(segments[size_t(AdrSeg::Telefax)], QStringLiteral("12"));
        QVERIFY(!reader.next(pad));
        QVERIFY(!reader.failed());
        const QList<VCardCard> cards = ParseVCards(bytes);
        QCOMPARE(cards.size(), 2);
        QCOMPARE(SegmentsOfCard(cards[1]), segments);
    }
}

// Where a reader may start in the middle of a file: only at a card's start
// that a reader of the whole file also reads as one.
void TestAddressBook::cardStarts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("expected"); // from 4 on
    const QByteArray card = "BEGIN:VCARD\r\nN:A\r\nEND:VCARD\r\n";
    QTest::newRow("CR LF") << "NOTE:x\r\n" + card << 8;
    QTest::newRow("LF") << QByteArray("NOTE:x\nBEGIN:VCARD\nN:A\n") << 7;
    QTest::newRow("at from") << "N:\r\n" + card << 4;
    QTest::newRow("from inside its line") << "\r\n" + card + card << 2 + int(card.size());
    QTest::newRow("a soft break before it") << "NOTE=\r\n" + card + card << 7 + int(card.size());
    QTest::newRow("an empty line before it") << "NOTE:x\r\n\r\n" + card << 10;
    QTest::newRow("a folded line after it") << "NOTE:x\r\nBEGIN:VCARD\r\n X\r\n" + card << 25;
    QTest::newRow("a tab folded after it") << "NOTE:x\r\nBEGIN:VCARD\r\n\tX\r\n" + card << 25;
    QTest::newRow("CR alone") << QByteArray("NOTE:x\rBEGIN:VCARD\rN:A\r") << -1;
    QTest::newRow("other text after it") << QByteArray("NOTE:x\r\nBEGIN:VCARDS\r\n") << -1;
    QTest::newRow("lower case") << QByteArray("NOTE:x\r\nbegin:vcard\r\nN:A\r\n") << -1;
    QTest::newRow("the file ends after it") << QByteArray("NOTE:x\r\nBEGIN:VCARD\r\n") << -1;
    QTest::newRow("none") << QByteArray("NOTE:x\r\nN:A\r\n") << -1;
}

void TestAddressBook::cardStarts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, expected);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QCOMPARE(VCardReader::CardStartNear(buffer, 4), qint64(expected));
}

// A large file is read in parts at once, each from a card's start on: the
// data file and the log are those of one reading of the whole file, also
// where a card begins right after a soft break or has a folded line after
// its BEGIN, where a card has no END, where one is empty (numbered, not
// stored), cut (logged) or beyond the code page, with CR LF and LF. Of more
// than 20000 cards the first 20000 are taken, wherever the 20000th lies.
void TestAddressBook::partsReadAtOnce()
{
    const QByteArray group = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:M\xC3\xBCller;Hans;;Dr.;\r\nTEL;TYPE=FAX:0711\r\n"
                             "NOTE;ENCODING=QUOTED-PRINTABLE:eins=\r\n"
                             "BEGIN:VCARD\r\nORG:Gro\xC3\x9F\r\nEND:VCARD\r\n"
                             "BEGIN:VCARD\r\n NOTE:gefaltet\r\nN:Ohne;Ende\r\n"
                             "BEGIN:VCARD\r\nEND:VCARD\r\n"
                             "BEGIN:VCARD\nN:" +
                             QByteArray(40, 'x') +
                             "\nADR:;;Weg 1;Ort;;12345;DE\nEND:VCARD\n"
                             "BEGIN:VCARD\r\nN:\xE2\x98\xBA;Smile\r\nEND:VCARD\r\n";
    StoreEnv env;
    env.start({Person(QStringLiteral("Offen"))});
    const auto check = [&](const QString& name, const QByteArray& bytes, QByteArray& expected) {
        const QString source = env.path(name + QStringLiteral(".VCF"));
        QVERIFY(Write(source, bytes));
        // What one reading of the whole file stores.
        QByteArray marks;
        QBuffer buffer;
        buffer.setData(bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        VCardReader reader(buffer);
        VCardSegments card;
        QByteArray record(kRecordSize, ' ');
        for (int number = 1; number <= kMaxImportRecords && reader.next(card); ++number) {
            if (StoredRecord(card, record.data()))
                marks += ' ' + QByteArray::number(number) + ": " + record + "\r\n";
            if (record != QByteArray(kRecordSize, ' '))
                expected += record;
        }
        // The file is read in three parts.
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(VCardReader::CardStartNear(file, file.size() * 40 / 100) > 0);
        QVERIFY(VCardReader::CardStartNear(file, file.size() * 70 / 100) > 0);
        QVERIFY(ShowImport(env.prompter, RunAddressBookImport(Params(env, source), AddressBookFormat::VCard)));
        QCOMPARE(Read(env.path(name + QStringLiteral(".WDB"))), expected);
        const QByteArray log = Read(env.path(name + QStringLiteral(".KOR")));
        QCOMPARE(log.mid(log.indexOf("notwendig:\r\n") + 12), marks);
    };
    QByteArray tricky;
    while (tricky.size() < 2 * 1024 * 1024)
        tricky += group;
    QByteArray stored;
    check(QStringLiteral("GEMISCHT"), tricky, stored);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(stored.size() > 10000 * kRecordSize);

    // 35000 cards of 33 bytes: the 20000th is read by a part of its own.
    QByteArray many;
    for (int k = 1; k <= 35000; ++k)
        many += "BEGIN:VCARD\r\nN:" + QByteArray::number(k).rightJustified(5, '0') + "\r\nEND:VCARD\r\n";
    QVERIFY(many.size() > 1024 * 1024);
    QByteArray first;
    check(QStringLiteral("VIELE"), many, first);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(first.size(), kMaxImportRecords * kRecordSize);
    QCOMPARE(first.right(kRecordSize).left(5), QByteArray("20000"));
}

// The reader takes a card's values in UTF-8 straight to Windows-1252 when
// every character has its byte there, and reads any other card as text: both
// give the same segments and store the same record with the same log mark.
// Each value stands in every property a segment takes (components, the
// second address and further numbers in Notiz, the number's "tel:").
void TestAddressBook::bytesReadAsText_data()
{
    QTest::addColumn<QByteArray>("card");
    QTest::addColumn<bool>("asBytes"); // whether the byte path reads it

    const auto everywhere = [](const QByteArray& v) {
        return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + v + ";" + v + ";" + v + ";" + v + ";\r\nFN:" + v + "\r\nORG:" + v +
               ";" + v + ";" + v + "\r\nADR:" + v + ";" + v + ";" + v + ";" + v + ";;" + v + ";" + v + "\r\nADR:" + v +
               ";" + v + ";" + v + ";" + v + ";;" + v + ";" + v + "\r\nTEL;TYPE=FAX:" + v + "\r\nTEL:tel:" + v +
               "\r\nTEL:" + v + "\r\nTEL;TYPE=fax:" + v + "\r\nEMAIL:" + v + "\r\nNOTE:" + v +
               "\r\nX-VENNACOR-ANREDE:" + v + "\r\nEND:VCARD\r\n";
    };
    const struct {
        const char* name;
        QByteArray value;
        bool asBytes;
    } values[] = {
        {"ascii", "Hans", true},
        {"umlauts", "M\xC3\xBCller \xC3\x9F", true},
        {"ascii blanks", " \t Hans \x0B\x0C ", true},
        {"no-break space", "\xC2\xA0Hans\xC2\xA0", true},
        {"em space", "\xE2\x80\x83Hans\xE2\x80\x83", false},
        {"next line", "\xC2\x85Hans\xC2\x85", false},
        {"ideographic space", "\xE3\x80\x80Hans", false},
        {"combining mark", "Jose\xCC\x81", false},
        {"code page's own", "\xE2\x82\xAC \xE2\x80\x93 \xE2\x80\x9Cx\xE2\x80\x9D \xE2\x80\xA6\xE2\x84\xA2 \xC5\x92",
         true},
        {"undefined bytes", "\xC2\x81\xC2\x8D\xC2\x90", true},
        {"C1 control", "\xC2\x80x", false},
        {"smiley", "Hans \xE2\x98\xBA", false},
        {"supplementary", "\xF0\x9F\x98\x80 Hans", false},
        {"Windows-1252", "M\xFCller \xDF", false},
        {"cut sequence", "Hans\xC3", false},
        {"overlong", "\xC0\xAFHans", false},
        {"surrogate", "\xED\xA0\x80Hans", false},
        {"byte order mark", "\xEF\xBB\xBFHans", false},
        {"30", QByteArray(30, 'a'), true},
        {"31", QByteArray(31, 'a'), true},
        {"30 umlauts", QByteArray(30, 'x').replace("x", "\xC3\xBC"), true},
        {"31 umlauts", QByteArray(31, 'x').replace("x", "\xC3\xBC"), true},
        {"29 and smiley", QByteArray(29, 'a') + "\xE2\x98\xBA", false},
        {"30 and smiley", QByteArray(30, 'a') + "\xE2\x98\xBA", false},
        {"escapes", "a\\,b\\;c\\nd\\Ne\\\\f\\", true},
        {"escaped blanks", "\\n x \\n", true},
        {"line breaks", "a\\r\\nb\\rc", true},
        {"NUL", QByteArray("a\0b \0", 6), true},
        {"long", QByteArray(300, 'z'), true},
        {"upper tel", "TEL:12", true},
        {"empty", "", true},
    };
    for (const auto& v : values)
        QTest::newRow(v.name) << everywhere(v.value) << v.asBytes;

    QTest::newRow("folded") << QByteArray("BEGIN:VCARD\r\nN:M\xC3\r\n \xBC"
                                          "ller;H\r\n\tans\r\nNOTE:a\r\n  b\r\nEND:VCARD\r\n")
                            << true;
    QTest::newRow("quoted-printable") << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nN;ENCODING=QUOTED-PRINTABLE;"
                                                    "CHARSET=utf-8:M=C3=BCller;=\r\nHans\r\nNOTE;QUOTED-PRINTABLE:"
                                                    "=E2=82=AC=3D=\r\n=C3=BC\r\nEND:VCARD\r\n")
                                      << true;
    QTest::newRow("other charset") << QByteArray("BEGIN:VCARD\r\nN;CHARSET=ISO-8859-1:M\xFCller\r\nEND:VCARD\r\n")
                                   << false;
    QTest::newRow("unknown charset") << QByteArray("BEGIN:VCARD\r\nN;CHARSET=x-none:M\xC3\xBCller\r\nEND:VCARD\r\n")
                                     << false;
    QTest::newRow("fax types") << QByteArray("BEGIN:VCARD\r\nTEL;TYPE=\"work, Fax\":1\r\nTEL;FAX:2\r\nTEL;"
                                             "type=voice;TYPE=\xA0"
                                             "fax\x85:3\r\nTEL;X=fax:4\r\nTEL;TYPE=faxe:5\r\nEND:VCARD\r\n")
                               << true;
    QTest::newRow("binary and 8bit") << QByteArray("BEGIN:VCARD\r\nNOTE;ENCODING=b:AAAA\r\nFN;ENCODING=8BIT:"
                                                   "Hans\r\nEMAIL;BASE64:QUFB\r\nEND:VCARD\r\n")
                                     << true;
    QTest::newRow("groups and case") << QByteArray("BEGIN:VCARD\r\nitem1.n:A;B\r\nitem2.Org:C\r\nx-vennacor-anrede:"
                                                   "Herr\r\nEND:VCARD\r\n")
                                     << true;
    QTest::newRow("full name only") << QByteArray("BEGIN:VCARD\r\nFN: M\xC3\xBCller \r\nEND:VCARD\r\n") << true;
}

void TestAddressBook::bytesReadAsText()
{
    QFETCH(QByteArray, card);
    QFETCH(bool, asBytes);
    QByteArray bytes = card;
    QBuffer asRead(&bytes), asText(&card);
    QVERIFY(asRead.open(QIODevice::ReadOnly));
    QVERIFY(asText.open(QIODevice::ReadOnly));
    VCardReader reader(asRead), textReader(asText, VCardDecoding::Text);
    VCardSegments read, text;
    QVERIFY(reader.next(read));
    QVERIFY(textReader.next(text));
    QCOMPARE(read.ansi, asBytes);
    QVERIFY(!text.ansi);
    std::array<QString, kSegmentCount> readText = read.text;
    if (read.ansi)
        for (int k = 0; k < kSegmentCount; ++k)
            readText[size_t(k)] = Ansi::Decode(read.bytes[size_t(k)]);
    QCOMPARE(readText, text.text);
    QByteArray stored(kRecordSize, 'x'), storedText(kRecordSize, 'y');
    QCOMPARE(StoredRecord(read, stored.data()), StoredRecord(text, storedText.data()));
    QCOMPARE(stored, storedText);
    QVERIFY(!reader.next(read));
}

// A value of 31 characters is cut and its record logged; 30 fit.
void TestAddressBook::overflowGoesToTheLog()
{
    StoreEnv env;
    env.start({Person(QStringLiteral("Offen"))});
    const QString source = env.path(QStringLiteral("LANG.CSV"));
    QVERIFY(Write(source, kUtf8Bom + QByteArray("Nachname;Ort\r\n") + QByteArray(30, 'a') + ";Ulm\r\n" +
                              QByteArray(31, 'b') + ";Bonn\r\n;\r\nÖzdemir;Köln ☺\r\n"));
    QVERIFY(ShowImport(env.prompter, RunAddressBookImport(Params(env, source), AddressBookFormat::Utf8Csv)));
    const QString wdb = env.path(QStringLiteral("LANG.WDB"));
    QCOMPARE(Read(wdb).size(), 3 * kRecordSize); // the empty row is not stored
    QCOMPARE(Seg(Imported(wdb, 2), AdrSeg::Nachname), QString(30, QLatin1Char('b')));
    QCOMPARE(Seg(Imported(wdb, 3), AdrSeg::Ort), QStringLiteral("Köln ?"));
    const QByteArray log = Read(env.path(QStringLiteral("LANG.KOR")));
    QVERIFY(!log.contains(" 1:"));
    QVERIFY(log.contains(" 2: " + QByteArray(30, 'b')));
    QVERIFY(!log.contains(" 3:")); // the empty row counts, not logged
    QVERIFY(log.contains(" 4: \xD6zdemir")); // "☺" has no Windows-1252 byte
}

void TestAddressBook::csvVariants()
{
    // Quoted fields with the separator, doubled quotes and a line break; no BOM.
    const QList<QStringList> rows = ParseCsv(
        "Nachname,Notiz\n\"Meier, Hans\",\"sagt \"\"ja\"\"\r\nund nein\"\nSchulz,\n");
    QCOMPARE(rows,
             (QList<QStringList>{{"Nachname", "Notiz"}, {"Meier, Hans", "sagt \"ja\"\r\nund nein"}, {"Schulz", ""}}));
    QCOMPARE(ParseCsv(QByteArray("a;b,c;d\r\n1;2,5;3")), (QList<QStringList>{{"a", "b,c", "d"}, {"1", "2,5", "3"}}));
    QCOMPARE(ParseCsv(QByteArray("Stra\xDF"
                                 "e\r\n")),
             (QList<QStringList>{{QStringLiteral("Straße")}}));
    QCOMPARE(SegmentOfCsvHeader(QStringLiteral("STRASSE")), std::optional<int>(int(AdrSeg::Strasse)));
    QCOMPARE(SegmentOfCsvHeader(QStringLiteral("Firma 2:")), std::optional<int>(int(AdrSeg::Firma2)));
    QCOMPARE(SegmentOfCsvHeader(QStringLiteral("E-Mail")), std::nullopt);

    // Read row by row: at most the rows asked for, the character set decided
    // on them alone (the byte 0xFC after them does not count), fields and
    // their characters cut where asked, a cut that leaves out more than
    // blanks marked with "…".
    QByteArray bytes = "\xEF\xBB\xBF"
                       "a,b,c\nK\xC3\xB6ln,\"x" +
                       QByteArray(100, ' ') + "\",y" + QByteArray(10, 'z') + ",w\n\n\xFC\n";
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    CsvReader reader(buffer, 2);
    QStringList row;
    QVERIFY(reader.next(row));
    QCOMPARE(row, (QStringList{"a", "b", "c"}));
    QVERIFY(reader.next(row, {3, 4}));
    QCOMPARE(row, (QStringList{QStringLiteral("Köln"), QStringLiteral("x   "), QStringLiteral("yzzz…")}));
    QVERIFY(!reader.next(row));
    QVERIFY(!reader.failed());
}

void TestAddressBook::libreOfficeReadsTheCsv()
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QFAIL("LibreOffice is missing (libreoffice-calc-nogui, scripts/install-deps.sh)");
    StoreEnv env;
    env.start(Addresses());
    Export(env, TextExportFormat::Utf8Csv);
    // Calc reads our file and writes it back as UTF-8 CSV with every field
    // quoted, which the reader here compares. Without its window Calc skips
    // the import dialog, which takes UTF-8 from the file's byte order mark;
    // the input filter names what that dialog preselects.
    QTemporaryDir profile;
    const QString outDir = env.path(QStringLiteral("calc"));
    // A desktop session's UTF-8 locale, as Calc runs in it.
    QProcess p;
    QProcessEnvironment env2 = QProcessEnvironment::systemEnvironment();
    env2.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env2.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env2);
    p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + profile.path(), QStringLiteral("--headless"),
                      QStringLiteral("--infilter=CSV:44,34,76,1"), QStringLiteral("--convert-to"),
                      QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true"), QStringLiteral("--outdir"),
                      outDir, env.path(QStringLiteral("KUNDEN-UTF8.CSV"))});
    QVERIFY(p.waitForFinished(180000));
    const QList<QStringList> calc = ParseCsv(Read(outDir + QStringLiteral("/KUNDEN-UTF8.csv")));
    const QList<QStringList> ours = ParseCsv(Read(env.path(QStringLiteral("KUNDEN-UTF8.CSV"))));
    QCOMPARE(calc.size(), 5);
    QCOMPARE(calc, ours);
    QCOMPARE(calc[2][int(AdrSeg::Firma1)], QStringLiteral("ÄÖÜäöüß€ABCDEFGHIJKLMNOPQRSTUV"));
    QCOMPARE(calc[2][int(AdrSeg::Telefax)], QStringLiteral("  führend"));
}

// Creates a QCoreApplication without a GUI, so the test itself needs no display.
QTEST_GUILESS_MAIN(TestAddressBook)
#include "tst_addressbook.moc"
