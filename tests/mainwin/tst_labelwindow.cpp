// Labels as started from the main window: the label pane opens from the
// print menu or the toolbar, "Start" runs the labels while it is on screen,
// into the label file beside the database, onto the clipboard or to the
// printer; afterwards the pane is hidden and the main window shows the
// address it showed before.

#include "MainWindowFixture.h"
#include "ModalSteps.h"
#include "PrintJob.h"
#include "PdfWords.h"
#include "TestFiles.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>

#include <functional>

using namespace TestFiles;

namespace {

// Herrn Hans Meier in Musterstadt, a company with a PO box in Ulm, and Weber
// with nothing but the name.
QByteArray ThreeAddresses()
{
    const AddressRecord meier = Record(Segments({{AdrSeg::Titel, QStringLiteral("Herrn")},
                                                 {AdrSeg::Vorname, QStringLiteral("Hans")},
                                                 {AdrSeg::Nachname, QStringLiteral("Meier")},
                                                 {AdrSeg::Strasse, QStringLiteral("Hauptstr. 1")},
                                                 {AdrSeg::Plz, QStringLiteral("12345")},
                                                 {AdrSeg::Ort, QStringLiteral("Musterstadt")}}));
    const AddressRecord schulz = Record(Segments({{AdrSeg::Firma1, QStringLiteral("Muster GmbH")},
                                                  {AdrSeg::Nachname, QStringLiteral("Schulz")},
                                                  {AdrSeg::Strasse, QStringLiteral("Am Markt 2")},
                                                  {AdrSeg::Postfach, QStringLiteral("Postfach 7")},
                                                  {AdrSeg::Ort, QStringLiteral("Ulm")}}));
    return Records({meier, schulz, Person(QStringLiteral("Weber"))});
}

// The first two side by side: line by line left TAB right; the two blank-line
// markers give their line break, a TAB and the right one's; an empty line
// ends the pair.
const QByteArray kPairText = "Herrn\tMuster GmbH\r\n"
                             "Hans Meier\tSchulz\r\n"
                             "Hauptstr. 1\tPostfach 7\r\n"
                             "\r\n\t\r\n\r\n"
                             "12345 Musterstadt\tUlm\r\n"
                             "\r\n";

// Runs steps on the label pane that open() brings up; gives false when the
// pane did not come up or was left open (it is then cancelled).
bool OnLabelPane(const std::function<void()>& open, const std::function<void(QWidget*)>& steps)
{
    return RunModal(
        open, steps,
        [](QWidget* modal) {
            return modal->objectName() == QLatin1String("frmAdrAuswahl") &&
                   In<QWidget>(modal, QStringLiteral("PanRahmen_2"))->isVisible();
        },
        [](QWidget* pane) { Click(In<QPushButton>(pane, QStringLiteral("BefEtiAusgabe_1"))); });
}

} // namespace

class TestLabelWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileBesideTheDatabase();
    void existingFileAnsweredNoIsKept();
    void writeProtectedFolderKeepsThePaneOpen();
    void clipboardFromTheToolbar();
    void printerIntoPdf();
    void rangeBeyondTheEndPrintsNothing_data();
    void rangeBeyondTheEndPrintsNothing();
};

void TestLabelWindow::fileBesideTheDatabase()
{
    Program p;
    QVERIFY(p.startOn(ThreeAddresses()));
    p.key(AdrSeg::Titel, Qt::Key_PageDown);
    QCOMPARE(p.label(6), QStringLiteral("2"));
    QAction* menu = p.find<QAction>(QStringLiteral("M_Druck_2"));
    QVERIFY(menu->isEnabled());
    QCOMPARE(menu->text(), QStringLiteral("&Etiketten-Generierung I"));

    QWidget* pane = nullptr;
    QVERIFY(OnLabelPane([&] { menu->trigger(); },
                        [&](QWidget* modal) {
                            pane = modal;
                            QCOMPARE(modal->windowTitle(), QStringLiteral("Vennacor - Selektierung"));
                            auto* file = In<QRadioButton>(modal, QStringLiteral("OptEtiAusgabe_3"));
                            QCOMPARE(file->text(), QStringLiteral("-> KUNDEN.ETI"));
                            Retype(In<QLineEdit>(modal, QStringLiteral("TxtEtiVonBis_0")), QStringLiteral("0"));
                            Retype(In<QLineEdit>(modal, QStringLiteral("TxtEtiVonBis_1")), QStringLiteral("99999"));
                            Click(file);
                            Click(In<QPushButton>(modal, QStringLiteral("BefEtiAusgabe_0")));
                        }));
    // Every address of the corrected range; each block one further CR LF.
    QCOMPARE(Read(p.path(QStringLiteral("KUNDEN.ETI"))), kPairText + "\r\n" + "Weber\r\n\r\n\r\n");
    QVERIFY(p.prompter.messages.isEmpty());
    QCOMPARE(In<QLineEdit>(pane, QStringLiteral("TxtEtiVonBis_0"))->text(), QStringLiteral("1"));
    QCOMPARE(In<QLineEdit>(pane, QStringLiteral("TxtEtiVonBis_1"))->text(), QStringLiteral("3"));
    // The main window shows the address it showed before.
    QCOMPARE(p.label(6), QStringLiteral("2"));
    QCOMPARE(p.box(AdrSeg::Nachname)->text(), QStringLiteral("Schulz"));
    QVERIFY(!p.window->database().recordChanged);
}

void TestLabelWindow::existingFileAnsweredNoIsKept()
{
    Program p;
    QVERIFY(p.startOn(ThreeAddresses()));
    const QString eti = p.path(QStringLiteral("KUNDEN.ETI"));
    QVERIFY(Write(eti, "earlier labels\r\n"));
    p.prompter.answers << MsgAnswer::No;
    QVERIFY(OnLabelPane([&] { p.find<QAction>(QStringLiteral("M_Druck_2"))->trigger(); },
                        [&](QWidget* modal) {
                            Click(In<QRadioButton>(modal, QStringLiteral("OptEtiAusgabe_3")));
                            Click(In<QPushButton>(modal, QStringLiteral("BefEtiAusgabe_0")));
                        }));
    QCOMPARE(p.prompter.messages.size(), 1);
    QCOMPARE(p.prompter.messages[0].text,
             QStringLiteral("Die Datei ist schon vorhanden!\r\nMöchten Sie diese überschreiben?"));
    QCOMPARE(p.prompter.messages[0].buttons, MsgButtons::YesNo);
    QCOMPARE(Read(eti), QByteArray("earlier labels\r\n"));
    // Nothing was left beside it.
    QCOMPARE(QDir(p.dir.path()).entryList({QStringLiteral("*.ETI*"), QStringLiteral(".*")}, QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("KUNDEN.ETI")});
}

void TestLabelWindow::writeProtectedFolderKeepsThePaneOpen()
{
    REQUIRE_WRITE_BITS();
    Program p;
    QVERIFY(p.startOn(ThreeAddresses()));
    QFile::setPermissions(p.dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    bool stillOpen = false;
    QVERIFY(OnLabelPane([&] { p.find<QAction>(QStringLiteral("M_Druck_2"))->trigger(); },
                        [&](QWidget* modal) {
                            Click(In<QRadioButton>(modal, QStringLiteral("OptEtiAusgabe_3")));
                            Click(In<QPushButton>(modal, QStringLiteral("BefEtiAusgabe_0")));
                            stillOpen = modal->isVisible();
                            Click(In<QPushButton>(modal, QStringLiteral("BefEtiAusgabe_1")));
                        }));
    QFile::setPermissions(p.dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(stillOpen);
    QCOMPARE(p.prompter.messages.size(), 1);
    QCOMPARE(p.prompter.messages[0].text, QStringLiteral("Achtung!\r\nDas Speichermedium ist schreibgeschützt!\r\n"
                                                         "Die Daten können nicht gespeichert werden."));
    QCOMPARE(p.prompter.messages[0].icon, MsgIcon::Critical);
    QCOMPARE(p.prompter.messages[0].title, p.window->windowTitle());
    QVERIFY(!QFile::exists(p.path(QStringLiteral("KUNDEN.ETI"))));
}

// Without the report engine the toolbar's label button opens the own label
// pane; the clipboard then holds the text of the pair, nothing else.
void TestLabelWindow::clipboardFromTheToolbar()
{
    Program p;
    QVERIFY(p.startOn(ThreeAddresses()));
    QVERIFY(!p.find<QAction>(QStringLiteral("M_Druck_3"))->isEnabled());
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QVERIFY(
        OnLabelPane([&] { QTest::mouseClick(p.find<QWidget>(QStringLiteral("BefMenueSymbol_11")), Qt::LeftButton); },
                    [&](QWidget* modal) {
                        Click(In<QRadioButton>(modal, QStringLiteral("OptEtiAusgabe_2")));
                        Retype(In<QLineEdit>(modal, QStringLiteral("TxtEtiVonBis_1")), QStringLiteral("2"));
                        Click(In<QPushButton>(modal, QStringLiteral("BefEtiAusgabe_0")));
                    }));
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromLatin1(kPairText));
    QVERIFY(p.prompter.messages.isEmpty());
    QCOMPARE(p.label(6), QStringLiteral("1"));
}

// "Drucker" with the PDF file chosen in the print dialog: the labels stand
// where the margins put them (the PDF's printable area lies 4 twips right of
// the sheet's edge), the third address at the top of the second row.
void TestLabelWindow::printerIntoPdf()
{
    Program p;
    QVERIFY(p.startOn(ThreeAddresses()));
    const QString pdf = p.path(QStringLiteral("etiketten.pdf"));
    p.prompter.chosenFiles << pdf;
    QString printDialog;
    ModalSteps printDialogShown;
    QVERIFY(OnLabelPane([&] { p.find<QAction>(QStringLiteral("M_Druck_2"))->trigger(); },
                        [&](QWidget* modal) {
                            printDialogShown = WhenModalShown(
                                [&](QWidget* dialog) {
                                    printDialog = dialog->objectName();
                                    Click(In<QPushButton>(dialog, QString::fromLatin1(kPdfButtonName)));
                                },
                                modal);
                            Click(In<QPushButton>(modal, QStringLiteral("BefEtiAusgabe_0")));
                        }));
    QCOMPARE(printDialog, QLatin1String(kPrintDialogName));
    QCOMPARE(p.prompter.fileRequests.size(), 1);
    QCOMPARE(p.prompter.fileRequests[0].initialName, QStringLiteral("KUNDEN.pdf"));
    QVERIFY(p.prompter.messages.isEmpty());

    // x = 0,70 cm or 11,00 cm; y = 1,40 cm or 5,50 cm, lines 11 pt apart (Arial 10).
    const double left = (397 - 4) / 20.0, right = (6237 - 4) / 20.0, row1 = 794 / 20.0, row2 = 3118 / 20.0;
    const QList<std::tuple<QString, double, double>> expected = {
        {QStringLiteral("Herrn"), left, row1},          {QStringLiteral("Meier"), -1, row1 + 11},
        {QStringLiteral("Hauptstr."), left, row1 + 22}, {QStringLiteral("Musterstadt"), -1, row1 + 44},
        {QStringLiteral("Muster"), right, row1},        {QStringLiteral("Schulz"), right, row1 + 11},
        {QStringLiteral("Postfach"), right, row1 + 22}, {QStringLiteral("Ulm"), right, row1 + 44},
        {QStringLiteral("Weber"), left, row2}};
    const QHash<QString, QList<PdfPlace>> words = PdfWordPlaces(pdf);
    QVERIFY2(!words.isEmpty(), "no words in the PDF");
    for (const auto& [word, x, y] : expected) {
        QVERIFY2(words.contains(word), qPrintable(word));
        const QPointF corner = words[word].first().topLeft;
        if (x >= 0)
            QVERIFY2(qAbs(corner.x() - x) < 0.1, qPrintable(word));
        QVERIFY2(qAbs(corner.y() - y) < 0.1, qPrintable(word));
    }
    QVERIFY(!words.contains(QStringLiteral("Am"))); // the street gives way to the PO box
    QCOMPARE(p.label(6), QStringLiteral("1"));
}

void TestLabelWindow::rangeBeyondTheEndPrintsNothing_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("printer") << QStringLiteral("OptEtiAusgabe_1");
    QTest::newRow("clipboard") << QStringLiteral("OptEtiAusgabe_2");
    QTest::newRow("file") << QStringLiteral("OptEtiAusgabe_3");
}

// "Export von: 50 bis: 60" on three addresses is corrected once to 50 to 3:
// no label in any output, and the pane shows the range it ran.
void TestLabelWindow::rangeBeyondTheEndPrintsNothing()
{
    QFETCH(QString, option);
    Program p;
    QVERIFY(p.startOn(ThreeAddresses()));
    p.prompter.chosenFiles << p.path(QStringLiteral("etiketten.pdf"));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QString from, to;
    bool printDialog = false;
    ModalSteps noPrintDialog;
    QVERIFY(
        OnLabelPane([&] { p.find<QAction>(QStringLiteral("M_Druck_2"))->trigger(); },
                    [&](QWidget* modal) {
                        noPrintDialog = WhenModalShown(
                            [&](QWidget* dialog) {
                                printDialog = true;
                                if (auto* pdf = dialog->findChild<QPushButton*>(QString::fromLatin1(kPdfButtonName)))
                                    Click(pdf);
                            },
                            modal, ModalSteps::Optional);
                        Click(In<QRadioButton>(modal, option));
                        Retype(In<QLineEdit>(modal, QStringLiteral("TxtEtiVonBis_0")), QStringLiteral("50"));
                        Retype(In<QLineEdit>(modal, QStringLiteral("TxtEtiVonBis_1")), QStringLiteral("60"));
                        Click(In<QPushButton>(modal, QStringLiteral("BefEtiAusgabe_0")));
                        from = In<QLineEdit>(modal, QStringLiteral("TxtEtiVonBis_0"))->text();
                        to = In<QLineEdit>(modal, QStringLiteral("TxtEtiVonBis_1"))->text();
                    }));
    noPrintDialog.finish();
    QCOMPARE(from, QStringLiteral("50"));
    QCOMPARE(to, QStringLiteral("3"));
    QVERIFY(!printDialog);
    QVERIFY(!QFile::exists(p.path(QStringLiteral("etiketten.pdf"))));
    if (option.endsWith(QLatin1Char('2')))
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    if (option.endsWith(QLatin1Char('3')))
        QCOMPARE(Read(p.path(QStringLiteral("KUNDEN.ETI"))), QByteArray());
    else
        QVERIFY(!QFile::exists(p.path(QStringLiteral("KUNDEN.ETI"))));
    QVERIFY(p.prompter.messages.isEmpty());
}

QTEST_MAIN(TestLabelWindow)
#include "tst_labelwindow.moc"
