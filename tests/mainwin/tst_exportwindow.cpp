// Exports, the overview table and dialling as started from the main window:
// the selection pane opens, "Weiter" runs the command while it is on screen.

#include "Dialling.h"
#include "MainWindowFixture.h"
#include "ModalSteps.h"
#include "frmAdrListe.h"

#include <QPushButton>
#include <QTableView>

using namespace TestFiles;

namespace {

// Runs exports, the overview table and dialling through the main window's own menus, buttons and
// boxes, on a database of two people. The selection pane is modal, so the step that presses its
// button is set up before the action is triggered, and the results are read once the trigger
// returns. The bytes built here serve both as the starting database and as the expected result of
// an export followed by an import.
QByteArray TwoPeople()
{
    AddressRecord meier = Person(QStringLiteral("Meier"), QStringLiteral("Hans"));
    meier.setSegment(AdrSeg::Ort, QStringLiteral("Köln"));
    meier.setSegment(AdrSeg::Telefon, QStringLiteral("  0221 12345 "));
    AddressRecord schulz = Person(QStringLiteral("Schulz"), QStringLiteral("Eva"));
    schulz.setSegment(AdrSeg::Ort, QStringLiteral("Ulm"));
    return Records({meier, schulz});
}

struct FakeDialler : Dialler {
    // Read by the test after the window has taken over the dialler.
    QStringList numbers;
    int dial(const QString& number) override
    {
        numbers << number;
        return DialResult::Done;
    }
};

} // namespace

class TestExportWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void csvFromTheMenu();
    void addressBookThroughTheMenus_data();
    void addressBookThroughTheMenus();
    void overviewFromTheToolbar();
    void doubleClickOnTelefonDials();
};

void TestExportWindow::csvFromTheMenu()
{
    Program p;
    QVERIFY(p.startOn(TwoPeople()));
    // An edit pending on the shown address is saved before the export reads the database.
    p.box(AdrSeg::Vorname)->setText(QStringLiteral("Jörg"));
    PressInModal("frmAdrAuswahl", "BefExportStart_0");
    p.window->findChild<QAction*>(QStringLiteral("M_Export_7"))->trigger();
    const QByteArray csv = Read(p.path(QStringLiteral("KUNDEN.CSV")));
    // Two line ends for two people: there is no heading line.
    QCOMPARE(csv.count("\r\n"), 2);
    // Position, then the full 30 characters of every segment (Titel empty).
    QVERIFY(csv.startsWith("\" 1\",\"" + QByteArray(30, ' ') + "\",\"J\xF6rg"));
    QVERIFY(csv.contains("\"K\xF6ln"));
    // The pending edit was really saved, not just copied into the export.
    QVERIFY(!p.window->database().recordChanged);
    QVERIFY(p.window->isVisible());
}

// Both vCard versions write the same file name and share one import item, which has to recognise
// the version itself.
void TestExportWindow::addressBookThroughTheMenus_data()
{
    QTest::addColumn<QString>("exportItem");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("importItem");
    QTest::newRow("vCard 4.0") << "M_Export_VCard40"
                               << "KUNDEN.VCF"
                               << "M_ImportVCard";
    QTest::newRow("vCard 3.0") << "M_Export_VCard30"
                               << "KUNDEN.VCF"
                               << "M_ImportVCard";
    QTest::newRow("UTF-8 CSV") << "M_Export_Utf8Csv"
                               << "KUNDEN-UTF8.CSV"
                               << "M_ImportUtf8Csv";
}

// Exported through the selection pane, imported through the import menu:
// the new database opens with the same addresses.
void TestExportWindow::addressBookThroughTheMenus()
{
    QFETCH(QString, exportItem);
    QFETCH(QString, file);
    QFETCH(QString, importItem);
    Program p;
    QVERIFY(p.startOn(TwoPeople()));
    PressInModal("frmAdrAuswahl", "BefExportStart_0");
    p.window->findChild<QAction*>(exportItem)->trigger();
    QVERIFY(QFile::exists(p.path(file)));
    // The new database is named after the imported file, so the new name tells it apart from the
    // one that was exported. The suffix is kept.
    const QString source = p.path(QStringLiteral("ADRESSBUCH.") + QFileInfo(file).suffix());
    QVERIFY(QFile::rename(p.path(file), source));

    // Queued before the import is triggered, as the prompter's answer to the question for a file.
    p.prompter.chosenFiles << source;
    p.window->findChild<QAction*>(importItem)->trigger();
    QCOMPARE(p.label(1), QStringLiteral("ADRESSBUCH.WDB"));
    // Compared byte for byte, so a segment lost or altered on the way through either format shows
    // up here.
    QCOMPARE(Read(p.path(QStringLiteral("ADRESSBUCH.WDB"))), TwoPeople());
    QCOMPARE(p.box(AdrSeg::Nachname)->text(), QStringLiteral("Meier"));
}

void TestExportWindow::overviewFromTheToolbar()
{
    Program p;
    QVERIFY(p.startOn(TwoPeople()));
    // Filled by the step below while the overview is open, so it must outlive that step.
    QStringList firstColumn;
    // "Weiter" on the pane, then, once the overview is up, read it and close it.
    PressInModal("frmAdrAuswahl", "BefExportStart_0");
    auto overview = WhenShown<frmAdrListe>([&firstColumn](frmAdrListe* modal) {
        QCOMPARE(modal->objectName(), QStringLiteral("frmAdrListe"));
        auto* grid = modal->findChild<QTableView*>(QStringLiteral("GridUebersicht"));
        QVERIFY(grid);
        // The position numbers are in the vertical header, not in a column of the model.
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            firstColumn << grid->model()->headerData(row, Qt::Vertical, Qt::DisplayRole).toString().trimmed();
        modal->close();
    });
    QTest::mouseClick(p.find<QWidget>(QStringLiteral("BefMenueSymbol_10")), Qt::LeftButton);
    QCOMPARE(firstColumn, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    QCOMPARE(p.label(6), QStringLiteral("1"));
}

void TestExportWindow::doubleClickOnTelefonDials()
{
    Program p;
    QVERIFY(p.startOn(TwoPeople()));
    auto dialler = std::make_unique<FakeDialler>();
    // The window takes ownership in setDialler, so this plain pointer is valid only as long as the
    // window keeps the dialler.
    FakeDialler* fake = dialler.get();
    p.window->setDialler(std::move(dialler));
    QTest::mouseDClick(p.box(AdrSeg::Telefon), Qt::LeftButton);
    // The address holds "  0221 12345 "; the outer blanks are gone and the inner one stays.
    QCOMPARE(fake->numbers, QStringList{QStringLiteral("0221 12345")});
    QVERIFY(p.prompter.messages.isEmpty());
    // The Telefax box does not dial.
    QTest::mouseDClick(p.box(AdrSeg::Telefax), Qt::LeftButton);
    // Still the one call from the Telefon box.
    QCOMPARE(fake->numbers.size(), 1);
}

QTEST_MAIN(TestExportWindow)
#include "tst_exportwindow.moc"
