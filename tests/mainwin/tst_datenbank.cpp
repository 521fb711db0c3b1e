// Creating, opening and copying databases from the main window's menu and
// toolbar, and the database list's pop-up on toolbar button 1.

#include "HelpListModel.h"
#include "MainWindowFixture.h"
#include "PictureButton.h"

#include <QFileInfo>
#include <QMenu>

using namespace TestFiles;

namespace {

} // namespace

class TestDatenbank : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newDatabaseFromTheToolbar();
    void openingSwitchesEverything();
    void openDatabaseIsRefused();
    void copyKeepsTheOpenDatabase();
    void listPopsUpOnButtonOne();
};

void TestDatenbank::newDatabaseFromTheToolbar()
{
    Program p;
    QVERIFY(p.startOn(Records({Person(QStringLiteral("Albers")), Person(QStringLiteral("Bauer"))})));
    p.prompter.chosenFiles.enqueue(p.path(QStringLiteral("NEU.WDB")));
    p.clickToolbar(0);
    QCOMPARE(p.prompter.fileRequests.size(), 1);
    QCOMPARE(p.prompter.fileRequests[0].title, QStringLiteral("Datei neu anlegen"));
    QCOMPARE(p.label(1), QStringLiteral("NEU.WDB"));
    QCOMPARE(p.label(2), QStringLiteral("1"));
    QCOMPARE(p.label(3), QStringLiteral("Datensatz"));
    QCOMPARE(Read(p.path(QStringLiteral("NEU.WDB"))), QByteArray(450, ' '));
    QVERIFY(!QFileInfo::exists(p.path(QStringLiteral("NEU.WID"))));
    // The database left behind is read-only and heads the list.
    QCOMPARE(GetFileAttributes(p.wdb()), kAttrReadOnly);
    QCOMPARE(p.window->databaseList().item(1), p.wdb());
}

void TestDatenbank::openingSwitchesEverything()
{
    Program p;
    QVERIFY(p.startOn(Records({Person(QStringLiteral("Albers"))})));
    QVERIFY(Write(
        p.path(QStringLiteral("ANDERE.WDB")),
        Records({Person(QStringLiteral("Zeller")), Person(QStringLiteral("Meier")), Person(QStringLiteral("Huber"))})));
    // An unsaved edit of the old database is saved before the switch.
    p.box(AdrSeg::Ort)->setText(QStringLiteral("Ulm"));
    p.prompter.chosenFiles.enqueue(p.path(QStringLiteral("ANDERE.WDB")));
    p.action("M_DateiLaden")->trigger();
    QCOMPARE(Read(p.wdb()).mid(300, 3), QByteArray("Ulm"));
    QCOMPARE(p.label(1), QStringLiteral("ANDERE.WDB"));
    QCOMPARE(p.label(2), QStringLiteral("3"));
    QCOMPARE(p.label(6), QStringLiteral("1"));
    QCOMPARE(p.scroll()->maximum(), 3);
    QCOMPARE(p.box(AdrSeg::Nachname)->text(), QStringLiteral("Zeller"));
    const HelpList& list = p.window->helpListModel().entries();
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.text(0), QStringLiteral("Huber"));
    QVERIFY(p.status().isEmpty());
}

void TestDatenbank::openDatabaseIsRefused()
{
    Program p;
    QVERIFY(p.startOn(Records({Person(QStringLiteral("Albers")), Person(QStringLiteral("Bauer"))})));
    p.scroll()->setValue(2);
    p.box(AdrSeg::Ort)->setText(QStringLiteral("Ulm"));
    p.prompter.chosenFiles.enqueue(p.wdb());
    p.action("M_DateiLaden")->trigger();
    QCOMPARE(p.prompter.messages.size(), 1);
    QVERIFY(p.prompter.lastText().endsWith(QStringLiteral("wird bereits bearbeitet!")));
    // Nothing changed: same address, its edit still pending, the file still locked by us.
    QCOMPARE(p.label(6), QStringLiteral("2"));
    QCOMPARE(p.box(AdrSeg::Ort)->text(), QStringLiteral("Ulm"));
    QVERIFY(p.window->database().recordChanged);
    p.key(AdrSeg::Ort, Qt::Key_PageUp);
    QCOMPARE(Read(p.wdb()).mid(450 + 300, 3), QByteArray("Ulm"));
}

void TestDatenbank::copyKeepsTheOpenDatabase()
{
    Program p;
    QVERIFY(p.startOn(Records({Person(QStringLiteral("Albers")), Person(QStringLiteral("Bauer"))})));
    p.prompter.chosenFiles.enqueue(p.path(QStringLiteral("KOPIE.WDB")));
    p.clickToolbar(2);
    QCOMPARE(Read(p.path(QStringLiteral("KOPIE.WDB"))), Read(p.wdb()));
    QCOMPARE(Read(p.path(QStringLiteral("KOPIE.WID"))).size(), 6);
    QCOMPARE(p.label(1), QStringLiteral("KUNDEN.WDB"));
    QVERIFY(!p.window->databaseList().isShown());
}

void TestDatenbank::listPopsUpOnButtonOne()
{
    Program p;
    QVERIFY(p.startOn(Records({Person(QStringLiteral("Albers"))})));
    auto* listMenu = p.window->findChild<QMenu*>(QStringLiteral("M_DatenbankListe"));
    auto* button = p.find<PictureButton>(QStringLiteral("BefMenueSymbol_1"));
    // While the list is empty its submenu is hidden and there is no pop-up.
    QTest::mouseClick(button, Qt::RightButton);
    QVERIFY(!listMenu->isVisible());

    p.prompter.chosenFiles.enqueue(p.path(QStringLiteral("NEU.WDB")));
    p.action("M_DateiNeu")->trigger();
    QTest::mouseClick(button, Qt::RightButton);
    QTRY_VERIFY(listMenu->isVisible());
    listMenu->close();
}

QTEST_MAIN(TestDatenbank)
#include "tst_datenbank.moc"
