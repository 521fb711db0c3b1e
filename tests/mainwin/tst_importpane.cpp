// The import as a user meets it on a real X server, with the real message
// boxes and file dialog (QtPrompter): a damaged Access file says why it
// cannot be imported; UTF-8 merge data is read as UTF-8, the pane previews
// the first values and proposes the mapping by field names, taken over
// from the keyboard alone; a dBASE table cut short warns before the switch.

#include "ImportTargets.h"
#include "MainWindowFixture.h"
#include "ModalSteps.h"
#include "TableExamples.h"
#include "frmAdrAuswahl.h"

#include <QFileDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QPushButton>
#include <QRadioButton>

#include <functional>
#include <memory>

// Last: Xlib's macros (None, …) would clash with the program's names.
#include "XKeyboard.h"

using namespace TestFiles;

namespace {

// The program's one address, shown when it starts.
QByteArray OneAddress()
{
    return Records({Person(QStringLiteral("Offen"))});
}

// The real file dialog, given the file's path.
void ChooseFile(QWidget* modal, const QString& file)
{
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    QVERIFY(dialog);
    // The path typed into the name box and Enter, as a user does.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setText(file);
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_VERIFY(!dialog->isVisible());
}

ImportTargetPanel* Panel(QWidget* pane, int position)
{
    return pane->findChild<ImportTargetPanel*>(QStringLiteral("PanDBKFelder_%1").arg(position));
}

} // namespace

class TestImportPane : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void damagedAccessFileSaysWhy();
    void utf8MergeDataWithProposalByKeyboard();
    void cutTableWarnsBeforeTheSwitch();
};

void TestImportPane::damagedAccessFileSaysWhy()
{
    REQUIRE_SAMPLES();
    RealProgram p;
    QVERIFY(p.startOn(OneAddress()));
    QByteArray jet = Read(TestFiles::Sample(QStringLiteral("access/adressen16_jet4.mdb")));
    QVERIFY(jet.size() > 3 * 4096);
    jet[2 * 4096] = '\x01'; // the catalog page is no table definition
    const QString mdb = p.path(QStringLiteral("KAPUTT.MDB"));
    QVERIFY(Write(mdb, jet));

    QString shown;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    ModalSteps box;
    auto fileDialog = WhenModalShown([&](QWidget* modal) {
        ChooseFile(modal, mdb);
        box = WhenModalShown(
            [&](QWidget* inner) {
                auto* message = qobject_cast<QMessageBox*>(inner);
                QVERIFY(message);
                shown = message->text();
                icon = message->icon();
                message->accept();
            },
            modal);
    });
    p.window->findChild<QAction*>(QStringLiteral("M_ImportAccess"))->trigger();
    QVERIFY(box.finish());
    QCOMPARE(icon, QMessageBox::Critical);
    QVERIFY2(shown.startsWith(QStringLiteral("Datenbank kann nicht importiert werden!\n"
                                             "Die Datei ist beschädigt oder hat ein unbekanntes Format. (")) ||
                 shown.startsWith(QStringLiteral("Datenbank kann nicht importiert werden!\r\n"
                                                 "Die Datei ist beschädigt oder hat ein unbekanntes Format. (")),
             qPrintable(shown));
    QCOMPARE(p.box(AdrSeg::Nachname)->text(), QStringLiteral("Offen"));
}

void TestImportPane::utf8MergeDataWithProposalByKeyboard()
{
    XKeyboard keys;
    QVERIFY(keys.usable());
    RealProgram p;
    QVERIFY(p.startOn(OneAddress()));
    const QString source = p.path(QStringLiteral("LISTE.DAT"));
    QVERIFY(Write(source, QByteArray("\xEF\xBB\xBFName;Stadt;PLZ;Kundennr\r\n"
                                     "M\xC3\xBCller;K\xC3\xB6ln;50667;17\r\n"
                                     "Wei\xC3\x9F;Ulm;89073;18\r\n")));
    const QString shot = qEnvironmentVariable("VENNACOR_SCREENSHOT");

    bool done = false;
    ModalSteps importPane;
    const std::function<void(QWidget*)> paneSteps = [&](QWidget* modal) {
        auto* pane = qobject_cast<frmAdrAuswahl*>(modal);
        QVERIFY(pane);
        // Closed when a step fails (after Start the pane has closed itself).
        const std::unique_ptr<QObject, void (*)(QObject*)> closing(pane, [](QObject* dialog) {
            if (static_cast<frmAdrAuswahl*>(dialog)->isVisible() && !QTest::currentTestFailed())
                return;
            static_cast<frmAdrAuswahl*>(dialog)->reject();
        });
        auto* list = pane->findChild<QListWidget*>(QStringLiteral("KopffeldListe"));
        auto* preview = pane->findChild<QListWidget*>(QStringLiteral("LstImportVorschau"));
        auto* proposal = pane->findChild<QPushButton*>(QStringLiteral("BefImportVorschlag"));
        QVERIFY(list && preview && proposal);
        QVERIFY(QTest::qWaitForWindowActive(pane));
        QTRY_COMPARE(QApplication::focusWidget(), list);
        // UTF-8 recognised: the mark is not part of the first name.
        QVERIFY(pane->findChild<QRadioButton*>(QStringLiteral("OptImportZsatz_2"))->isChecked());
        QCOMPARE(list->item(1)->text(), QStringLiteral("Name"));
        QCOMPARE(proposal->accessibleDescription(),
                 QStringLiteral("Zuordnung nach Feldnamen: Nachname = Name, Postleitzahl = PLZ, Ort = Stadt"));

        // The first values of the entry chosen in the list.
        keys.press({XK_Down});
        QTRY_COMPARE(list->currentRow(), 1);
        QTRY_COMPARE(preview->count(), 2);
        QCOMPARE(preview->item(0)->text(), QStringLiteral("Müller"));
        QCOMPARE(preview->item(1)->text(), QStringLiteral("Weiß"));

        // Alt+V takes the proposal over.
        keys.press({XK_Alt_L, XK_v});
        QTRY_COMPARE(Panel(pane, 3)->entry(), 1);
        QCOMPARE(Panel(pane, 11)->entry(), 2);
        QCOMPARE(Panel(pane, 10)->entry(), 3);
        QCOMPARE(Panel(pane, 3)->accessibleDescription(), QStringLiteral("Name"));
        if (!shot.isEmpty())
            QGuiApplication::primaryScreen()->grabWindow(0).save(shot);

        // Tab on to "Start" and press it.
        QWidget* start = pane->findChild<QPushButton*>(QStringLiteral("BefImportStart_0"));
        for (int i = 0; i < 30 && QApplication::focusWidget() != start; ++i) {
            QWidget* before = QApplication::focusWidget();
            keys.press({XK_Tab});
            QTRY_VERIFY(QApplication::focusWidget() != before);
        }
        QTRY_COMPARE(QApplication::focusWidget(), start);
        done = true;
        keys.press({XK_space});
    };
    auto fileDialog = WhenModalShown([&](QWidget* modal) {
        ChooseFile(modal, source);
        importPane = WhenModalShown(paneSteps, modal);
    });
    p.window->findChild<QAction*>(QStringLiteral("M_ImportWord"))->trigger();
    QVERIFY(done);
    QTRY_COMPARE(p.box(AdrSeg::Nachname)->text(), QStringLiteral("Müller"));
    QCOMPARE(Read(p.path(QStringLiteral("LISTE.WDB"))).mid(300, 5), QByteArray("K\xF6ln "));
}

void TestImportPane::cutTableWarnsBeforeTheSwitch()
{
    RealProgram p;
    QVERIFY(p.startOn(OneAddress()));
    const QString dbf = p.path(QStringLiteral("KURZ.DBF"));
    QVERIFY(Write(dbf, TableExamples::TypedDbf({{"Meier", "20240301"}, {"Schulz"}, {"Kern"}}).chopped(20)));
    QString warning;
    bool switchedBefore = true;
    ModalSteps importPane;
    const std::function<void(QWidget*)> paneSteps = [&](QWidget* modal) {
        auto* pane = qobject_cast<frmAdrAuswahl*>(modal);
        QVERIFY(pane);
        const std::unique_ptr<QObject, void (*)(QObject*)> closing(
            pane, [](QObject* dialog) { static_cast<frmAdrAuswahl*>(dialog)->reject(); });
        pane->findChild<QPushButton*>(QStringLiteral("BefImportVorschlag"))->click();
        QCOMPARE(Panel(pane, 3)->entry(), 1);
        auto box = WhenModalShown(
            [&](QWidget* inner) {
                auto* message = qobject_cast<QMessageBox*>(inner);
                QVERIFY(message);
                warning = message->text();
                switchedBefore = p.box(AdrSeg::Nachname)->text() != QStringLiteral("Offen");
                message->accept();
            },
            pane);
        pane->findChild<QPushButton*>(QStringLiteral("BefImportStart_0"))->click();
    };
    auto fileDialog = WhenModalShown([&](QWidget* modal) {
        ChooseFile(modal, dbf);
        importPane = WhenModalShown(paneSteps, modal);
    });
    p.window->findChild<QAction*>(QStringLiteral("M_ImportFormat_0"))->trigger();
    QVERIFY2(warning.startsWith(QStringLiteral("Die Tabelle ist unvollständig!")), qPrintable(warning));
    QVERIFY(warning.contains(QStringLiteral("Angekündigt sind 3 Datensätze, vollständig vorhanden 2.")));
    QVERIFY(!switchedBefore);
    QTRY_COMPARE(p.box(AdrSeg::Nachname)->text(), QStringLiteral("Meier"));
}

QTEST_MAIN(TestImportPane)
#include "tst_importpane.moc"
