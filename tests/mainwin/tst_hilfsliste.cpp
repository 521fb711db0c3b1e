// The help list beside the address: criterion menu, German order, jumps,
// single-entry refresh on moving on, hiding, pop-up menu and status text.

#include "HelpListModel.h"
#include "MainWindowFixture.h"

#include <QListView>
#include <QMenu>

using namespace TestFiles;

namespace {

AddressRecord Town(const QString& nachname, const QString& ort)
{
    AddressRecord r = Person(nachname);
    r.setSegment(AdrSeg::Ort, ort);
    return r;
}

// Six addresses, the last one marked deleted.
bool StartWithTowns(Program& p)
{
    const QByteArray data = Records({Town(QStringLiteral("Zander"), QStringLiteral("Zwickau")),
                                     Town(QStringLiteral("Ohm"), QStringLiteral("Öhringen")),
                                     Town(QStringLiteral("Ober"), QStringLiteral("Oberhausen")),
                                     Town(QStringLiteral("acker"), QStringLiteral("aachen")),
                                     Town(QStringLiteral("Leer"), QString()),
                                     Town(QStringLiteral("Alt"), QStringLiteral("Aalen"))});
    std::vector<IndexEntry> entries;
    for (int i = 1; i <= 5; ++i)
        entries.push_back(IndexEntry::Live(i));
    entries.push_back({IndexEntry::kDeleted, 6});
    return p.startOn(data, Index(entries));
}

QStringList Texts(const Program& p)
{
    QStringList out;
    const HelpList& list = p.window->helpListModel().entries();
    for (int row = 0; row < list.size(); ++row)
        out << list.text(row);
    return out;
}

QListView* List(const Program& p)
{
    return p.find<QListView>(QStringLiteral("LstHilfsListe"));
}

QAction* Choice(const Program& p, int k)
{
    return p.window->findChild<QAction*>(QStringLiteral("M_HilfsListeWahl_%1").arg(k));
}

void Select(const Program& p, const QString& text)
{
    QListView* view = List(p);
    const HelpList& list = p.window->helpListModel().entries();
    for (int row = 0; row < list.size(); ++row)
        if (list.text(row) == text)
            view->setCurrentIndex(view->model()->index(row, 0));
}

void DoubleClickCurrent(const Program& p)
{
    QListView* view = List(p);
    const QRect r = view->visualRect(view->currentIndex());
    // The press of the first click tells the view which entry is meant.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, r.center());
}

} // namespace

class TestHilfsliste : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsWithLastNames();
    void criterionInGermanOrder();
    void editedCriterionMovesOnLeaving();
    void jumps();
    void hiddenListRefreshesNothing();
    void popUpAndStatusText();
};

void TestHilfsliste::startsWithLastNames()
{
    Program p;
    QVERIFY(StartWithTowns(p));
    QVERIFY(Choice(p, 3)->isChecked());
    QCOMPARE(Choice(p, 3)->text(), QStringLiteral("Ansicht Nachname"));
    QCOMPARE(Choice(p, 8)->text(), QStringLiteral("Ansicht Straße"));
    QCOMPARE(Choice(p, 17)->text(), QStringLiteral("Liste ausblenden"));
    QCOMPARE(Texts(p), (QStringList{QStringLiteral("acker"), QStringLiteral("Leer"), QStringLiteral("Ober"),
                                    QStringLiteral("Ohm"), QStringLiteral("Zander")}));
    QVERIFY(List(p)->isVisible());
    QVERIFY(p.window->findChild<QAction*>(QStringLiteral("M_Sortieren"))->isVisible());
}

void TestHilfsliste::criterionInGermanOrder()
{
    Program p;
    QVERIFY(StartWithTowns(p));
    Choice(p, 11)->trigger(); // Ansicht Ort
    QVERIFY(Choice(p, 11)->isChecked());
    QVERIFY(!Choice(p, 3)->isChecked());
    // Case-insensitive German order: Öhringen among the O's; a blank town is
    // "®"; the deleted address is not listed.
    QCOMPARE(Texts(p), (QStringList{QStringLiteral("®"), QStringLiteral("aachen"), QStringLiteral("Oberhausen"),
                                    QStringLiteral("Öhringen"), QStringLiteral("Zwickau")}));
    QCOMPARE(p.status(), QString());
    // The address shown is untouched.
    QCOMPARE(p.box(AdrSeg::Ort)->text(), QStringLiteral("Zwickau"));
}

void TestHilfsliste::editedCriterionMovesOnLeaving()
{
    Program p;
    QVERIFY(StartWithTowns(p));
    Choice(p, 11)->trigger();
    // Position 1 is Zwickau; renamed, it stays in place until the address is left.
    QLineEdit* ort = p.box(AdrSeg::Ort);
    ort->setFocus();
    ort->selectAll();
    TypeText(ort, QStringLiteral("Augsburg"));
    QCOMPARE(Texts(p).last(), QStringLiteral("Zwickau"));

    p.key(AdrSeg::Ort, Qt::Key_PageDown);
    QCOMPARE(Texts(p), (QStringList{QStringLiteral("®"), QStringLiteral("aachen"), QStringLiteral("Augsburg"),
                                    QStringLiteral("Oberhausen"), QStringLiteral("Öhringen")}));
    QCOMPARE(p.window->helpListModel().entries().position(2), 1);
}

void TestHilfsliste::jumps()
{
    Program p;
    QVERIFY(StartWithTowns(p));
    Choice(p, 11)->trigger();

    Select(p, QStringLiteral("Oberhausen"));
    DoubleClickCurrent(p);
    QCOMPARE(p.label(6), QStringLiteral("3"));
    QCOMPARE(p.box(AdrSeg::Nachname)->text(), QStringLiteral("Ober"));

    // Enter jumps too, and an unsaved edit is saved and listed first.
    p.box(AdrSeg::Ort)->setText(QStringLiteral("Oberstdorf"));
    Select(p, QStringLiteral("aachen"));
    List(p)->setFocus();
    QTest::keyClick(List(p), Qt::Key_Return);
    QCOMPARE(p.label(6), QStringLiteral("4"));
    QVERIFY(Texts(p).contains(QStringLiteral("Oberstdorf")));
    QCOMPARE(Read(p.wdb()).mid(2 * 450 + 300, 10), QByteArray("Oberstdorf"));

    // With no entry selected the current address is shown again.
    List(p)->clearSelection();
    p.box(AdrSeg::Ort)->setText(QStringLiteral("Aachen"));
    QTest::mouseClick(List(p)->viewport(), Qt::LeftButton, {}, QPoint(100, 180));
    QTest::mouseDClick(List(p)->viewport(), Qt::LeftButton, {}, QPoint(100, 180));
    QCOMPARE(p.label(6), QStringLiteral("4"));
    QCOMPARE(p.box(AdrSeg::Ort)->text(), QStringLiteral("Aachen"));
    QVERIFY(!p.window->database().recordChanged);
}

void TestHilfsliste::hiddenListRefreshesNothing()
{
    Program p;
    QVERIFY(StartWithTowns(p));
    Choice(p, 17)->trigger();
    QVERIFY(!List(p)->isVisible());
    QVERIFY(!p.window->findChild<QAction*>(QStringLiteral("M_Sortieren"))->isVisible());
    QCOMPARE(Texts(p), QStringList());

    p.box(AdrSeg::Nachname)->setText(QStringLiteral("Anders"));
    p.key(AdrSeg::Nachname, Qt::Key_PageDown);
    QCOMPARE(Texts(p), QStringList());

    Choice(p, 3)->trigger();
    QVERIFY(List(p)->isVisible());
    QCOMPARE(Texts(p).first(), QStringLiteral("acker"));
    QCOMPARE(Texts(p).at(1), QStringLiteral("Anders"));
}

void TestHilfsliste::popUpAndStatusText()
{
    Program p;
    QVERIFY(StartWithTowns(p));
    Choice(p, 15)->trigger(); // Ansicht Notiz
    Hover(List(p)->viewport(), QPoint(20, 20));
    QCOMPARE(p.status(), QStringLiteral("Liste der Datensätze (Notiz)"));

    auto* menu = p.window->findChild<QMenu*>(QStringLiteral("M_HilfsListe"));
    QTest::mouseRelease(List(p)->viewport(), Qt::RightButton, {}, QPoint(20, 20));
    QTRY_VERIFY(menu->isVisible());
    menu->close();
}

QTEST_MAIN(TestHilfsliste)
#include "tst_hilfsliste.moc"
