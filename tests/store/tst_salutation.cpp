// The Anrede automatic, SplitAnrede and the recipient block of a form letter,
// the last one also on a real database in a temp folder.

#include "Database.h"
#include "FileHelpers.h"
#include "Salutation.h"
#include "ScriptedPrompter.h"
#include "StoreFixture.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <utility>

using namespace TestFiles;

Q_DECLARE_METATYPE(AnredeAutomatikMode)
Q_DECLARE_METATYPE(AdrSeg)

namespace {

using Seg = std::pair<AdrSeg, QString>;

QString Name(int length)
{
    QString s;
    for (int i = 0; i < length; ++i)
        s += QChar(u'a' + i % 26);
    s[0] = QLatin1Char('M');
    return s;
}

constexpr auto kTitel = AnredeAutomatikMode::Titel;
constexpr auto kTitelNachname = AnredeAutomatikMode::TitelNachname;
constexpr auto kVorname = AnredeAutomatikMode::Vorname;
constexpr auto kAus = AnredeAutomatikMode::Deaktiviert;

} // namespace

class TestSalutation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void proposeAnrede_data();
    void proposeAnrede();
    void focusStep_data();
    void focusStep();
    void splitAnrede_data();
    void splitAnrede();
    void recipientBlock_data();
    void recipientBlock();
    void nulSegmentsReadAsEmpty();
    void recipientBlockReadsWithoutTouchingTheShownAddress();
};

void TestSalutation::proposeAnrede_data()
{
    QTest::addColumn<AnredeAutomatikMode>("mode");
    QTest::addColumn<QString>("titel");
    QTest::addColumn<QString>("vorname");
    QTest::addColumn<QString>("nachname");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("anrede");

    const QString hans = QStringLiteral("Hans");
    const QString meier = QStringLiteral("Meier");
    const auto row = [&](const char* name, AnredeAutomatikMode mode, const char* titel, const QString& vorname,
                         const QString& nachname, const char* anrede) {
        QTest::newRow(name) << mode << QString::fromUtf8(titel) << vorname << nachname << (anrede != nullptr)
                            << QString::fromUtf8(anrede ? anrede : "");
    };

    // [Titel] + [Nachname]
    row("TN Herrn", kTitelNachname, "Herrn", hans, meier, "er Herr Meier");
    row("TN Frau Dr.", kTitelNachname, "Frau Dr.", hans, meier, "e Frau Dr. Meier");
    row("TN Herrn Prof. Dr.", kTitelNachname, "Herrn Prof. Dr.", hans, meier, "er Herr Professor Meier");
    row("TN Frau Prof. (short form)", kTitelNachname, "Frau Prof.", hans, meier, "e Frau Professor Meier");
    row("TN Herrn und Frau", kTitelNachname, "Herrn und Frau", hans, meier, " Meier");
    row("TN Herrn und Frau Dr.", kTitelNachname, "Herrn und Frau Dr.", hans, meier, " Meier");
    row("TN Dr. alone", kTitelNachname, "Dr.", hans, meier, " Dr. Meier");
    row("TN Familie", kTitelNachname, "Familie", hans, meier, " Meier");
    row("TN tests are case-sensitive", kTitelNachname, "herrn dr.", hans, meier, " Meier");
    row("TN Nachname trimmed", kTitelNachname, "Herrn", hans, QStringLiteral("  Meier  "), "er Herr Meier");
    row("TN empty Nachname gives the prefix", kTitelNachname, "Frau Dr.", hans, QStringLiteral("   "), "e Frau Dr.");
    row("TN empty Titel writes nothing", kTitelNachname, "", hans, meier, nullptr);
    row("TN Herrn und Frau without Nachname", kTitelNachname, "Herrn und Frau", hans, QString(), nullptr);
    // The 30 characters of the segment.
    const QByteArray prof12 = "er Herr Professor " + Name(12).toLatin1();
    const QByteArray prof13 = "er Herr Prof. " + Name(13).toLatin1();
    const QByteArray prof16 = "er Herr Prof. " + Name(16).toLatin1();
    const QByteArray bare17 = " " + Name(17).toLatin1();
    const QByteArray bare30 = " " + Name(30).toLatin1();
    const QByteArray dr19 = "e Frau Dr. " + Name(19).toLatin1();
    const QByteArray dr20 = " " + Name(20).toLatin1();
    row("Professor, 12-letter name", kTitelNachname, "Herrn Professor", hans, Name(12), prof12.constData());
    row("Professor, 13-letter name", kTitelNachname, "Herrn Professor", hans, Name(13), prof13.constData());
    row("Professor, 16-letter name", kTitelNachname, "Herrn Professor", hans, Name(16), prof16.constData());
    row("Professor, 17-letter name", kTitelNachname, "Herrn Professor", hans, Name(17), bare17.constData());
    row("Professor, 30-letter name", kTitelNachname, "Herrn Professor", hans, Name(30), bare30.constData());
    row("Prof., 13-letter name", kTitelNachname, "Herrn Prof.", hans, Name(13), prof13.constData());
    row("Dr., 19-letter name", kTitelNachname, "Frau Dr.", hans, Name(19), dr19.constData());
    row("Dr., 20-letter name drops the prefix", kTitelNachname, "Frau Dr.", hans, Name(20), dr20.constData());

    // [Titel]
    row("T Herrn", kTitel, "Herrn", hans, meier, "er Herr");
    row("T Frau Dr.", kTitel, "Frau Dr.", hans, meier, "e Frau Dr.");
    row("T Herrn Prof. Dr.", kTitel, "Herrn Prof. Dr.", hans, meier, "er Herr Professor");
    row("T Herrn und Frau leaves it empty", kTitel, "Herrn und Frau", hans, meier, nullptr);
    row("T Dr. alone", kTitel, "Dr.", hans, meier, " Dr.");
    row("T empty Titel", kTitel, "", hans, meier, nullptr);
    row("T long name ignored", kTitel, "Herrn Professor", hans, Name(30), "er Herr Professor");

    // [Vorname]
    row("V Herrn", kVorname, "Herrn", hans, meier, "er Hans");
    row("V Frau Dr.", kVorname, "Frau Dr.", hans, meier, "e Hans");
    row("V Herrn und Frau", kVorname, "Herrn und Frau", hans, meier, " Hans");
    row("V empty Titel", kVorname, "", hans, meier, " Hans");
    row("V Vorname trimmed", kVorname, "Frau", QStringLiteral("  Jürgen "), meier, "e Jürgen");
    row("V empty Vorname writes nothing", kVorname, "Herrn", QStringLiteral("  "), meier, nullptr);

    row("deaktiviert", kAus, "Herrn", hans, meier, nullptr);
}

void TestSalutation::proposeAnrede()
{
    QFETCH(AnredeAutomatikMode, mode);
    QFETCH(QString, titel);
    QFETCH(QString, vorname);
    QFETCH(QString, nachname);
    QFETCH(bool, written);
    QFETCH(QString, anrede);

    const std::optional<QString> got = ProposeAnrede(mode, titel, vorname, nachname);
    QCOMPARE(got.has_value(), written);
    if (written)
        QCOMPARE(*got, anrede);
}

void TestSalutation::focusStep_data()
{
    QTest::addColumn<AnredeAutomatikMode>("mode");
    QTest::addColumn<AdrSeg>("focused");
    QTest::addColumn<QString>("anrede");
    QTest::addColumn<bool>("trim");
    QTest::addColumn<QString>("trimmed");
    QTest::addColumn<QString>("proposal"); // "-" for none

    const QString none = QStringLiteral("-");
    QTest::newRow("empty Anrede entered")
        << kTitelNachname << AdrSeg::Anrede << QString() << false << QString() << QStringLiteral("er Herr Meier");
    QTest::newRow("only spaces: trimmed, then proposed")
        << kTitel << AdrSeg::Anrede << QStringLiteral("   ") << true << QString() << QStringLiteral("er Herr");
    QTest::newRow("filled Anrede keeps its text") << kTitelNachname << AdrSeg::Anrede << QStringLiteral("e Frau Kurz")
                                                  << false << QStringLiteral("e Frau Kurz") << none;
    QTest::newRow("filled Anrede loses trailing spaces")
        << kTitelNachname << AdrSeg::Anrede << QStringLiteral(" Kurz  ") << true << QStringLiteral(" Kurz") << none;
    QTest::newRow("another box: trim only")
        << kVorname << AdrSeg::Ort << QStringLiteral("er Otto ") << true << QStringLiteral("er Otto") << none;
    QTest::newRow("another box, empty Anrede: no proposal")
        << kTitelNachname << AdrSeg::Nachname << QString() << false << QString() << none;
    QTest::newRow("deaktiviert: spaces stay")
        << kAus << AdrSeg::Anrede << QStringLiteral("  ") << false << QStringLiteral("  ") << none;
}

void TestSalutation::focusStep()
{
    QFETCH(AnredeAutomatikMode, mode);
    QFETCH(AdrSeg, focused);
    QFETCH(QString, anrede);
    QFETCH(bool, trim);
    QFETCH(QString, trimmed);
    QFETCH(QString, proposal);

    const AnredeStep step = AnredeFocusStep(mode, focused, QStringLiteral("Herrn"), QStringLiteral("Hans"),
                                            QStringLiteral("Meier"), anrede);
    QCOMPARE(step.trimAnrede, trim);
    QCOMPARE(step.trimmedAnrede, trimmed);
    QCOMPARE(step.newAnrede.value_or(QStringLiteral("-")), proposal);
}

void TestSalutation::splitAnrede_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");

    const auto row = [](const char* text, const char* result) {
        QTest::newRow(text) << QString::fromUtf8(text) << QString::fromUtf8(result);
    };
    row("herrn Dr. ", "Herrn\r\nDr. ");
    row("Familie Meier", "Familie\r\nMeier");
    row("Dr. Meier", "Dr. Meier");
    row("FRAU", "Frau\r\n");
    row("Herrn und Frau Dr. Meier", "Herrn und Frau\r\nDr. Meier");
    row("Herrn und", "Herrn\r\nund");
    row("Mr. John Smith", "Mr.\r\nJohn Smith");
    row("MRS.   Jane", "Mrs.\r\nJane");
    row("Frauke Meier", "Frau\r\nke Meier"); // no word boundary behind the form
    row("Fra", "Fra");
    row(" Frau", " Frau");
    row("Herr Meier", "Herr Meier");
    row("", "");
}

void TestSalutation::splitAnrede()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    QCOMPARE(SplitAnrede(text), result);
}

void TestSalutation::recipientBlock_data()
{
    QTest::addColumn<QStringList>("segments");
    QTest::addColumn<QString>("block");
    QTest::addColumn<QString>("anrede");

    const Seg titel{AdrSeg::Titel, QStringLiteral("Herrn Dr.")};
    const Seg vorname{AdrSeg::Vorname, QStringLiteral("Hans")};
    const Seg nachname{AdrSeg::Nachname, QStringLiteral("Meier")};
    const Seg strasse{AdrSeg::Strasse, QStringLiteral("Hauptstr. 1")};
    const Seg plz{AdrSeg::Plz, QStringLiteral("12345")};
    const Seg ort{AdrSeg::Ort, QStringLiteral("Musterstadt")};
    const Seg anrede{AdrSeg::Anrede, QStringLiteral("er Herr Dr. Meier")};

    QTest::newRow("without company") << Segments({titel, vorname, nachname, strasse, plz, ort, anrede})
                                     << Lines({"Herrn", "Dr. Hans Meier", "Hauptstr. 1", "", "12345 Musterstadt"})
                                     << QStringLiteral("er Herr Dr. Meier");
    QTest::newRow("with Firma 1: title stays on the name line")
        << Segments({{AdrSeg::Firma1, QStringLiteral("Muster GmbH")}, titel, vorname, nachname, strasse, plz, ort})
        << Lines({"Muster GmbH", "Herrn Dr. Hans Meier", "Hauptstr. 1", "", "12345 Musterstadt"}) << QString();
    QTest::newRow("company lines in order, gaps skipped")
        << Segments({{AdrSeg::Firma1, QStringLiteral("Muster GmbH")},
                     {AdrSeg::Firma3, QStringLiteral("Einkauf")},
                     {AdrSeg::Titel, QStringLiteral("Frau")},
                     nachname,
                     ort})
        << Lines({"Muster GmbH", "Einkauf", "Frau Meier", "", "Musterstadt"}) << QString();
    QTest::newRow("only Nachname and Ort")
        << Segments({nachname, ort}) << Lines({"Meier", "", "Musterstadt"}) << QString();
    QTest::newRow("Postfach hides Straße")
        << Segments({nachname, strasse, {AdrSeg::Postfach, QStringLiteral("Postfach 10 20 30")}, plz, ort})
        << Lines({"Meier", "Postfach 10 20 30", "", "12345 Musterstadt"}) << QString();
    QTest::newRow("Land on its own line, segments trimmed")
        << Segments({{AdrSeg::Titel, QStringLiteral("  Familie  ")},
                     {AdrSeg::Nachname, QStringLiteral("  Müller")},
                     {AdrSeg::Strasse, QStringLiteral(" Mühlweg 3")},
                     {AdrSeg::Plz, QStringLiteral("A-1010 ")},
                     {AdrSeg::Ort, QStringLiteral("Wien")},
                     {AdrSeg::Land, QStringLiteral(" Österreich ")},
                     {AdrSeg::Anrede, QStringLiteral("  Müller ")}})
        << Lines({"Familie", "Müller", "Mühlweg 3", "", "A-1010 Wien", "Österreich"}) << QStringLiteral("Müller");
    QTest::newRow("no Ort: Land follows the postcode")
        << Segments({nachname, plz, {AdrSeg::Land, QStringLiteral("Deutschland")}})
        << Lines({"Meier", "", "12345 Deutschland"}) << QString();
    QTest::newRow("Titel alone on the name line") << Segments({{AdrSeg::Titel, QStringLiteral("Herrn")}, ort})
                                                  << Lines({"Herrn", "", "", "Musterstadt"}) << QString();
    QTest::newRow("empty address") << Segments({}) << kCrLf << QString();
    QTest::newRow("only a Plz") << Segments({plz}) << QStringLiteral("\r\n12345 ") << QString();
}

void TestSalutation::recipientBlock()
{
    QFETCH(QStringList, segments);
    QFETCH(QString, block);
    QFETCH(QString, anrede);

    const RecipientResult got = RecipientBlock(Record(segments));
    QCOMPARE(got.block, block);
    QCOMPARE(got.anrede, anrede);
}

void TestSalutation::nulSegmentsReadAsEmpty()
{
    // Record space that was never written holds NUL bytes.
    AddressRecord r;
    std::memset(r.bytes.data(), 0, r.bytes.size());
    r.setSegment(AdrSeg::Nachname, QStringLiteral("Meier"));
    r.setSegment(AdrSeg::Ort, QStringLiteral("Musterstadt"));
    // A segment with NULs behind and between its words.
    std::memcpy(r.bytes.data() + SegmentOffset(int(AdrSeg::Vorname)), "Hans\0Peter\0\0\0", 13);
    const RecipientResult got = RecipientBlock(r);
    QCOMPARE(got.block, Lines({"Hans Peter Meier", "", "Musterstadt"}));
    QCOMPARE(got.anrede, QString());
}

void TestSalutation::recipientBlockReadsWithoutTouchingTheShownAddress()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString wdb = dir.path() + QStringLiteral("/KUNDEN.WDB");
    AddressRecord first = Person(QStringLiteral("Adler"), QStringLiteral("Anna"));
    first.setSegment(AdrSeg::Ort, QStringLiteral("Aachen"));
    first.setSegment(AdrSeg::Anrede, QStringLiteral("e Frau Adler"));
    AddressRecord second = Record(Segments({{AdrSeg::Titel, QStringLiteral("Herrn")},
                                            {AdrSeg::Vorname, QStringLiteral("Bernd")},
                                            {AdrSeg::Nachname, QStringLiteral("Bäcker")},
                                            {AdrSeg::Anrede, QStringLiteral("er Herr Bäcker")},
                                            {AdrSeg::Strasse, QStringLiteral("Brückenstr. 2")},
                                            {AdrSeg::Plz, QStringLiteral("20095")},
                                            {AdrSeg::Ort, QStringLiteral("Hamburg")}}));
    const QByteArray data = Records({first, second, Person(QStringLiteral("Cäsar"))});
    QVERIFY(Write(wdb, data));

    ScriptedPrompter prompter;
    Database db(prompter);
    QVERIFY(OpenLikeStartUp(db, dir.path()));
    QCOMPARE(db.entryCount, 3);
    db.currentPosition = 1;
    db.ShowRecord();
    // An unsaved edit of the shown address.
    db.setSegmentText(int(AdrSeg::Ort), QStringLiteral("Aalen"));

    const AddressRecord shownRecord = db.currentRecord;
    const auto untouched = [&] {
        QCOMPARE(db.currentPosition, 1);
        QVERIFY(db.currentRecord == shownRecord);
        QCOMPARE(db.segmentText(int(AdrSeg::Nachname)), QStringLiteral("Adler"));
        QCOMPARE(db.segmentText(int(AdrSeg::Ort)), QStringLiteral("Aalen"));
        QVERIFY(db.recordChanged);
        QVERIFY(!db.indexChanged);
    };

    const RecipientResult asked = RecipientBlock(db, 2);
    QCOMPARE(asked.block, Lines({"Herrn", "Bernd Bäcker", "Brückenstr. 2", "", "20095 Hamburg"}));
    QCOMPARE(asked.anrede, QStringLiteral("er Herr Bäcker"));
    untouched();
    if (QTest::currentTestFailed())
        return;
    // Asking twice gives the same result.
    QCOMPARE(RecipientBlock(db, 2), asked);
    QCOMPARE(RecipientBlock(db, 3).block, Lines({"Cäsar", ""}));

    // Position 0 does nothing.
    QCOMPARE(RecipientBlock(db, 0), RecipientResult{});
    QCOMPARE(RecipientBlock(db, -1), RecipientResult{});

    // Outside the index, or a record the read cannot reach: no block, never
    // the shown address's block in its place.
    db.indexTable[4] = IndexEntry::Live(3); // stale entry behind the index
    QCOMPARE(RecipientBlock(db, 4), RecipientResult{});
    QCOMPARE(RecipientBlock(db, kMaxEntries + 1), RecipientResult{});
    db.indexTable[2].recordNumber = 999;
    QCOMPARE(RecipientBlock(db, 2), RecipientResult{});
    untouched();
    QVERIFY(prompter.messages.isEmpty());
    QCOMPARE(Read(wdb), data);
}

QTEST_GUILESS_MAIN(TestSalutation)
#include "tst_salutation.moc"
