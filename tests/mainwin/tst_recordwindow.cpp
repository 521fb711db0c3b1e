// The record operations as the user reaches them: toolbar buttons, menu
// items and their shortcuts, the search prompt, and the menu enabling that
// follows deleted addresses.

#include "HelpListModel.h"
#include "MainWindowFixture.h"
#include "ModalSteps.h"

#include <QLineEdit>
#include <QPushButton>

using namespace TestFiles;

namespace {

QByteArray Five()
{
    return Records({Person(QStringLiteral("Eins")), Person(QStringLiteral("Zwei")), Person(QStringLiteral("Müller")),
                    Person(QStringLiteral("Vier")), Person(QStringLiteral("Fünf"))});
}

// Types text into the search prompt that comes up next and confirms it.
[[nodiscard]] ModalSteps AnswerSearch(const QString& term, CallPlace where = CallPlace::current())
{
    return ModalSteps(
        [term](QWidget* dialog) {
            auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("TxtQuery"));
            box->selectAll();
            TypeText(box, term);
            QTest::keyClick(box, Qt::Key_Return);
        },
        nullptr, ModalSteps::Required, ModalSteps::AsShown, where);
}

} // namespace

class TestRecordWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void deleteAndRestore();
    void insertFromTheToolbar();
    void searchFromTheMenu();
    void reorganiseAndSort();
};

void TestRecordWindow::deleteAndRestore()
{
    Program p;
    QVERIFY(p.startOn(Five()));
    QVERIFY(!p.action("M_DSRetten")->isEnabled());
    QVERIFY(!p.action("M_Reorganisation")->isEnabled());
    p.scroll()->setValue(2);
    p.clickToolbar(6);
    QCOMPARE(p.prompter.messages.last().text,
             QStringLiteral("Möchten Sie den aktuellen\r\nDatensatz wirklich löschen?"));
    // Positions 1–5 now name records 3, 4, 1, 5, 2; position 1 shows record 3.
    QCOMPARE(p.label(2), QStringLiteral("4"));
    QCOMPARE(p.label(6), QStringLiteral("1"));
    QCOMPARE(p.box(AdrSeg::Nachname)->text(), QStringLiteral("Müller"));
    QVERIFY(p.action("M_DSRetten")->isEnabled());
    QVERIFY(p.action("M_Reorganisation")->isEnabled());
    QCOMPARE(p.window->helpListModel().entries().size(), 4);

    p.box(AdrSeg::Titel)->setFocus();
    QTest::keyClick(p.box(AdrSeg::Titel), Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(p.prompter.messages.last().text,
             QStringLiteral("Möchten Sie die als gelöscht markier-\r\nten Datensätze wiederherstellen?"));
    QCOMPARE(p.label(2), QStringLiteral("5"));
    QVERIFY(!p.action("M_DSRetten")->isEnabled());
    // The index reaches its file at the end.
    QVERIFY(p.window->CloseSequence(false));
    QCOMPARE(Read(p.wid()).size(), 15);
}

void TestRecordWindow::insertFromTheToolbar()
{
    Program p;
    QVERIFY(p.startOn(Five()));
    p.box(AdrSeg::Ort)->setFocus();
    p.clickToolbar(4);
    QCOMPARE(p.label(2), QStringLiteral("6"));
    QCOMPARE(p.label(6), QStringLiteral("6"));
    QCOMPARE(p.box(AdrSeg::Nachname)->text(), QString());
    QCOMPARE(Read(p.wdb()).size(), 6 * 450);
    QTRY_COMPARE(p.focused(), p.box(AdrSeg::Titel));
    // A copy of what the boxes show.
    p.box(AdrSeg::Nachname)->setText(QStringLiteral("Sieben"));
    p.clickToolbar(5);
    QCOMPARE(p.label(2), QStringLiteral("7"));
    QCOMPARE(Read(p.wdb()).mid(5 * 450, 6), QByteArray("Sieben"));
    QCOMPARE(Read(p.wdb()).mid(6 * 450, 6), QByteArray("Sieben"));
}

void TestRecordWindow::searchFromTheMenu()
{
    Program p;
    QVERIFY(p.startOn(Five()));
    auto answer = AnswerSearch(QStringLiteral("müller"));
    p.clickToolbar(8);
    QCOMPARE(p.label(6), QStringLiteral("3"));
    QCOMPARE(p.box(AdrSeg::Nachname)->text(), QStringLiteral("Müller"));

    answer = AnswerSearch(QStringLiteral("xyz"));
    p.action("M_DSSuchen")->trigger();
    QCOMPARE(p.prompter.lastText(), QStringLiteral("»xyz« nicht gefunden!"));
    QCOMPARE(p.label(6), QStringLiteral("3"));
    QCOMPARE(p.box(AdrSeg::Nachname)->text(), QStringLiteral("Müller"));
}

void TestRecordWindow::reorganiseAndSort()
{
    Program p;
    QVERIFY(p.startOn(Five()));
    p.scroll()->setValue(2);
    p.clickToolbar(6); // "Zwei" marked deleted
    p.action("M_Reorganisation")->trigger();
    QCOMPARE(p.prompter.messages.last().text,
             QStringLiteral("Möchten Sie die als gelöscht markier-\r\nten Datensätze endgültig entfernen?"));
    // The four live addresses in the help list's order, nothing deleted left.
    QCOMPARE(Read(p.wdb()).size(), 4 * 450);
    QVERIFY(!QFileInfo::exists(p.path(QStringLiteral("KUNDEN.TMP"))));
    QVERIFY(!p.action("M_Reorganisation")->isEnabled());
    QVERIFY(!p.action("M_DSRetten")->isEnabled());
    QCOMPARE(p.box(AdrSeg::Nachname)->text(), QStringLiteral("Eins"));

    // Sorting by Ort: the browse order follows the list.
    p.box(AdrSeg::Ort)->setText(QStringLiteral("Zwickau"));
    p.window->findChild<QAction*>(QStringLiteral("M_HilfsListeWahl_11"))->trigger();
    p.clickToolbar(3);
    QCOMPARE(p.label(6), QStringLiteral("1"));
    QCOMPARE(p.box(AdrSeg::Ort)->text(), QString());
    p.scroll()->setValue(4);
    QCOMPARE(p.box(AdrSeg::Ort)->text(), QStringLiteral("Zwickau"));

    // The ASCII save from the export menu.
    p.action("M_Export_6")->trigger();
    QCOMPARE(Read(p.path(QStringLiteral("KUNDEN.DBK"))).size(), 4 * 450);
    QVERIFY(p.prompter.lastText().startsWith(QStringLiteral("Die aktuelle Datenbank konnte als\r\nKUNDEN.DBK")));
}

QTEST_MAIN(TestRecordWindow)
#include "tst_recordwindow.moc"
