// The main window as a user drives it: start-up on real database files,
// browsing and editing with the keys, the status texts, the close sequence.

#include "FileHelpers.h"
#include "MainWindowFixture.h"
#include "ModalSteps.h"
#include "Outcome.h"
#include "TextFitting.h"

#include <QDir>
#include "PictureButton.h"
#include "SingleInstance.h"
#include "frmTitel.h"

#include <QAccessible>
#include <QComboBox>
#include <QPushButton>
#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

using namespace TestFiles;

namespace {

QByteArray ThreePeople()
{
    return Records({Person(QStringLiteral("Albers"), QStringLiteral("Anna")),
                    Person(QStringLiteral("Bauer"), QStringLiteral("Bernd")),
                    Person(QStringLiteral("Clausen"), QStringLiteral("Clara"))});
}

// The menu tree as a screen reader meets it: one line per item, indented by
// its menu, with its object name, shortcut and state.
QString MenuTree(const QWidget* menu, int depth = 0)
{
    QString out;
    for (const QAction* a : menu->actions()) {
        QString line = QString(depth * 2, QLatin1Char(' '));
        if (a->isSeparator()) {
            line += QStringLiteral("----") +
                    (a->objectName().isEmpty() ? QString() : QLatin1Char(' ') + a->objectName());
        } else {
            const QMenu* sub = a->menu();
            line += a->text() + QStringLiteral(" [") + (sub ? sub->objectName() : a->objectName()) + QLatin1Char(']');
            if (!a->shortcut().isEmpty())
                line += QLatin1Char(' ') + a->shortcut().toString();
            if (!a->isEnabled())
                line += QStringLiteral(" disabled");
            if (!a->isVisible())
                line += QStringLiteral(" hidden");
            if (a->isCheckable())
                line += a->isChecked() ? QStringLiteral(" checked") : QStringLiteral(" unchecked");
            if (sub)
                line += QLatin1Char('\n') + MenuTree(sub, depth + 1);
        }
        out += line.endsWith(QLatin1Char('\n')) ? line : line + QLatin1Char('\n');
    }
    return out;
}

} // namespace

class TestAdrBuch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startShowsLiveAddresses();
    void editIsSavedOnLeaving();
    void emptyDataFileGetsOneBlankAddress();
    void segmentKeys();
    void escapeAsksBeforeClosing();
    void closingWritesIndexAndProtectsFiles();
    void closeBoxRefusedWhileBusy();
    void secondProgramIsRefused();
    void commandLineRule_data();
    void commandLineRule();
    void secondStartHandsItsDatabaseOver();
    void readOnlyFolderEndsStart();
    void commandsRunNothingButClearTheMark();
    void fileHintCountsDeleted();
    void tooltipShowsOncePerEntry();
    void controlsCarryNamesAndRoles();
    void anredeAutomaticOnEnteringTheBox();
    void specialCharacterGoesToTheLastFocusedBox();
    void menusInOrder();
};

void TestAdrBuch::startShowsLiveAddresses()
{
    Program p;
    const QByteArray index("\x20\x01\x00\x20\x02\x00\xFF\x03\x00", 9);
    QVERIFY(p.startOn(ThreePeople(), index));
    QVERIFY(p.prompter.messages.isEmpty());
    QCOMPARE(p.label(1), QStringLiteral("KUNDEN.WDB"));
    QCOMPARE(p.label(2), QStringLiteral("2"));
    QCOMPARE(p.label(3), QStringLiteral("Datensätze"));
    QCOMPARE(p.label(6), QStringLiteral("1"));
    QVERIFY(p.label(5).endsWith(QStringLiteral(" Bytes frei")));
    QCOMPARE(p.scroll()->minimum(), 1);
    QCOMPARE(p.scroll()->maximum(), 2);
    QCOMPARE(p.box(AdrSeg::Nachname)->text(), QStringLiteral("Albers"));

    p.key(AdrSeg::Titel, Qt::Key_PageDown);
    QCOMPARE(p.label(6), QStringLiteral("2"));
    QCOMPARE(p.box(AdrSeg::Nachname)->text(), QStringLiteral("Bauer"));
    // The last address: Page Down stays, the deleted third one is never shown.
    p.key(AdrSeg::Titel, Qt::Key_PageDown);
    QCOMPARE(p.label(6), QStringLiteral("2"));
    QCOMPARE(p.box(AdrSeg::Nachname)->text(), QStringLiteral("Bauer"));
    QCOMPARE(p.scroll()->value(), 2);

    // Page Up on the first address puts the focus into the Titel box.
    p.key(AdrSeg::Ort, Qt::Key_PageUp);
    QCOMPARE(p.label(6), QStringLiteral("1"));
    p.key(AdrSeg::Ort, Qt::Key_PageUp);
    QCOMPARE(p.label(6), QStringLiteral("1"));
    QCOMPARE(p.focused(), p.box(AdrSeg::Titel));
}

void TestAdrBuch::editIsSavedOnLeaving()
{
    Program p;
    const QByteArray before = ThreePeople();
    QVERIFY(p.startOn(before));
    p.scroll()->setValue(2);
    QCOMPARE(p.box(AdrSeg::Vorname)->text(), QStringLiteral("Bernd"));
    QVERIFY(!p.window->database().recordChanged);

    QLineEdit* vorname = p.box(AdrSeg::Vorname);
    vorname->setFocus();
    vorname->selectAll();
    TypeText(vorname, QStringLiteral("Jörg"));
    QVERIFY(p.window->database().IsRecordChanged());
    // Nothing is written while the address is still shown.
    QCOMPARE(Read(p.wdb()), before);

    p.key(AdrSeg::Vorname, Qt::Key_PageDown);
    QCOMPARE(p.label(6), QStringLiteral("3"));
    QVERIFY(!p.window->database().recordChanged);
    QByteArray expected = before;
    expected.replace(450 + 60, 30, QByteArray("J\xF6rg") + QByteArray(26, ' '));
    QCOMPARE(Read(p.wdb()), expected);

    // Moving on without an edit writes nothing.
    p.key(AdrSeg::Vorname, Qt::Key_PageUp);
    QCOMPARE(Read(p.wdb()), expected);
    QCOMPARE(p.box(AdrSeg::Vorname)->text(), QStringLiteral("Jörg"));
}

void TestAdrBuch::emptyDataFileGetsOneBlankAddress()
{
    Program p;
    // No command line: the default database in the program folder.
    const QString data = p.path(ProgramName() + QStringLiteral(".WDB"));
    QVERIFY(Write(data, QByteArray()));
    QVERIFY(p.start(QString()));
    QCOMPARE(p.label(1), ProgramName() + QStringLiteral(".WDB"));
    QCOMPARE(p.label(2), QStringLiteral("1"));
    QCOMPARE(p.label(3), QStringLiteral("Datensatz"));
    QCOMPARE(Read(data), QByteArray(450, ' '));
    QVERIFY(p.window->CloseSequence(false));
    QVERIFY(!QFileInfo::exists(p.path(ProgramName() + QStringLiteral(".WID"))));
    QCOMPARE(GetFileAttributes(data), kAttrReadOnly);
}

void TestAdrBuch::segmentKeys()
{
    Program p;
    QVERIFY(p.startOn(ThreePeople()));
    p.box(AdrSeg::Titel)->setFocus();
    p.key(AdrSeg::Titel, Qt::Key_Return);
    QCOMPARE(p.focused(), p.box(AdrSeg::Vorname));
    p.key(AdrSeg::Vorname, Qt::Key_Down);
    QCOMPARE(p.focused(), p.box(AdrSeg::Nachname));
    p.key(AdrSeg::Nachname, Qt::Key_Up);
    p.key(AdrSeg::Vorname, Qt::Key_Up);
    p.key(AdrSeg::Titel, Qt::Key_Up);
    QCOMPARE(p.focused(), p.box(AdrSeg::Titel));

    p.box(AdrSeg::Notiz)->setFocus();
    p.key(AdrSeg::Notiz, Qt::Key_Enter);
    QCOMPARE(p.focused(), p.box(AdrSeg::Notiz));
    // Enter never reaches the box as a character.
    QCOMPARE(p.box(AdrSeg::Notiz)->text(), QString());
    QVERIFY(!p.window->database().recordChanged);

    // At most 30 characters.
    TypeText(p.box(AdrSeg::Notiz), QString(35, QLatin1Char('x')));
    QCOMPARE(p.box(AdrSeg::Notiz)->text().size(), 30);
}

void TestAdrBuch::escapeAsksBeforeClosing()
{
    Program p;
    QVERIFY(p.startOn(ThreePeople()));
    QSignalSpy ended(p.window.get(), &frmAdrBuch::programEnded);

    p.prompter.answers.enqueue(MsgAnswer::No);
    p.box(AdrSeg::Ort)->setFocus();
    p.key(AdrSeg::Ort, Qt::Key_Escape);
    QCOMPARE(p.prompter.messages.size(), 1);
    const ShownMessage& q = p.prompter.messages.first();
    QCOMPARE(q.text, QStringLiteral("Möchten Sie die Applikation beenden?"));
    QCOMPARE(q.title, QStringLiteral("Meldung"));
    QCOMPARE(q.icon, MsgIcon::Question);
    QCOMPARE(q.buttons, MsgButtons::YesNo);
    QCOMPARE(ended.count(), 0);
    QCOMPARE(p.focused(), p.box(AdrSeg::Titel));

    p.prompter.answers.enqueue(MsgAnswer::Yes);
    p.key(AdrSeg::Titel, Qt::Key_Escape);
    QCOMPARE(ended.count(), 1);
    QVERIFY(!p.window->isVisible());
}

void TestAdrBuch::closingWritesIndexAndProtectsFiles()
{
    Program p;
    QVERIFY(p.startOn(ThreePeople()));
    // Report work files of an earlier print run.
    const QString work = p.window->tempFolder() + QStringLiteral("~TEMPREP.RPT");
    QVERIFY(Write(work, "x"));

    Database& db = p.window->database();
    db.indexTable[3].status = IndexEntry::kDeleted;
    db.liveCount = 2;
    db.indexChanged = true;
    p.box(AdrSeg::Ort)->setText(QStringLiteral("Ulm"));
    QVERIFY(p.window->CloseSequence(false));

    QCOMPARE(Read(p.wdb()).mid(300, 30), QByteArray("Ulm") + QByteArray(27, ' '));
    QCOMPARE(Read(p.wid()), QByteArray("\x20\x01\x00\x20\x02\x00\xFF\x03\x00", 9));
    QCOMPARE(GetFileAttributes(p.wdb()), kAttrReadOnly);
    QCOMPARE(GetFileAttributes(p.wid()), kAttrReadOnly);
    QVERIFY(!QFileInfo::exists(work));
    QVERIFY(!db.dataFile.isOpen());

    // The next start trusts that index.
    Program again;
    QVERIFY(Write(again.wdb(), Read(p.wdb())));
    QVERIFY(Write(again.wid(), Read(p.wid())));
    QVERIFY(again.start(again.wdb()));
    QCOMPARE(again.label(2), QStringLiteral("2"));
}

void TestAdrBuch::closeBoxRefusedWhileBusy()
{
    Program p;
    QVERIFY(p.startOn(ThreePeople()));
    p.window->database().busy = true;
    p.window->close();
    QVERIFY(p.window->isVisible());
    p.window->database().busy = false;
    p.window->close();
    QVERIFY(!p.window->isVisible());
    // The close box asks nothing.
    QVERIFY(p.prompter.messages.isEmpty());
}

void TestAdrBuch::secondProgramIsRefused()
{
    // Both programs start on the default database of the same program folder.
    Program p;
    const QString data = p.path(ProgramName() + QStringLiteral(".WDB"));
    QVERIFY(Write(data, ThreePeople()));
    QVERIFY(p.start(QString()));

    // A second program: this test executable, started again, runs the
    // program's start-up and reports what it showed.
    QProcess second;
    second.setProgram(QCoreApplication::applicationFilePath());
    second.setArguments({QStringLiteral("--second-program"), p.dir.path() + QLatin1Char('/')});
    second.start();
    QVERIFY(second.waitForFinished(20000));
    const QString out = QString::fromUtf8(second.readAllStandardOutput());
    QCOMPARE(second.exitCode(), 3); // Start() gave false
    QVERIFY2(out.contains(QStringLiteral("wird bereits bearbeitet!")), qPrintable(out));

    // The first program keeps working.
    p.box(AdrSeg::Ort)->setText(QStringLiteral("Ulm"));
    p.key(AdrSeg::Ort, Qt::Key_PageDown);
    QVERIFY(p.prompter.messages.isEmpty());
    QCOMPARE(Read(data).mid(300, 3), QByteArray("Ulm"));
}

void TestAdrBuch::commandLineRule_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("used");
    // Why a named file is not opened, told before the default database opens.
    QTest::addColumn<QString>("reason");
    QTest::newRow("upper case") << QStringLiteral("KUNDEN.WDB") << true << QString();
    QTest::newRow("lower case not opened")
        << QStringLiteral("kunden.wdb") << false << QStringLiteral("Nichtzuläßige Datei-Endung!");
    QTest::newRow("missing file not opened")
        << QStringLiteral("FEHLT.WDB") << false << QStringLiteral("Datei existiert nicht!");
    QTest::newRow("folder not opened") << QStringLiteral("ORDNER.WDB") << false
                                       << QStringLiteral("Datei existiert nicht!");
    // Its data file would be the missing KUNDEN.WDB.WDB: not opened, nothing deleted or made.
    QTest::newRow("index file not opened")
        << QStringLiteral("KUNDEN.WDB.WID") << false << QStringLiteral("Nichtzuläßige Datei-Endung!");
}

void TestAdrBuch::commandLineRule()
{
    QFETCH(QString, name);
    QFETCH(bool, used);
    QFETCH(QString, reason);
    Program p;
    QVERIFY(Write(p.wdb(), ThreePeople()));
    QVERIFY(Write(p.path(QStringLiteral("kunden.wdb")), ThreePeople()));
    QVERIFY(QDir().mkpath(p.path(QStringLiteral("ORDNER.WDB"))));
    const QByteArray index = Index({IndexEntry::Live(2), IndexEntry::Live(1), IndexEntry::Live(3)});
    QVERIFY(Write(p.path(QStringLiteral("KUNDEN.WDB.WID")), index));
    QVERIFY(p.start(QStringLiteral("  ") + p.path(name) + QStringLiteral(" ")));
    QCOMPARE(p.label(1), used ? name : ProgramName() + QStringLiteral(".WDB"));
    QCOMPARE(p.label(2), used ? QStringLiteral("3") : QStringLiteral("1"));
    QCOMPARE(p.window->database().folder, p.dir.path() + QLatin1Char('/'));
    QCOMPARE(Read(p.path(QStringLiteral("KUNDEN.WDB.WID"))), index);
    QVERIFY(!QFileInfo::exists(p.path(QStringLiteral("KUNDEN.WDB.WDB"))));
    if (used) {
        QVERIFY(p.prompter.messages.isEmpty());
    } else {
        QCOMPARE(p.prompter.messages.size(), 1);
        QCOMPARE(p.prompter.messages[0].text, ShortenMiddle(p.path(name), 36, 18, 18) + QStringLiteral("\r\n") +
                                                  reason + QStringLiteral("\r\nDie Standard-Datenbank wird geladen."));
        QCOMPARE(p.prompter.messages[0].icon, MsgIcon::Critical);
    }
}

void TestAdrBuch::secondStartHandsItsDatabaseOver()
{
    // The running program listens; a later start on another database hands
    // it over and is told the program runs already.
    Program p;
    QVERIFY(p.startOn(ThreePeople()));
    const QString name = QStringLiteral("VennacorTest-%1-handover").arg(QCoreApplication::applicationPid());
    SingleInstance running;
    QVERIFY(running.claim(name));
    QVERIFY2(
        running.isListening(),
        qPrintable(QStringLiteral("the running instance does not listen on %1").arg(SingleInstance::SocketPath(name))));
    connect(&running, &SingleInstance::openRequested, p.window.get(), &frmAdrBuch::OpenHandedDatabase);
    QByteArray other(450, ' ');
    other.replace(0, 7, "Neumann");
    QVERIFY(Write(p.path(QStringLiteral("ANDERE.WDB")), other));

    // A changed address is saved before the switch; while an operation runs
    // the handed database waits.
    p.box(AdrSeg::Ort)->setText(QStringLiteral("Ulm"));
    p.window->database().busy = true;
    ScriptedPrompter secondPrompter;
    SingleInstance second;
    QVERIFY(!frmTitel::Load(secondPrompter, second, name, p.path(QStringLiteral("ANDERE.WDB"))));
    QCOMPARE(secondPrompter.lastText(), QStringLiteral("Vennacor ist schon aktiv!"));
    QTest::qWait(400);
    QCOMPARE(p.label(1), QStringLiteral("KUNDEN.WDB"));
    p.window->database().busy = false;
    QTRY_COMPARE(p.label(1), QStringLiteral("ANDERE.WDB"));
    QCOMPARE(p.box(AdrSeg::Nachname)->text(), QStringLiteral("Neumann"));
    QCOMPARE(Read(p.wdb()).mid(300, 3), QByteArray("Ulm"));
    QCOMPARE(p.window->databaseList().item(1), p.wdb());
    QVERIFY(p.prompter.messages.isEmpty());

    // A handed file that is not opened says why; the open database stays.
    SingleInstance third;
    QVERIFY(!third.claim(name, p.path(QStringLiteral("FEHLT.WDB"))));
    QTRY_COMPARE(p.prompter.messages.size(), 1);
    QCOMPARE(p.prompter.messages[0].text, ShortenMiddle(p.path(QStringLiteral("FEHLT.WDB")), 36, 18, 18) +
                                              QStringLiteral("\r\nDatei existiert nicht!"));
    QCOMPARE(p.label(1), QStringLiteral("ANDERE.WDB"));
}

void TestAdrBuch::readOnlyFolderEndsStart()
{
    REQUIRE_WRITE_BITS();
    Program p;
    QFile::setPermissions(p.dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool started = p.start(QString());
    QFile::setPermissions(p.dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!started);
    QCOMPARE(p.prompter.lastText(), QStringLiteral("Das Speichermedium ist schreibgeschützt!\r\n"
                                                   "Applikation kann nicht gestartet werden."));
    QCOMPARE(p.prompter.messages.last().icon, MsgIcon::Critical);
}

void TestAdrBuch::commandsRunNothingButClearTheMark()
{
    Program p;
    QVERIFY(p.startOn(ThreePeople()));
    const QByteArray before = Read(p.wdb());
    for (int value : {7, 100, 0, 999}) {
        p.box(AdrSeg::Ort)->setText(QStringLiteral("Ulm%1").arg(value));
        QVERIFY(p.window->database().recordChanged);
        p.window->dispatch(value);
        QVERIFY(!p.window->database().recordChanged);
    }
    QCOMPARE(Read(p.wdb()), before);
    QVERIFY(p.prompter.messages.isEmpty());
}

void TestAdrBuch::fileHintCountsDeleted()
{
    Program p;
    std::vector<AddressRecord> recs;
    std::vector<IndexEntry> entries;
    for (int i = 1; i <= 20; ++i) {
        recs.push_back(Person(QStringLiteral("Name%1").arg(i)));
        entries.push_back({i <= 15 ? IndexEntry::kLive : IndexEntry::kDeleted, std::int16_t(i)});
    }
    QVERIFY(p.startOn(Records(recs), Index(entries)));
    QCOMPARE(p.label(2), QStringLiteral("15"));

    QWidget* filePanel = p.find<QWidget>(QStringLiteral("PicArea_1"));
    Hover(filePanel, QPoint(100, 10));
    QCOMPARE(p.status(), QStringLiteral("20 Datensätze, davon 5 als gelöscht markiert"));
    Hover(p.find<QWidget>(QStringLiteral("PicArea_0")), QPoint(2, 2));
    QCOMPARE(p.status(), QString());
}

void TestAdrBuch::tooltipShowsOncePerEntry()
{
    Program p;
    QVERIFY(p.startOn(ThreePeople()));
    auto* office = p.find<OfficeTip>(QStringLiteral("PanOffice"));
    auto* b3 = p.find<PictureButton>(QStringLiteral("BefMenueSymbol_3"));
    auto* b8 = p.find<PictureButton>(QStringLiteral("BefMenueSymbol_8"));
    QSignalSpy shown(office, &OfficeTip::shown);

    Hover(b3, QPoint(10, 10));
    QCOMPARE(p.status(), QStringLiteral("Datei-Operation: Sortieren der Datenbank"));
    Hover(b3, QPoint(12, 12));
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.first().first().toString(), QStringLiteral(" Sortieren  "));
    QVERIFY(!office->isVisible());

    Hover(b8, QPoint(10, 10));
    Hover(b3, QPoint(10, 10));
    QCOMPARE(shown.count(), 3);
    QCOMPARE(p.status(), QStringLiteral("Datei-Operation: Sortieren der Datenbank"));
}

void TestAdrBuch::controlsCarryNamesAndRoles()
{
    Program p;
    QVERIFY(p.startOn(ThreePeople()));
    QCOMPARE(p.window->windowTitle(), QStringLiteral("Vennacor"));
    QCOMPARE(p.box(AdrSeg::Strasse)->accessibleName(), QStringLiteral("Straße"));
    QCOMPARE(p.box(AdrSeg::Firma2)->accessibleName(), QStringLiteral("Firma 2"));
    // The labels that show a value say what it is; their names stay the value.
    for (int i : {1, 2, 4, 5, 6})
        QVERIFY(!p.find<QLabel>(QStringLiteral("BezDateiInfo_%1").arg(i))->accessibleDescription().isEmpty());

    // Menus as captioned; a command not at hand yet is disabled.
    QStringList titles;
    for (QAction* a : p.window->menuBar()->actions())
        titles << a->text();
    QCOMPARE(titles, (QStringList{QStringLiteral("&Datei"), QStringLiteral("&Adresse"), QStringLiteral("&Hilfsliste"),
                                  QStringLiteral("&Optionen"), QStringLiteral("&Informationen")}));
    auto* external = p.window->findChild<QAction*>(QStringLiteral("M_DSExternes"));
    QCOMPARE(external->text(), QStringLiteral("Kopie externes Programm"));
    QCOMPARE(external->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    QVERIFY(!external->isEnabled());
    QVERIFY(p.window->findChild<QAction*>(QStringLiteral("M_Beenden"))->isEnabled());
}

void TestAdrBuch::anredeAutomaticOnEnteringTheBox()
{
    Program p;
    QVERIFY(p.startOn(ThreePeople()));
    p.box(AdrSeg::Titel)->setFocus();
    p.box(AdrSeg::Titel)->setText(QStringLiteral("Herrn Dr."));
    QCOMPARE(p.window->focusMarker(), int(AdrSeg::Titel));
    // Enter moves on box by box; entering the empty Anrede box fills it.
    p.key(AdrSeg::Titel, Qt::Key_Return);
    p.key(AdrSeg::Vorname, Qt::Key_Return);
    p.key(AdrSeg::Nachname, Qt::Key_Return);
    QCOMPARE(p.window->focusMarker(), int(AdrSeg::Anrede));
    QCOMPARE(p.box(AdrSeg::Anrede)->text(), QStringLiteral("er Herr Dr. Albers"));

    // A filled Anrede box is left alone but for its trailing spaces, on every focus change.
    p.box(AdrSeg::Anrede)->setText(QStringLiteral("er Herr Albers  "));
    p.key(AdrSeg::Anrede, Qt::Key_Return);
    QCOMPARE(p.box(AdrSeg::Anrede)->text(), QStringLiteral("er Herr Albers"));

    // "deaktiviert" proposes nothing; choosing a mode moves the check mark.
    auto* off = p.window->findChild<QAction*>(QStringLiteral("M_AnredeAuto_4"));
    auto* titelName = p.window->findChild<QAction*>(QStringLiteral("M_AnredeAuto_2"));
    QVERIFY(titelName->isChecked());
    off->trigger();
    QVERIFY(off->isChecked());
    QVERIFY(!titelName->isChecked());
    p.box(AdrSeg::Anrede)->clear();
    p.box(AdrSeg::Nachname)->setFocus();
    p.key(AdrSeg::Nachname, Qt::Key_Return);
    QCOMPARE(p.box(AdrSeg::Anrede)->text(), QString());
    off->trigger();
    QVERIFY(off->isChecked());
}

void TestAdrBuch::specialCharacterGoesToTheLastFocusedBox()
{
    Program p;
    QVERIFY(p.startOn(ThreePeople()));
    QLineEdit* ort = p.box(AdrSeg::Ort);
    ort->setFocus();
    ort->setText(QStringLiteral("Mnchen"));
    ort->setCursorPosition(1);
    ort->setSelection(1, 0);
    QVERIFY(p.window->database().recordChanged);
    p.window->dispatch(0); // clear the mark, to see the insertion set it again

    // The dialog: choose code 252 (ü) and confirm.
    auto choice = WhenModalShown([](QWidget* dialog) {
        auto* list = dialog->findChild<QComboBox*>(QStringLiteral("CmbSonderzeichen"));
        list->setCurrentIndex(list->findData(252));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("BefSonderzeichen_0")), Qt::LeftButton);
    });
    p.window->findChild<QAction*>(QStringLiteral("M_DSSonderzeichen"))->trigger();
    QCOMPARE(ort->text(), QStringLiteral("München"));
    QVERIFY(p.window->database().recordChanged);
    QTRY_COMPARE(p.focused(), ort);
}

// A second program: runs the start-up in the program folder named and reports.
static int RunSecondProgram(int argc, char** argv)
{
    QApplication app(argc, argv);
    ScriptedPrompter prompter;
    StartConfig config;
    config.programFolder = QString::fromLocal8Bit(argv[2]);
    frmAdrBuch window(prompter, config);
    const bool started = window.Start();
    for (const ShownMessage& m : prompter.messages)
        std::printf("%s\n", m.text.toUtf8().constData());
    std::fflush(stdout);
    return started ? 0 : 3;
}

// Every menu item in its place, with its access key, object name and
// shortcut, as the program starts without the report engine: the items the
// users know by their keys and screen readers by their names.
void TestAdrBuch::menusInOrder()
{
    Program p;
    QVERIFY(p.startOn(ThreePeople()));
    const QStringList tree = MenuTree(p.window->menuBar()).split(QLatin1Char('\n'));
    const QStringList expected = QString::fromUtf8(R"(&Datei [M_Datei]
  Datenbank &neu [M_DateiNeu]
  Datenbank &laden [M_DateiLaden]
  Datenbank &kopieren [M_DateiKopieren]
  Datenbank-Liste [M_DatenbankListe] disabled hidden
     [M_DatenbankListe_1] disabled hidden
     [M_DatenbankListe_2] disabled hidden
     [M_DatenbankListe_3] disabled hidden
     [M_DatenbankListe_4] disabled hidden
     [M_DatenbankListe_5] disabled hidden
     [M_DatenbankListe_6] disabled hidden
     [M_DatenbankListe_7] disabled hidden
     [M_DatenbankListe_8] disabled hidden
     [M_DatenbankListe_9] disabled hidden
  ----
  &Reorganisation [M_Reorganisation] disabled
  &Sortieren [M_Sortieren]
  ----
  &Import [M_Import]
    Serienbrief-Format MS-&Word [M_ImportWord]
    MS-&Access [M_ImportAccess]
    dBASE III -Format [M_ImportFormat_0]
    dBASE IV -Format [M_ImportFormat_1]
    dBASE 5.0 -Format [M_ImportFormat_2]
    FoxPro 2.0 -Format [M_ImportFormat_3]
    FoxPro 2.5 -Format [M_ImportFormat_4]
    FoxPro 2.6 -Format [M_ImportFormat_5]
    FoxPro 3.0 -Format [M_ImportFormat_6]
    Paradox 3.X -Format [M_ImportFormat_7]
    Paradox 4.X -Format [M_ImportFormat_8]
    Paradox 5.X -Format [M_ImportFormat_9]
    &Vennacor-Format (ASCII) [M_ImportAscii]
    v&Card (Adressbücher, Telefone) [M_ImportVCard]
    CSV-Format &UTF-8 (Tabellen) [M_ImportUtf8Csv]
  &Export [M_Export]
    Serienbrief-Format &MS-Word [M_Export_1]
    Serienbrief-Format &WordPerfect [M_Export_2]
    Serienbrief-Format Ami &Pro [M_Export_3]
    Dokument-&Tabellen-Format [M_Export_4]
    &Frei definierte Trennzeichen [M_Export_5]
    Vennacor-Format (ASCII) [M_Export_6]
    &CSV-Format [M_Export_7]
    &DIF-Format [M_Export_8]
    vCard &4.0 (Adressbücher) [M_Export_VCard40]
    vCard &3.0 (ältere Telefone) [M_Export_VCard30]
    CSV-Format &UTF-8 (Tabellen) [M_Export_Utf8Csv]
    Datenbank-Format [M_ExportDatenbank]
      MS-&Access 1.1 [M_ExportAccess11]
      MS-&Access 2.0 [M_ExportAccess20]
      dBASE III [M_ExportFormat_0]
      dBASE IV [M_ExportFormat_1]
      dBASE 5.0 [M_ExportFormat_2]
      FoxPro 2.0 [M_ExportFormat_3]
      FoxPro 2.5 [M_ExportFormat_4]
      FoxPro 2.6 [M_ExportFormat_5]
      FoxPro 3.0 [M_ExportFormat_6]
      Paradox 3.X [M_ExportFormat_7]
      Paradox 4.X [M_ExportFormat_8]
      Paradox 5.X [M_ExportFormat_9]
  &Druckfunktionen [M_Druckfunktionen]
    &Report-Erstellung [M_Druck_0]
    &Report-Erstellung [M_Druck_1] disabled hidden
    &Etiketten-Generierung I [M_Druck_2]
    &Etiketten-Generierung II [M_Druck_3] disabled
    &Serienbrief-Funktion [M_Druck_4]
    ---- M_Druck_5
    &Druckereinrichtung [M_Druck_6] Ctrl+D
  ----
  &Beenden [M_Beenden]
&Adresse [M_DSFunktion]
  Datensatz &einfügen [M_DSEinfuegen] Ctrl+E
  Datensatz &kopieren [M_DSKopieren] Ctrl+K
  Datensatz &löschen [M_DSLoeschen] Ctrl+L
  ----
  Datensatz &ausdrucken [M_DSDrucken] Ctrl+A
  Datensatz e&xportieren [M_DSExport]
    Kopie Zwischenablage [M_DSZwischenablage] Ctrl+Z
    Kopie externes Programm [M_DSExternes] Ctrl+P disabled
  ----
  Datensätze &retten [M_DSRetten] Ctrl+R disabled
  Angabe &suchen [M_DSSuchen]
  Sonder&zeichen einfügen [M_DSSonderzeichen]
  An&rede-Automatik [M_AnredeAutomatik]
    [Titel] [M_AnredeAuto_1] unchecked
    [Titel] + [Nachname] [M_AnredeAuto_2] checked
    [Vorname] [M_AnredeAuto_3] unchecked
    deaktiviert [M_AnredeAuto_4] unchecked
  ----
  &Übersicht [M_Uebersicht] Ctrl+U
  Telefon-Nummer &wählen [M_DSWaehlen] Ctrl+T
&Hilfsliste [M_HilfsListe]
  Ansicht Titel [M_HilfsListeWahl_1] unchecked
  Ansicht Vorname [M_HilfsListeWahl_2] unchecked
  Ansicht Nachname [M_HilfsListeWahl_3] checked
  Ansicht Anrede [M_HilfsListeWahl_4] unchecked
  Ansicht Firma 1 [M_HilfsListeWahl_5] unchecked
  Ansicht Firma 2 [M_HilfsListeWahl_6] unchecked
  Ansicht Firma 3 [M_HilfsListeWahl_7] unchecked
  Ansicht Straße [M_HilfsListeWahl_8] unchecked
  Ansicht Postfach [M_HilfsListeWahl_9] unchecked
  Ansicht Plz [M_HilfsListeWahl_10] unchecked
  Ansicht Ort [M_HilfsListeWahl_11] unchecked
  Ansicht Land [M_HilfsListeWahl_12] unchecked
  Ansicht Telefon [M_HilfsListeWahl_13] unchecked
  Ansicht Telefax [M_HilfsListeWahl_14] unchecked
  Ansicht Notiz [M_HilfsListeWahl_15] unchecked
  ----
  Liste ausblenden [M_HilfsListeWahl_17] unchecked
&Optionen [M_Optionen]
  Grafik-&Mauszeiger [M_GrafikMauszeiger] unchecked
  ---- M_OptionenTrenner
  Oberfläche in &Rot [M_FarbeRot] checked
  Oberfläche in &Blau [M_FarbeBlau] unchecked
&Informationen [M_Informationen]
  &Dokumentation [M_Dokumentation]
  &System-Informationen [M_SystemInfo]
)")
                                     .split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < std::min(tree.size(), expected.size()); ++i)
        QCOMPARE(tree[i], expected[i]);
    QCOMPARE(tree.size(), expected.size());
}

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--second-program") == 0)
        return RunSecondProgram(argc, argv);
    QApplication app(argc, argv);
    TestAdrBuch test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_adrbuch.moc"
