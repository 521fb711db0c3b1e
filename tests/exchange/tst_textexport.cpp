// The text exports on real databases in temp folders: the worked examples as
// golden files, position numbers, character sets, value cleaning, the
// cumulative address field, the file checks and their messages, and the
// progress shown on the selection pane.

#include "Database.h"
#include "DbfFile.h"
#include "ExportChoice.h"
#include "FileHelpers.h"
#include "FileFaults.h"
#include "LockedFile.h"
#include "ScriptedPrompter.h"
#include "SmallDisk.h"
#include "StoreFixture.h"
#include "TestFiles.h"
#include "TextExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cerrno>
#include <memory>

using namespace TestFiles;

namespace {

constexpr char kVT = '\x0B';

QByteArray Golden(const QString& name)
{
    return Read(QStringLiteral(VENNACOR_GOLDEN_DIR "/") + name);
}

const QList<int> kAllBoxes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
const QList<int> kNachnameOrt = {int(ExportBox::Nachname), int(ExportBox::Ort)};

ExportChoice Choice(const QList<int>& boxes, int from, int to)
{
    ExportChoice c;
    for (int b : boxes)
        c.boxes[size_t(b)] = true;
    c.from = from;
    c.to = to;
    return c;
}

struct RecordingProgress final : ExportProgress {
    QStringList titles;
    QList<int> percents;
    void setTitle(const QString& title) override { titles << title; }
    void setPercent(int percent) override { percents << percent; }
};

struct FreeSpaceCounter final : DatabaseObserver {
    int shown = 0;
    void freeSpaceShown(const QString&) override { ++shown; }
};

// KUNDEN.WDB / KUNDEN.WID in a temp folder, opened the way start-up opens it.
struct ExportDb : TempDatabase {
    RecordingProgress progress;
    FreeSpaceCounter observer;

    // records in file order; index as (live) record numbers by position, or
    // positions = record numbers when empty.
    bool open(const std::vector<AddressRecord>& records, const std::vector<int>& order = {})
    {
        std::vector<int> numbers = order;
        for (size_t k = numbers.size(); k < records.size(); ++k)
            numbers.push_back(int(k + 1));
        if (!TempDatabase::open(Records(records), LiveIndex(numbers)))
            return false;
        db->ShowRecord();
        db->setObserver(&observer);
        return db->dataFile.isOpen();
    }

    // The two addresses of the worked examples; position 1 names record 2, so
    // the number written is told apart from the record number.
    bool openExample()
    {
        return open({Record(Segments({{AdrSeg::Titel, "Frau"},
                                      {AdrSeg::Vorname, "Eva"},
                                      {AdrSeg::Nachname, "Schulz"},
                                      {AdrSeg::Firma1, "Muster GmbH"},
                                      {AdrSeg::Firma2, "Einkauf"},
                                      {AdrSeg::Strasse, "Ring 5"},
                                      {AdrSeg::Postfach, "Postfach 12"},
                                      {AdrSeg::Plz, "54321"},
                                      {AdrSeg::Ort, "Beispielstadt"},
                                      {AdrSeg::Anrede, "e Frau Schulz"}})),
                     Record(Segments({{AdrSeg::Titel, "Herrn"},
                                      {AdrSeg::Vorname, "Hans"},
                                      {AdrSeg::Nachname, "Meier"},
                                      {AdrSeg::Strasse, "Hauptstr. 1"},
                                      {AdrSeg::Plz, "12345"},
                                      {AdrSeg::Ort, "Musterstadt"},
                                      {AdrSeg::Anrede, "er Herr Meier"}}))},
                    {2, 1});
    }

    // count addresses "N1" … with the Ort "O1" …
    bool openNumbered(int count)
    {
        std::vector<AddressRecord> records;
        for (int i = 1; i <= count; ++i)
            records.push_back(Record(Segments(
                {{AdrSeg::Nachname, QStringLiteral("N%1").arg(i)}, {AdrSeg::Ort, QStringLiteral("O%1").arg(i)}})));
        return open(records);
    }

    void run(int command, const ExportChoice& choice)
    {
        Show(prompter, RunTextExport(*db, *TextExportFormatOfCommand(command), choice, progress, AskThrough(prompter)));
    }

    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
};

// A folder whose write bits are cleared for the scope.
struct ReadOnlyFolder {
    QByteArray path;
    explicit ReadOnlyFolder(const QString& folder) : path(QFile::encodeName(folder)) { ::chmod(path, 0555); }
    ~ReadOnlyFolder() { ::chmod(path, 0755); }
};

QString Done(const QString& target)
{
    return QStringLiteral("Die aktuelle Datenbank konnte nach\r\n") + target + QStringLiteral("\r\nexportiert werden!");
}

} // namespace

Q_DECLARE_METATYPE(ExportChoice)
Q_DECLARE_METATYPE(MsgAnswer)

class TestTextExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void progressPercent_data();
    void progressPercent();
    void progressOnlyWhenItChanges();
    void workedExamples_data();
    void workedExamples();
    void positionNumberWidth_data();
    void positionNumberWidth();
    void asciiUsesDosCodePage_data();
    void asciiUsesDosCodePage();
    void msWordLines_data();
    void msWordLines();
    void delimitedValues_data();
    void delimitedValues();
    void emptyRangeWritesOnlyTheHeader_data();
    void emptyRangeWritesOnlyTheHeader();
    void noSegmentChosen_data();
    void noSegmentChosen();
    void msWordAsksBeforeOverwriting_data();
    void msWordAsksBeforeOverwriting();
    void delimitedOverwritesWithoutAsking();
    void reopeningIsInTheOutcome_data();
    void reopeningIsInTheOutcome();
    void targetInUseStopsTheExport_data();
    void targetInUseStopsTheExport();
    void writeProtectedFolderTouchesNoFile_data();
    void writeProtectedFolderTouchesNoFile();
    void failedReadKeepsTheOldFile_data();
    void failedReadKeepsTheOldFile();
    void diskFullInTheLastWrite_data();
    void diskFullInTheLastWrite();
    void failedWriteOrSyncKeepsTheOldFile_data();
    void failedWriteOrSyncKeepsTheOldFile();
    void anotherUsersLinkIsRefused_data();
    void anotherUsersLinkIsRefused();
};

void TestTextExport::progressPercent_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("percent");
    QTest::newRow("first of two") << 1 << 1 << 2 << 50;
    QTest::newRow("last of two") << 2 << 1 << 2 << 100;
    QTest::newRow("one of three rounds down") << 1 << 1 << 3 << 33;
    QTest::newRow("two of three rounds up") << 2 << 1 << 3 << 67;
    QTest::newRow("12.5 goes to even 12") << 1 << 1 << 8 << 12;
    QTest::newRow("37.5 goes to even 38") << 3 << 1 << 8 << 38;
    QTest::newRow("0.5 goes to even 0") << 100 << 1 << 20000 << 0;
    QTest::newRow("1.5 goes to even 2") << 300 << 1 << 20000 << 2;
    QTest::newRow("2.5 goes to even 2") << 500 << 1 << 20000 << 2;
    QTest::newRow("range not from 1") << 15 << 11 << 20 << 50;
    QTest::newRow("single address") << 7 << 7 << 7 << 100;
    QTest::newRow("beyond the range at most 100") << 30 << 1 << 10 << 100;
    QTest::newRow("divisor 0") << 11 << 11 << 10 << 0;
    QTest::newRow("large numbers do not overflow") << 2000000000 << 1 << 2000000000 << 100;
}

void TestTextExport::progressPercent()
{
    QFETCH(int, position);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, percent);
    QCOMPARE(ProgressPercent(position, from, to), percent);
}

// 250 addresses fill the bar in its hundred steps: each percentage is given
// once, in order, then 0 at the end.
void TestTextExport::progressOnlyWhenItChanges()
{
    ExportDb t;
    QVERIFY(t.openNumbered(250));
    t.run(8, Choice(kNachnameOrt, 1, 250));
    QList<int> expected;
    for (int position = 1; position <= 250; ++position)
        if (const int percent = ProgressPercent(position, 1, 250); expected.isEmpty() || expected.last() != percent)
            expected << percent;
    expected << 0;
    QCOMPARE(expected.size(), 102); // 0 … 100, and 0 again
    QCOMPARE(t.progress.percents, expected);
}

void TestTextExport::workedExamples_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<ExportChoice>("choice");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("golden");

    ExportChoice cumulative = Choice(kAllBoxes, 1, 2);
    cumulative.cumulative = true;
    ExportChoice slash = Choice(kNachnameOrt, 1, 2);
    slash.delimiter = QStringLiteral("/");

    QTest::newRow("MS-Word") << 2 << Choice(kAllBoxes, 1, 2) << "KUNDEN.DAT"
                             << "msword.dat";
    QTest::newRow("MS-Word cumulative") << 2 << cumulative << "KUNDEN.DAT"
                                        << "msword_kumulativ.dat";
    QTest::newRow("WordPerfect") << 3 << Choice(kNachnameOrt, 1, 2) << "KUNDEN.DAT"
                                 << "wordperfect.dat";
    QTest::newRow("Ami Pro") << 4 << Choice(kNachnameOrt, 1, 2) << "KUNDEN.SAM"
                             << "amipro.sam";
    QTest::newRow("document table") << 5 << Choice(kNachnameOrt, 1, 2) << "KUNDEN.DOC"
                                    << "dokument.doc";
    QTest::newRow("free delimiter /") << 6 << slash << "KUNDEN.DAT"
                                      << "frei_schraegstrich.dat";
    QTest::newRow("free delimiter empty") << 6 << Choice(kNachnameOrt, 1, 2) << "KUNDEN.DAT"
                                          << "frei_zeilenende.dat";
    QTest::newRow("CSV") << 8 << Choice(kNachnameOrt, 1, 2) << "KUNDEN.CSV"
                         << "csv.csv";
    QTest::newRow("DIF") << 9 << Choice(kNachnameOrt, 1, 2) << "KUNDEN.DIF"
                         << "dif.dif";
}

void TestTextExport::workedExamples()
{
    QFETCH(int, command);
    QFETCH(ExportChoice, choice);
    QFETCH(QString, target);
    QFETCH(QString, golden);

    ExportDb t;
    QVERIFY(t.openExample());
    const AddressRecord shown = t.db->currentRecord;
    const QByteArray expected = Golden(golden);
    QVERIFY(!expected.isEmpty());

    t.run(command, choice);

    const QString full = t.path(target);
    QCOMPARE(Read(full), expected);
    // Exactly one file is written next to the database, nothing left beside it.
    QStringList expectedFiles{QStringLiteral("KUNDEN.WDB"), QStringLiteral("KUNDEN.WID"), target};
    expectedFiles.sort();
    QCOMPARE(t.files(), expectedFiles);
    QCOMPARE(t.progress.titles, QStringList{QStringLiteral(" Export nach ") + full});
    QCOMPARE(t.progress.percents, (QList<int>{50, 100, 0}));
    QCOMPARE(t.prompter.messages.size(), 1);
    QCOMPARE(t.prompter.messages[0].text, Done(full));
    QCOMPARE(t.prompter.messages[0].icon, MsgIcon::Information);
    QCOMPARE(t.observer.shown, 1); // RefreshFileStatus
    QVERIFY(t.db->dataFile.isOpen());
    // The shown address is not disturbed by reading the others.
    QCOMPARE(t.db->currentPosition, 1);
    QVERIFY(t.db->currentRecord == shown);
}

void TestTextExport::positionNumberWidth_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QByteArray>("firstLine");
    QTest::addColumn<QByteArray>("lastLine");
    const QByteArray blanks28(28, ' ');
    const QByteArray blanks27(27, ' ');
    QTest::newRow("to 9: width 2") << 3 << 1 << 9 << QByteArray(" 1,N1") << QByteArray(" 9,N9");
    QTest::newRow("to 10: width 3") << 3 << 1 << 10 << QByteArray("  1,N1") << QByteArray(" 10,N10");
    QTest::newRow("from 5 to 10") << 5 << 5 << 10 << QByteArray("  5\tN5") << QByteArray(" 10\tN10");
    QTest::newRow("CSV quotes the padded number")
        << 8 << 1 << 10 << "\"  1\",\"N1" + blanks28 + '"' << "\" 10\",\"N10" + blanks27 + '"';
    QTest::newRow("MS-Word plain digits") << 2 << 1 << 10 << QByteArray("1;N1") << QByteArray("10;N10");
}

void TestTextExport::positionNumberWidth()
{
    QFETCH(int, command);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QByteArray, firstLine);
    QFETCH(QByteArray, lastLine);

    ExportDb t;
    QVERIFY(t.openNumbered(12));
    t.run(command, Choice({int(ExportBox::Nachname)}, from, to));

    const auto format = *TextExportFormatOfCommand(command);
    QList<QByteArray> lines = Read(TextExportTarget(*t.db, format, false)).split('\n');
    QCOMPARE(lines.takeLast(), QByteArray()); // the file ends with CR LF
    if (format != TextExportFormat::Csv)
        lines.removeFirst(); // header
    QCOMPARE(lines.size(), to - from + 1);
    QCOMPARE(lines.first(), firstLine + '\r');
    QCOMPARE(lines.last(), lastLine + '\r');
}

void TestTextExport::asciiUsesDosCodePage_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("ascii");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("dosBytes");

    QTest::newRow("MS-Word ASCII") << 2 << true << "KUNDEN.DAT" << true;
    QTest::newRow("WordPerfect ASCII") << 3 << true << "KUNDEN.DAT" << true;
    QTest::newRow("document table ASCII is .TXT") << 5 << true << "KUNDEN.TXT" << true;
    QTest::newRow("document table ANSI is .DOC") << 5 << false << "KUNDEN.DOC" << false;
    QTest::newRow("free delimiter ASCII") << 6 << true << "KUNDEN.DAT" << true;
    QTest::newRow("CSV ASCII") << 8 << true << "KUNDEN.CSV" << true;
    QTest::newRow("DIF ASCII") << 9 << true << "KUNDEN.DIF" << true;
    QTest::newRow("DIF ANSI") << 9 << false << "KUNDEN.DIF" << false;
    QTest::newRow("Ami Pro stays ANSI") << 4 << true << "KUNDEN.SAM" << false;
}

void TestTextExport::asciiUsesDosCodePage()
{
    QFETCH(int, command);
    QFETCH(bool, ascii);
    QFETCH(QString, target);
    QFETCH(bool, dosBytes);

    ExportDb t;
    QVERIFY(
        t.open({Record(Segments({{AdrSeg::Nachname, QStringLiteral("Bär")}, {AdrSeg::Ort, QStringLiteral("Köln")}}))}));
    ExportChoice choice = Choice({int(ExportBox::Nachname), int(ExportBox::Strasse), int(ExportBox::Ort)}, 1, 1);
    choice.ascii = ascii;
    choice.delimiter = QStringLiteral(";");
    t.run(command, choice);

    const QByteArray bytes = Read(t.path(target));
    QVERIFY(!bytes.isEmpty());
    // ä is 0x84 and ö 0x94 in code page 850, 0xE4 and 0xF6 in Windows-1252;
    // the header's ß 0xE1 and 0xDF.
    const QByteArray value = dosBytes ? QByteArray("B\x84r") : QByteArray("B\xe4r");
    const QByteArray town = dosBytes ? QByteArray("K\x94ln") : QByteArray("K\xf6ln");
    const QByteArray header = dosBytes ? QByteArray("Stra\xe1"
                                                    "e")
                                       : QByteArray("Stra\xdf"
                                                    "e");
    QVERIFY(bytes.contains(value));
    QVERIFY(bytes.contains(town));
    if (command != int(TextExportFormat::Csv))
        QVERIFY(bytes.contains(header));
    QVERIFY(!bytes.contains(dosBytes ? '\xe4' : '\x84'));
}

void TestTextExport::msWordLines_data()
{
    QTest::addColumn<QStringList>("segments");
    QTest::addColumn<QList<int>>("boxes");
    QTest::addColumn<bool>("cumulative");
    QTest::addColumn<QByteArray>("line");

    const QByteArray vt(1, kVT);
    const QStringList meier = Segments({{AdrSeg::Titel, "Herrn"},
                                        {AdrSeg::Vorname, "Hans"},
                                        {AdrSeg::Nachname, "Meier"},
                                        {AdrSeg::Strasse, "Hauptstr. 1"},
                                        {AdrSeg::Plz, "12345"},
                                        {AdrSeg::Ort, "Musterstadt"},
                                        {AdrSeg::Telefon, "0123 4567"},
                                        {AdrSeg::Anrede, "er Herr Meier"}});
    QList<int> noTown = kAllBoxes;
    noTown.removeAll(int(ExportBox::Ort));
    noTown.removeAll(int(ExportBox::Land));
    QList<int> noName = kAllBoxes;
    noName.removeAll(int(ExportBox::Nachname));

    QTest::newRow("semicolon in a value")
        << Segments({{AdrSeg::Nachname, "A;B"}}) << QList<int>{2} << false << QByteArray("1;A\";\"B");
    QTest::newRow("company lines, empty Firma 1 counts")
        << Segments({{AdrSeg::Firma2, "Einkauf"}, {AdrSeg::Firma3, "Lager"}, {AdrSeg::Nachname, "X"}})
        << QList<int>{2, 3} << false << "1;" + vt + "Einkauf" + vt + "Lager;X";
    QTest::newRow("leading blanks kept") << Segments({{AdrSeg::Nachname, "  Meier"}}) << QList<int>{2} << false
                                         << QByteArray("1;  Meier");
    QTest::newRow("NUL becomes a blank") << Segments({{AdrSeg::Nachname, QString::fromLatin1("Me\0ier", 6)}})
                                         << QList<int>{2} << false << QByteArray("1;Me ier");

    QTest::newRow("cumulative: title on its own line")
        << meier << kAllBoxes << true
        << "1;Herrn" + vt + "Hans Meier" + vt + "Hauptstr. 1" + vt + vt + "12345 Musterstadt;er Herr Meier";
    QTest::newRow("cumulative: rest of the title follows")
        << Segments({{AdrSeg::Titel, "Herrn Dr."}, {AdrSeg::Nachname, "Meier"}}) << QList<int>{0, 2} << true
        << "1;Herrn" + vt + "Dr. Meier";
    QTest::newRow("cumulative: no form of address")
        << Segments({{AdrSeg::Titel, "Dr."}, {AdrSeg::Vorname, "Eva"}, {AdrSeg::Nachname, "Schulz"}})
        << QList<int>{0, 1, 2} << true << QByteArray("1;Dr. Eva Schulz");
    QTest::newRow("cumulative: title unchecked") << meier << QList<int>{1, 2} << true << QByteArray("1;Hans Meier");
    QTest::newRow("cumulative: no Nachname box, no name line")
        << meier << noName << true << "1;Hauptstr. 1" + vt + vt + "12345 Musterstadt;er Herr Meier";
    QTest::newRow("cumulative: block ends with the postcode")
        << meier << noTown << true
        << "1;Herrn" + vt + "Hans Meier" + vt + "Hauptstr. 1" + vt + vt + "12345;er Herr Meier";
    QTest::newRow("cumulative: postcode last, no Anrede")
        << meier << QList<int>{4, 6} << true << "1;Hauptstr. 1" + vt + vt + "12345";
    QTest::newRow("cumulative: PO box replaces the street")
        << Segments({{AdrSeg::Nachname, "Meier"},
                     {AdrSeg::Strasse, "Weg 1"},
                     {AdrSeg::Postfach, "Postfach 9"},
                     {AdrSeg::Ort, "Ulm"}})
        << kAllBoxes << true << "1;Meier" + vt + "Postfach 9" + vt + vt + "Ulm;";
    QTest::newRow("cumulative: empty address") << Segments({}) << QList<int>{0, 1, 2, 4} << true << QByteArray("1;");
    QTest::newRow("cumulative: empty address with Anrede")
        << Segments({{AdrSeg::Anrede, "e Frau Klein"}}) << QList<int>{0, 1, 2, 4, 12} << true
        << QByteArray("1;;e Frau Klein");
    QTest::newRow("cumulative: trimmed on both sides")
        << Segments({{AdrSeg::Vorname, "  Eva"}, {AdrSeg::Nachname, " Schulz"}, {AdrSeg::Ort, "  Ulm"}})
        << QList<int>{1, 2, 7} << true << "1;Eva Schulz" + vt + "Ulm";
    QTest::newRow("cumulative: company keeps the title on the name line")
        << Segments({{AdrSeg::Firma1, "Muster GmbH"}, {AdrSeg::Titel, "Herrn"}, {AdrSeg::Nachname, "Meier"}})
        << QList<int>{0, 2, 3} << true << "1;Muster GmbH" + vt + "Herrn Meier";
    QTest::newRow("cumulative: country line")
        << Segments({{AdrSeg::Nachname, "Meier"},
                     {AdrSeg::Plz, "1010"},
                     {AdrSeg::Ort, "Wien"},
                     {AdrSeg::Land, "Österreich"}})
        << QList<int>{2, 6, 7, 8} << true << "1;Meier" + vt + vt + "1010 Wien" + vt + "\xd6sterreich";
}

void TestTextExport::msWordLines()
{
    QFETCH(QStringList, segments);
    QFETCH(QList<int>, boxes);
    QFETCH(bool, cumulative);
    QFETCH(QByteArray, line);

    ExportDb t;
    AddressRecord record = Record(segments);
    QVERIFY(t.open({record}));
    ExportChoice choice = Choice(boxes, 1, 1);
    choice.cumulative = cumulative;
    Show(t.prompter, ExportMsWord(*t.db, choice, t.progress, AskThrough(t.prompter)));

    const QList<QByteArray> lines = Read(t.path(QStringLiteral("KUNDEN.DAT"))).split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[1], line + '\r');
}

void TestTextExport::delimitedValues_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QStringList>("segments");
    QTest::addColumn<QList<int>>("boxes");
    QTest::addColumn<QByteArray>("expected");

    const QStringList komma = Segments({{AdrSeg::Nachname, "Meier, Hans"}, {AdrSeg::Ort, "Ulm"}});
    const QStringList chef = Segments({{AdrSeg::Nachname, "Der \"Chef\""}, {AdrSeg::Ort, "Ulm"}});

    QTest::newRow("WordPerfect quotes a value with a comma")
        << 3 << "" << komma << kNachnameOrt << QByteArray("\r\n 1,\"Meier, Hans\",Ulm\r\n");
    QTest::newRow("WordPerfect keeps a quote single")
        << 3 << "" << chef << kNachnameOrt << QByteArray("\r\n 1,Der \"Chef\",Ulm\r\n");
    QTest::newRow("CSV doubles a quote, keeps 30 characters")
        << 8 << "" << chef << kNachnameOrt
        << "\" 1\",\"Der \"\"Chef\"\"" + QByteArray(20, ' ') + "\",\"Ulm" + QByteArray(27, ' ') + "\"\r\n";
    QTest::newRow("CSV empty segment is 30 blanks")
        << 8 << "" << Segments({{AdrSeg::Ort, "Ulm"}}) << kNachnameOrt
        << "\" 1\",\"" + QByteArray(30, ' ') + "\",\"Ulm" + QByteArray(27, ' ') + "\"\r\n";
    QTest::newRow("CSV NUL becomes a blank")
        << 8 << "" << Segments({{AdrSeg::Nachname, QString::fromLatin1("A\0B", 3)}}) << QList<int>{2}
        << "\" 1\",\"A B" + QByteArray(27, ' ') + "\"\r\n";
    QTest::newRow("DIF doubles a quote") << 9 << "" << chef << kNachnameOrt
                                         << QByteArray("\r\n1,0\r\n\"Der \"\"Chef\"\"\"\r\n1,0\r\n\"Ulm\"\r\n");
    QTest::newRow("document table keeps commas and quotes")
        << 5 << "" << komma << kNachnameOrt << QByteArray("\r\n 1\tMeier, Hans\tUlm\r\n");
    QTest::newRow("NUL becomes a blank, trailing ones go")
        << 3 << "" << Segments({{AdrSeg::Nachname, QString::fromLatin1("Me\0ier\0\0", 8)}}) << QList<int>{2}
        << QByteArray("\r\n 1,Me ier\r\n");
    QTest::newRow("free delimiter of two characters")
        << 6 << "--" << komma << kNachnameOrt << QByteArray("Nr.--Nachname:--Ort:\r\n 1--Meier, Hans--Ulm\r\n");
    QTest::newRow("company is three columns")
        << 3 << "" << Segments({{AdrSeg::Firma1, "A"}, {AdrSeg::Firma3, "C"}}) << QList<int>{3}
        << QByteArray("Nr.,Firma 1:,Firma 2:,Firma 3:\r\n 1,A,,C\r\n");
    QTest::newRow("Anrede comes last")
        << 3 << "" << Segments({{AdrSeg::Anrede, "er Herr X"}, {AdrSeg::Notiz, "n"}, {AdrSeg::Titel, "Herrn"}})
        << QList<int>{12, 11, 0} << QByteArray("Nr.,Titel:,Notiz:,Anrede:\r\n 1,Herrn,n,er Herr X\r\n");
}

void TestTextExport::delimitedValues()
{
    QFETCH(int, command);
    QFETCH(QString, delimiter);
    QFETCH(QStringList, segments);
    QFETCH(QList<int>, boxes);
    QFETCH(QByteArray, expected);

    ExportDb t;
    QVERIFY(t.open({Record(segments)}));
    ExportChoice choice = Choice(boxes, 1, 1);
    choice.delimiter = delimiter;
    t.run(command, choice);

    const QByteArray bytes = Read(TextExportTarget(*t.db, *TextExportFormatOfCommand(command), false));
    QVERIFY2(bytes.contains(expected), bytes.toPercentEncoding(" ,;\"~-").constData());
}

void TestTextExport::emptyRangeWritesOnlyTheHeader_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("MS-Word") << 2 << QByteArray("Nr;Nachname;Ort\r\n");
    QTest::newRow("WordPerfect") << 3 << QByteArray("Nr.,Nachname:,Ort:\r\n");
    QTest::newRow("Ami Pro") << 4 << QByteArray("[ver]\r\n\t4\r\n[edoc]\r\n~|\r\n\r\nNr.~Nachname:~Ort:|\r\n\r\n");
    QTest::newRow("CSV") << 8 << QByteArray();
    // A DIF table without rows: no tuples, the data section closed at once.
    QTest::newRow("DIF") << 9
                         << QByteArray(
                                "TABLE\r\n0,1\r\n\"Adressen\"\r\nVECTORS\r\n0,3\r\n\"\"\r\nTUPLES\r\n0,0\r\n\"\"\r\n"
                                "LABEL\r\n1,0\r\n\"Nr.:\"\r\nLABEL\r\n2,0\r\n\"Nachname:\"\r\nLABEL\r\n3,0\r\n"
                                "\"Ort:\"\r\nDATA\r\n0,0\r\n\"\"\r\n-1,0\r\nEOD\r\n");
}

void TestTextExport::emptyRangeWritesOnlyTheHeader()
{
    QFETCH(int, command);
    QFETCH(QByteArray, content);

    // From 15 to 20 of 10 live addresses: the pane corrects it to 15 to 10.
    ExportDb t;
    QVERIFY(t.openNumbered(10));
    t.run(command, Choice(kNachnameOrt, 15, 10));

    const QString target = TextExportTarget(*t.db, *TextExportFormatOfCommand(command), false);
    QVERIFY(QFileInfo::exists(target));
    QCOMPARE(Read(target), content);
    QCOMPARE(t.progress.percents, QList<int>{0});
    QCOMPARE(t.prompter.lastText(), Done(target));
}

void TestTextExport::noSegmentChosen_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("MS-Word stops") << 2 << false << QByteArray();
    QTest::newRow("WordPerfect stops") << 3 << false << QByteArray();
    QTest::newRow("Ami Pro stops") << 4 << false << QByteArray();
    QTest::newRow("document table stops") << 5 << false << QByteArray();
    QTest::newRow("free delimiter stops") << 6 << false << QByteArray();
    QTest::newRow("CSV writes the numbers") << 8 << true << QByteArray("\" 1\"\r\n");
    QTest::newRow("DIF writes the numbers")
        << 9 << true
        << QByteArray(
               "TABLE\r\n0,1\r\n\"Adressen\"\r\nVECTORS\r\n0,1\r\n\"\"\r\nTUPLES\r\n0,1\r\n\"\"\r\n"
               "LABEL\r\n1,0\r\n\"Nr.:\"\r\nDATA\r\n0,0\r\n\"\"\r\n-1,0\r\nBOT\r\n1,0\r\n\" 1\"\r\n-1,0\r\nEOD\r\n");
}

void TestTextExport::noSegmentChosen()
{
    QFETCH(int, command);
    QFETCH(bool, written);
    QFETCH(QByteArray, content);

    ExportDb t;
    QVERIFY(t.openNumbered(1));
    t.run(command, Choice({}, 1, 1));

    const QString target = TextExportTarget(*t.db, *TextExportFormatOfCommand(command), false);
    QCOMPARE(QFileInfo::exists(target), written);
    QCOMPARE(t.prompter.messages.isEmpty(), !written);
    if (written)
        QCOMPARE(Read(target), content);
}

void TestTextExport::msWordAsksBeforeOverwriting_data()
{
    QTest::addColumn<MsgAnswer>("answer");
    QTest::newRow("No keeps the file") << MsgAnswer::No;
    QTest::newRow("Yes replaces a read-only file") << MsgAnswer::Yes;
}

void TestTextExport::msWordAsksBeforeOverwriting()
{
    QFETCH(MsgAnswer, answer);

    ExportDb t;
    QVERIFY(t.openExample());
    const QString target = t.path(QStringLiteral("KUNDEN.DAT"));
    QVERIFY(Write(target, "alt\r\n"));
    QCOMPARE(SetFileAttributes(target, kAttrReadOnly), 0);
    t.prompter.answers.enqueue(answer);

    Show(t.prompter, ExportMsWord(*t.db, Choice(kAllBoxes, 1, 2), t.progress, AskThrough(t.prompter)));

    QVERIFY(!t.prompter.messages.isEmpty());
    const ShownMessage& question = t.prompter.messages[0];
    QCOMPARE(question.text, QStringLiteral("Die Datei ist schon vorhanden!\r\nMöchten Sie diese überschreiben?"));
    QCOMPARE(question.icon, MsgIcon::Question);
    QCOMPARE(question.buttons, MsgButtons::YesNo);
    QCOMPARE(question.title, QStringLiteral("Meldung"));
    if (answer == MsgAnswer::No) {
        QCOMPARE(t.prompter.messages.size(), 1);
        QCOMPARE(Read(target), QByteArray("alt\r\n"));
        QVERIFY(t.progress.titles.isEmpty());
    } else {
        QCOMPARE(t.prompter.messages.size(), 2);
        QCOMPARE(t.prompter.lastText(), Done(target));
        QCOMPARE(Read(target), Golden(QStringLiteral("msword.dat")));
        QCOMPARE(GetFileAttributes(target), kAttrArchive);
    }
}

void TestTextExport::delimitedOverwritesWithoutAsking()
{
    ExportDb t;
    QVERIFY(t.openExample());
    const QString target = t.path(QStringLiteral("KUNDEN.CSV"));
    QVERIFY(Write(target, "alt\r\n"));
    QCOMPARE(SetFileAttributes(target, kAttrReadOnly), 0);

    Show(t.prompter, ExportDelimited(*t.db, DelimitedCode::Csv, Choice(kNachnameOrt, 1, 2), t.progress));

    QCOMPARE(t.prompter.messages.size(), 1);
    QCOMPARE(t.prompter.lastText(), Done(target));
    QCOMPARE(Read(target), Golden(QStringLiteral("csv.csv")));
}

// The data file is opened again after an export; its failure is the
// export's first box, before the export's own, and nothing goes through the
// database's prompter (the batch's prints nothing).
void TestTextExport::reopeningIsInTheOutcome_data()
{
    QTest::addColumn<bool>("table");
    QTest::newRow("CSV") << false;
    QTest::newRow("dBASE III") << true;
}

void TestTextExport::reopeningIsInTheOutcome()
{
    QFETCH(bool, table);
    ExportDb t;
    QVERIFY(t.openExample());
    // Still open for reading, but a folder in its place when it is opened again.
    QVERIFY(QFile::remove(t.path(QStringLiteral("KUNDEN.WDB"))));
    QVERIFY(QDir(t.dir.path()).mkdir(QStringLiteral("KUNDEN.WDB")));
    const QString target = t.path(table ? QStringLiteral("KUNDEN.DBF") : QStringLiteral("KUNDEN.CSV"));
    const Outcome exported = table ? ExportDbf(*t.db, DbfVariant::DBase3, target)
                                   : ExportDelimited(*t.db, DelimitedCode::Csv, Choice(kNachnameOrt, 1, 2), t.progress);
    QVERIFY(t.prompter.messages.isEmpty());
    QVERIFY(exported);
    QCOMPARE(exported.messages.size(), 2);
    QVERIFY2(exported.messages[0].text.startsWith(QStringLiteral("Fehler beim Ladevorgang von")),
             qPrintable(exported.messages[0].text));
    QVERIFY(FileExists(target));
    QVERIFY(!t.db->dataFile.isOpen());
}

void TestTextExport::targetInUseStopsTheExport_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("refreshes");
    QTest::newRow("MS-Word") << 2 << 0;
    QTest::newRow("WordPerfect") << 3 << 1;
}

void TestTextExport::targetInUseStopsTheExport()
{
    QFETCH(int, command);
    QFETCH(int, refreshes);

    ExportDb t;
    QVERIFY(t.openExample());
    const QString target = t.path(QStringLiteral("KUNDEN.DAT"));
    QVERIFY(Write(target, "alt\r\n"));
    LockedFile holder = LockedFile::Open(target); // another program has it open
    QVERIFY(holder.isOpen());

    t.run(command, Choice(kNachnameOrt, 1, 2));

    QVERIFY(!t.prompter.messages.isEmpty());
    QVERIFY(t.prompter.lastText().endsWith(QStringLiteral("\r\nwird bereits bearbeitet!")));
    QCOMPARE(t.prompter.messages.last().icon, MsgIcon::Critical);
    QVERIFY(t.progress.titles.isEmpty());
    QCOMPARE(t.observer.shown, refreshes);
    holder.close();
    QCOMPARE(Read(target), QByteArray("alt\r\n"));
}

void TestTextExport::writeProtectedFolderTouchesNoFile_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("text");
    QTest::newRow("MS-Word") << 2
                             << QStringLiteral("Das Speichermedium ist schreibgeschützt!\r\n"
                                               "Die Daten können nicht konvertiert werden.");
    QTest::newRow("delimited") << 3
                               << QStringLiteral("Achtung!\r\nDas Speichermedium ist schreibgeschützt!\r\n"
                                                 "Daten können nicht konvertiert werden.");
}

void TestTextExport::writeProtectedFolderTouchesNoFile()
{
    REQUIRE_WRITE_BITS();
    QFETCH(int, command);
    QFETCH(QString, text);

    ExportDb t;
    QVERIFY(t.openExample());
    const QString target = t.path(QStringLiteral("KUNDEN.DAT"));
    QVERIFY(Write(target, "alt\r\n"));
    const QStringList before = t.files();
    const QDateTime modified = QFileInfo(target).lastModified();
    {
        ReadOnlyFolder readOnly(t.dir.path());
        t.run(command, Choice(kNachnameOrt, 1, 2));
    }
    QCOMPARE(t.prompter.messages.size(), 1);
    QCOMPARE(t.prompter.messages[0].text, text);
    QCOMPARE(t.prompter.messages[0].icon, MsgIcon::Critical);
    QCOMPARE(t.files(), before);
    QCOMPARE(Read(target), QByteArray("alt\r\n"));
    QCOMPARE(QFileInfo(target).lastModified(), modified);
    QVERIFY(t.progress.titles.isEmpty());
}

void TestTextExport::failedReadKeepsTheOldFile_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("text");
    QTest::newRow("MS-Word") << 2 << QStringLiteral("Abbruch der Export-Funktion!\r\n");
    QTest::newRow("delimited") << 3 << QStringLiteral("Abbruch der Datei-Konvertierung!\r\n");
}

void TestTextExport::failedReadKeepsTheOldFile()
{
    QFETCH(int, command);
    QFETCH(QString, text);

    // Position 2 names record 5 of a file of two records (in memory: a loaded
    // index naming it would be rebuilt), so its read fails.
    ExportDb t;
    QVERIFY(t.open({Person(QStringLiteral("A")), Person(QStringLiteral("B"))}));
    t.db->indexTable[2] = IndexEntry::Live(5);
    const QString target = t.path(QStringLiteral("KUNDEN.DAT"));
    QVERIFY(Write(target, "alt\r\n"));
    t.prompter.answers.enqueue(MsgAnswer::Yes); // MS-Word: overwrite

    t.run(command, Choice(kNachnameOrt, 1, 2));

    QCOMPARE(t.prompter.messages.last().icon, MsgIcon::Critical);
    QVERIFY2(t.prompter.lastText().startsWith(text), qPrintable(t.prompter.lastText()));
    QVERIFY(t.prompter.lastText().size() > text.size()); // the system's text follows
    QCOMPARE(t.progress.percents, (QList<int>{50, 0}));
    QCOMPARE(t.observer.shown, 1);
    QCOMPARE(Read(target), QByteArray("alt\r\n"));
    QCOMPARE(t.files(),
             (QStringList{QStringLiteral("KUNDEN.DAT"), QStringLiteral("KUNDEN.WDB"), QStringLiteral("KUNDEN.WID")}));
}

void TestTextExport::diskFullInTheLastWrite_data()
{
    QTest::addColumn<bool>("earlier");
    QTest::newRow("an earlier CSV stays whole") << true;
    QTest::newRow("no file under the target name") << false;
}

void TestTextExport::diskFullInTheLastWrite()
{
    QFETCH(bool, earlier);

    // 493 addresses of 503 bytes a CSV line; the export writes blocks of
    // 131 lines and then the last 100 lines at once. The disk is filled so
    // that all but the last block fit.
    ExportDb t;
    SmallDisk disk(t.dir.path(), 1 << 20);
    REQUIRE_MOUNTED(disk);
    const int count = 493;
    QVERIFY(t.openNumbered(count));
    const QString target = t.path(QStringLiteral("KUNDEN.CSV"));
    Show(t.prompter, ExportDelimited(*t.db, DelimitedCode::Csv, Choice(kAllBoxes, 1, count - 1), t.progress));
    QCOMPARE(t.prompter.lastText(), Done(target));
    const QByteArray old = Read(target);
    const qint64 lineLength = old.size() / (count - 1);
    QCOMPARE(lineLength, 503);
    const qint64 newSize = old.size() + lineLength;
    if (!earlier)
        QVERIFY(QFile::remove(target));

    const qint64 page = ::sysconf(_SC_PAGESIZE);
    QVERIFY(disk.fillUpTo(t.path(QStringLiteral("filler")), ((newSize + page - 1) / page - 1) * page));
    QVERIFY(disk.freeBytes() < newSize);
    QVERIFY(disk.freeBytes() > newSize - 100 * lineLength);
    const QStringList before = t.files();
    t.prompter.clear();

    Show(t.prompter, ExportDelimited(*t.db, DelimitedCode::Csv, Choice(kAllBoxes, 1, count), t.progress));

    QCOMPARE(t.prompter.messages.size(), 1);
    QCOMPARE(t.prompter.lastText(), QStringLiteral("Abbruch der Datei-Konvertierung!\r\n") + SystemErrorText(ENOSPC));
    QCOMPARE(t.prompter.messages.last().icon, MsgIcon::Critical);
    QCOMPARE(t.files(), before);
    if (earlier)
        QCOMPARE(Read(target), old);
    else
        QVERIFY(!QFileInfo::exists(target));
}

void TestTextExport::failedWriteOrSyncKeepsTheOldFile_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("err");
    QTest::addColumn<QString>("text");
    const QString delimited = QStringLiteral("Abbruch der Datei-Konvertierung!\r\n");
    QTest::newRow("CSV, the flush to the disk fails")
        << 8 << "KUNDEN.CSV" << int(FileFaults::Op::Sync) << EIO << delimited;
    QTest::newRow("DIF, the flush to the disk fails")
        << 9 << "KUNDEN.DIF" << int(FileFaults::Op::Sync) << EIO << delimited;
    QTest::newRow("MS-Word, the disk is full") << 2 << "KUNDEN.DAT" << int(FileFaults::Op::Write) << ENOSPC
                                               << QStringLiteral("Abbruch der Export-Funktion!\r\n");
}

void TestTextExport::failedWriteOrSyncKeepsTheOldFile()
{
    QFETCH(int, command);
    QFETCH(QString, name);
    QFETCH(int, op);
    QFETCH(int, err);
    QFETCH(QString, text);

    ExportDb t;
    QVERIFY(t.openExample());
    const QString target = t.path(name);
    QVERIFY(Write(target, "alt\r\n"));
    const QStringList before = t.files();
    t.prompter.answers.enqueue(MsgAnswer::Yes); // MS-Word: overwrite

    FileFaults::Inject(FileFaults::Op(op), 1, err);
    t.run(command, Choice(kNachnameOrt, 1, 2));
    FileFaults::Clear();

    QCOMPARE(t.prompter.lastText(), text + SystemErrorText(err));
    QCOMPARE(t.prompter.messages.last().icon, MsgIcon::Critical);
    QCOMPARE(Read(target), QByteArray("alt\r\n"));
    QCOMPARE(t.files(), before);
    QCOMPARE(t.observer.shown, 1);
}

void TestTextExport::anotherUsersLinkIsRefused_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("name");
    QTest::newRow("MS-Word") << 2 << "KUNDEN.DAT";
    QTest::newRow("CSV") << 8 << "KUNDEN.CSV";
}

void TestTextExport::anotherUsersLinkIsRefused()
{
    QFETCH(int, command);
    QFETCH(QString, name);

    // A folder others may write, where another user linked the target name to
    // a file of this user's.
    QTemporaryDir own;
    const QString mine = own.filePath(QStringLiteral("privat.txt"));
    QVERIFY(Write(mine, "privat"));
    ExportDb t;
    QVERIFY(t.openExample());
    QVERIFY(::chmod(QFile::encodeName(t.dir.path()).constData(), 0777) == 0);
    const QString target = t.path(name);
    PLANT_FOREIGN_LINK(mine, target);
    const mode_t mode = QFileInfo(mine).permissions();
    t.prompter.answers.enqueue(MsgAnswer::Yes);

    t.run(command, Choice(kNachnameOrt, 1, 2));

    QCOMPARE(t.prompter.messages.size(), 1);
    QCOMPARE(t.prompter.lastText(), QStringLiteral("Achtung!\r\n") + target +
                                        QStringLiteral("\r\nist eine Verknüpfung eines anderen Benutzers!\r\n"
                                                       "Die Datei wird nicht verändert."));
    QCOMPARE(t.prompter.messages.last().icon, MsgIcon::Critical);
    QVERIFY(QFileInfo(target).isSymLink());
    QCOMPARE(Read(mine), QByteArray("privat"));
    QCOMPARE(mode_t(QFileInfo(mine).permissions()), mode);
    QVERIFY(t.progress.titles.isEmpty());
}

QTEST_GUILESS_MAIN(TestTextExport)
#include "tst_textexport.moc"
