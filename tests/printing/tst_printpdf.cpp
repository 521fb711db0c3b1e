// The printed outputs end to end: PDF files written through the painter
// surface and read back with pdftotext -bbox (word boxes in points).

#include "AddressList.h"
#include "PainterSurface.h"
#include "PdfFile.h"
#include "PdfWords.h"
#include "PrintGeometry.h"
#include "RecordPrint.h"
#include "StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QTest>

#include <cstring>
#include <sys/stat.h>

using namespace TestFiles;

namespace {

const QString kCaption = QStringLiteral("Vennacor");
const QString kDate = QStringLiteral("01.03.2024");
// pdftotext gives points; positions are compared in twips within one point.
constexpr double kTolerance = 20;

// Words on one line (the same top within a quarter point) joined by blanks.
QStringList Lines(const PdfPage& page, QList<const PdfWord*>* firsts = nullptr)
{
    QStringList lines;
    double top = -1e9;
    for (const PdfWord& w : page) {
        if (std::abs(w.y0 - top) > 5) {
            lines << w.text;
            top = w.y0;
            if (firsts)
                *firsts << &w;
        } else {
            lines.last() += QLatin1Char(' ') + w.text;
        }
    }
    return lines;
}

// A record from raw Windows-1252 bytes per segment (display order).
AddressRecord RawRecord(std::initializer_list<std::pair<AdrSeg, QByteArray>> set)
{
    AddressRecord r;
    for (const auto& [seg, bytes] : set)
        std::memcpy(r.bytes.data() + SegmentOffset(int(seg)), bytes.constData(), size_t(bytes.size()));
    return r;
}

std::vector<AddressRecord> People(int count)
{
    std::vector<AddressRecord> out;
    for (int k = 1; k <= count; ++k) {
        const QString n = QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0'));
        out.push_back(Record(Segments({{AdrSeg::Vorname, QStringLiteral("Vor") + n},
                                       {AdrSeg::Nachname, QStringLiteral("Name") + n},
                                       {AdrSeg::Firma1, QStringLiteral("Firma") + n},
                                       {AdrSeg::Strasse, QStringLiteral("Weg") + n},
                                       {AdrSeg::Plz, QStringLiteral("100") + n},
                                       {AdrSeg::Ort, QStringLiteral("Ort") + n},
                                       {AdrSeg::Notiz, QStringLiteral("Kunde") + n}})));
    }
    return out;
}

// The printable height of the PDF surface, as the layouts see it.
double PdfPrintableHeight(const QString& folder)
{
    double height = 0;
    PdfFile probe(folder + QStringLiteral("/probe.pdf"));
    probe.print([&](PrintSurface& s) {
        height = s.printableHeight();
        return PrintOutcome::NothingToPrint;
    });
    return height;
}

PdfFile::Status PrintList(Database& db, const QString& path, std::function<bool()> cancel = {})
{
    PdfFile pdf(path);
    pdf.setCancelCheck(std::move(cancel));
    return pdf.print([&](PrintSurface& s) { return PrintAddressList(s, db, kCaption, kDate); });
}

// The files of a folder other than the database's own.
QStringList StrayFiles(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(QStringLiteral("KUNDEN.WDB"));
    names.removeAll(QStringLiteral("KUNDEN.WID"));
    return names;
}

} // namespace

class TestPrintPdf : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        PrintOffsetX = 0;
        PrintOffsetY = 0;
    }

    void listOfThreeAddresses();
    void storedCharactersComeOutRight();
    void entryThatDoesNotFitMovesWhole();
    void emptyDatabasePrintsOnePage();
    void workedExampleRecord();
    void emptyRecordWritesNoFile();
    void cancelLeavesTargetAsItWas_data();
    void cancelLeavesTargetAsItWas();
    void replacesEarlierFileKeepingItsMode();
    void writeProtectedTargetIsKept();
    void missingFolderFails();
};

void TestPrintPdf::listOfThreeAddresses()
{
    StoreEnv env;
    env.start(People(3));
    const QString target = env.path(QStringLiteral("Liste.pdf"));
    QCOMPARE(PrintList(env.db, target), PdfFile::Status::Written);
    const QList<PdfPage> pages = PdfPages(target);
    QCOMPARE(pages.size(), 1);
    const PdfPage& page = pages.first();

    // The page label ends 9000 twips right of the 1800 origin.
    const PdfWord* dash = nullptr;
    for (const PdfWord& w : page)
        if (w.text == QStringLiteral("-"))
            dash = &w;
    QVERIFY(FindWord(page, QStringLiteral("1")) && dash);
    QVERIFY(std::abs(dash->x1 - 10800) < kTolerance);

    // Positions at 1800 (after their leading blank), address blocks at
    // 3000, person blocks at 7300, each entry's blocks on one top line.
    const double blank = QFontMetricsF(PainterSurface::QtFont(PrintFont())).horizontalAdvance(QLatin1Char(' '));
    for (int k = 1; k <= 3; ++k) {
        const QString n = QStringLiteral("0%1").arg(k);
        const PdfWord* firm = FindWord(page, QStringLiteral("Firma") + n);
        const PdfWord* first = FindWord(page, QStringLiteral("Vor") + n);
        QVERIFY(firm && first);
        const PdfWord* position = nullptr;
        for (const PdfWord& w : page)
            if (w.text == QString::number(k) && std::abs(w.y0 - firm->y0) < 5)
                position = &w;
        QVERIFY(position);
        QVERIFY2(std::abs(position->x0 - blank - 1800) < kTolerance, qPrintable(QString::number(position->x0)));
        QVERIFY(std::abs(firm->x0 - 3000) < kTolerance);
        QVERIFY(std::abs(first->x0 - 7300) < kTolerance);
        // Second lines: Vorname under the empty Titel, the street under the firm.
        QVERIFY(std::abs(first->y0 - FindWord(page, QStringLiteral("Weg") + n)->y0) < 5);
        // The person block's last line, "Notiz: …", also starts at 7300.
        const PdfWord* note = FindWord(page, QStringLiteral("Kunde") + n);
        bool noteAt7300 = false;
        for (const PdfWord& w : page)
            noteAt7300 = noteAt7300 || (w.text == QStringLiteral("Notiz:") && std::abs(w.y0 - note->y0) < 5 &&
                                        std::abs(w.x0 - 7300) < kTolerance);
        QVERIFY(noteAt7300);
    }

    // The footer: caption, file name, "¦" and date, 200 twips above the
    // printable area's bottom.
    const QStringList lines = Lines(page);
    QCOMPARE(lines.last(), QStringLiteral("Vennacor KUNDEN.WDB ¦ 01.03.2024"));
    const PdfWord* footer = FindWord(page, QStringLiteral("Vennacor"));
    QVERIFY(std::abs(footer->x0 - 1800) < kTolerance);
    const double bottom = PdfPrintableHeight(env.dir.path());
    QVERIFY(bottom > 16000);
    QVERIFY2(std::abs(footer->y0 - (bottom - 200)) < kTolerance, qPrintable(QString::number(footer->y0)));
    QCOMPARE(StrayFiles(env.dir.path()), QStringList{QStringLiteral("Liste.pdf")});
}

void TestPrintPdf::storedCharactersComeOutRight()
{
    StoreEnv env;
    // Windows-1252: ä ö ü Ä Ö Ü ß, € (0x80), é, „ “ (0x84, 0x93).
    env.start({RawRecord({{AdrSeg::Nachname, "M\xFC\xDFig"},
                          {AdrSeg::Vorname, "J\xF6rg-\xC4nne"},
                          {AdrSeg::Firma1, "\x84Gr\xFCne \xD6"
                                           "fen\x93"},
                          {AdrSeg::Strasse, "Stra\xDF"
                                            "e 5"},
                          {AdrSeg::Ort, "\xDC"
                                        "berlingen"},
                          {AdrSeg::Notiz, "Preis 5\x80 caf\xE9 \xE4"}})});
    const QString target = env.path(QStringLiteral("Zeichen.pdf"));
    QCOMPARE(PrintList(env.db, target), PdfFile::Status::Written);
    const QList<PdfPage> pages = PdfPages(target);
    QCOMPARE(pages.size(), 1);
    const QStringList lines = Lines(pages.first());
    for (const QString& expected : {QStringLiteral("Müßig"), QStringLiteral("Jörg-Änne"), QStringLiteral("Straße 5"),
                                    QStringLiteral("Überlingen"), QStringLiteral("Notiz: Preis 5€ café ä")})
        QVERIFY2(lines.contains(expected), qPrintable(lines.join(QLatin1Char('|'))));
    // The firm line shares its top with the position "1".
    bool firm = false;
    for (const QString& l : lines)
        firm = firm || l.endsWith(QStringLiteral("„Grüne Öfen“"));
    QVERIFY2(firm, qPrintable(lines.join(QLatin1Char('|'))));
}

void TestPrintPdf::entryThatDoesNotFitMovesWhole()
{
    StoreEnv env;
    env.start(People(20));
    const QString target = env.path(QStringLiteral("Liste.pdf"));
    QCOMPARE(PrintList(env.db, target), PdfFile::Status::Written);
    const QList<PdfPage> pages = PdfPages(target);
    QVERIFY(pages.size() >= 2);
    const double bottom = PdfPrintableHeight(env.dir.path());

    int seen = 0;
    for (int p = 0; p < pages.size(); ++p) {
        const PdfPage& page = pages.at(p);
        QVERIFY(FindWord(page, QString::number(p + 1)));
        QVERIFY(FindWord(page, QStringLiteral("Vennacor")));
        for (int k = 1; k <= 20; ++k) {
            const QString n = QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0'));
            const PdfWord* firm = FindWord(page, QStringLiteral("Firma") + n);
            const PdfWord* note = FindWord(page, QStringLiteral("Kunde") + n);
            // An entry is on a page whole or not at all.
            QCOMPARE(bool(firm), bool(note));
            if (!firm)
                continue;
            ++seen;
            QVERIFY(FindWord(page, QStringLiteral("Name") + n));
            QVERIFY(note->y1 <= bottom - 600 + kTolerance);
        }
    }
    QCOMPARE(seen, 20);
    // The first entry of page 2 would have ended too low on page 1.
    const PdfWord* firstOnTwo = nullptr;
    for (const PdfWord& w : pages.at(1))
        if (w.text.startsWith(QStringLiteral("Kunde")) && !firstOnTwo)
            firstOnTwo = &w;
    const PdfWord* lastOnOne = nullptr;
    for (const PdfWord& w : pages.at(0))
        if (w.text.startsWith(QStringLiteral("Kunde")))
            lastOnOne = &w;
    QVERIFY(firstOnTwo && lastOnOne);
    const double step = FindWord(pages.at(0), QStringLiteral("Kunde02"))->y1 -
                        FindWord(pages.at(0), QStringLiteral("Kunde01"))->y1;
    QVERIFY(lastOnOne->y1 + step > bottom - 600);
}

void TestPrintPdf::emptyDatabasePrintsOnePage()
{
    StoreEnv env;
    env.start({});
    const QString target = env.path(QStringLiteral("Leer.pdf"));
    QCOMPARE(PrintList(env.db, target), PdfFile::Status::Written);
    const QList<PdfPage> pages = PdfPages(target);
    QCOMPARE(pages.size(), 1);
    QCOMPARE(Lines(pages.first()),
             (QStringList{QStringLiteral("- 1 -"), QStringLiteral("Vennacor KUNDEN.WDB ¦ 01.03.2024")}));
}

void TestPrintPdf::workedExampleRecord()
{
    StoreEnv env;
    env.start({Person(QStringLiteral("Alt"))});
    const QStringList segments = WorkedExampleSegments();
    for (int i = 0; i < kSegmentCount; ++i)
        env.db.setSegmentText(i, segments.at(i));

    const QString target = env.path(QStringLiteral("Adresse.pdf"));
    PdfFile pdf(target);
    QCOMPARE(pdf.print([&](PrintSurface& s) { return PrintRecord(s, env.db, kCaption, kDate); }),
             PdfFile::Status::Written);
    const QList<PdfPage> pages = PdfPages(target);
    QCOMPARE(pages.size(), 1);
    QList<const PdfWord*> firsts;
    const QStringList lines = Lines(pages.first(), &firsts);
    QCOMPARE(lines, (QStringList{kCaption, kDate, QStringLiteral("Datei: ") + env.path(QStringLiteral("KUNDEN.WDB")),
                                 QStringLiteral("Dr. Hans Meier"), QStringLiteral("Muster GmbH"),
                                 QStringLiteral("Hauptstr. 1"), QStringLiteral("12345 Musterstadt"),
                                 QStringLiteral("Tel.: 0123 456"), QStringLiteral("Notiz: Kunde")}));
    for (const PdfWord* w : firsts)
        QVERIFY(std::abs(w->x0 - 900) < kTolerance);
    QVERIFY(std::abs(firsts.first()->y0 - 900) < kTolerance);
}

void TestPrintPdf::emptyRecordWritesNoFile()
{
    StoreEnv env;
    env.start({Person(QStringLiteral("Alt"))});
    env.db.clearCurrent();
    PdfFile pdf(env.path(QStringLiteral("Adresse.pdf")));
    QCOMPARE(pdf.print([&](PrintSurface& s) { return PrintRecord(s, env.db, kCaption, kDate); }),
             PdfFile::Status::NothingToPrint);
    QCOMPARE(StrayFiles(env.dir.path()), QStringList());
}

void TestPrintPdf::cancelLeavesTargetAsItWas_data()
{
    QTest::addColumn<QByteArray>("earlier");
    QTest::newRow("no earlier file") << QByteArray();
    QTest::newRow("earlier file") << QByteArray("%PDF-1.4 earlier list\n");
}

void TestPrintPdf::cancelLeavesTargetAsItWas()
{
    QFETCH(QByteArray, earlier);
    StoreEnv env;
    env.start(People(20));
    const QString target = env.path(QStringLiteral("Liste.pdf"));
    if (!earlier.isEmpty())
        QVERIFY(Write(target, earlier));
    // Stops before the twelfth entry, on the second page.
    int asked = 0;
    QCOMPARE(PrintList(env.db, target, [&] { return ++asked == 12; }), PdfFile::Status::Cancelled);
    QCOMPARE(asked, 12);
    QCOMPARE(QFileInfo::exists(target), !earlier.isEmpty());
    if (!earlier.isEmpty())
        QCOMPARE(Read(target), earlier);
    QCOMPARE(StrayFiles(env.dir.path()), earlier.isEmpty() ? QStringList() : QStringList{QStringLiteral("Liste.pdf")});
}

void TestPrintPdf::replacesEarlierFileKeepingItsMode()
{
    StoreEnv env;
    env.start(People(2));
    const QString target = env.path(QStringLiteral("Liste.pdf"));
    QVERIFY(Write(target, "old"));
    QVERIFY(::chmod(QFile::encodeName(target).constData(), 0640) == 0);
    QCOMPARE(PrintList(env.db, target), PdfFile::Status::Written);
    QVERIFY(Read(target).startsWith("%PDF-"));
    QVERIFY(Read(target).trimmed().endsWith("%%EOF"));
    struct stat st { };
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), 0640);
    QCOMPARE(StrayFiles(env.dir.path()), QStringList{QStringLiteral("Liste.pdf")});
}

void TestPrintPdf::writeProtectedTargetIsKept()
{
    REQUIRE_WRITE_BITS();
    StoreEnv env;
    env.start(People(2));
    const QString target = env.path(QStringLiteral("Liste.pdf"));
    QVERIFY(Write(target, "old"));
    QVERIFY(::chmod(QFile::encodeName(target).constData(), 0444) == 0);
    PdfFile pdf(target);
    QCOMPARE(pdf.print([&](PrintSurface& s) { return PrintAddressList(s, env.db, kCaption, kDate); }),
             PdfFile::Status::Failed);
    QCOMPARE(pdf.error(), EACCES);
    QCOMPARE(Read(target), QByteArray("old"));
    QCOMPARE(StrayFiles(env.dir.path()), QStringList{QStringLiteral("Liste.pdf")});
}

void TestPrintPdf::missingFolderFails()
{
    StoreEnv env;
    env.start(People(2));
    PdfFile pdf(env.path(QStringLiteral("fehlt/Liste.pdf")));
    QCOMPARE(pdf.print([&](PrintSurface& s) { return PrintAddressList(s, env.db, kCaption, kDate); }),
             PdfFile::Status::Failed);
    QCOMPARE(pdf.error(), ENOENT);
}

QTEST_MAIN(TestPrintPdf)
#include "tst_printpdf.moc"
