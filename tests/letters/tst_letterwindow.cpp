// The form-letter window driven as a user drives it: opening on a new and on
// a stored template, "&Neu...", the title, closing; a mail merge into a PDF
// through the print dialog; the edit commands, the keys between segments,
// the distance boxes; importing text files at the body's capacity.

#include "FileHelpers.h"
#include "FileFaults.h"
#include "ModalSteps.h"
#include "PdfWords.h"
#include "PrintJob.h"
#include "StoreFixture.h"
#include "TemplateStore.h"
#include "frmSerbrief.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cerrno>
#include <QToolButton>

#include <memory>

using namespace TestFiles;

namespace {

const QString kToday = QStringLiteral("01.03.2024");

QString BoxText(QWidget* w)
{
    if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        return m->toPlainText();
    return qobject_cast<QLineEdit*>(w)->text();
}

} // namespace

class TestLetterWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<StoreEnv> store;
    std::unique_ptr<frmSerbrief> window;

    QString folder() const { return store->dir.path() + QLatin1Char('/'); }
    int helpShown = 0;
    frmSerbrief& open()
    {
        LetterWindowContext context;
        context.showHelp = [this] { ++helpShown; };
        context.dataFolder = folder();
        context.db = &store->db;
        context.addressCount = store->db.liveCount;
        context.pdfFolder = folder();
        context.today = kToday;
        window = std::make_unique<frmSerbrief>(store->prompter, context);
        window->show();
        QApplication::setActiveWindow(window.get());
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("the letter window is not active");
        return *window;
    }
    QWidget* segment(int i) const { return window->findChild<QWidget*>(QStringLiteral("TxtSerbrief_%1").arg(i)); }
    QPlainTextEdit* body() const { return qobject_cast<QPlainTextEdit*>(segment(8)); }
    QLineEdit* box(const QString& name) const { return window->findChild<QLineEdit*>(name); }
    void run(const char* action) const
    {
        QAction* a = window->findChild<QAction*>(QLatin1String(action));
        QVERIFY2(a, action);
        a->trigger();
    }
    void close()
    {
        run("M_Brief_14");
        window.reset();
    }
    void threeAddresses()
    {
        store->start({Record(Segments({{AdrSeg::Titel, QStringLiteral("Herrn")},
                                       {AdrSeg::Nachname, QStringLiteral("Meier")},
                                       {AdrSeg::Anrede, QStringLiteral("er Herr Meier")},
                                       {AdrSeg::Ort, QStringLiteral("Bonn")}})),
                      Record(Segments({{AdrSeg::Titel, QStringLiteral("Frau")},
                                       {AdrSeg::Nachname, QStringLiteral("Schulz")},
                                       {AdrSeg::Anrede, QStringLiteral("e Frau Schulz")},
                                       {AdrSeg::Ort, QStringLiteral("Köln")}})),
                      Record(Segments({{AdrSeg::Firma1, QStringLiteral("Muster GmbH")},
                                       {AdrSeg::Ort, QStringLiteral("Aachen")}}))});
    }

private Q_SLOTS:
    void init() { store = std::make_unique<StoreEnv>(); }
    void cleanup()
    {
        window.reset();
        store.reset();
    }

    // F1 in any box and the help button show the program's help.
    void helpFromKeyAndButton()
    {
        threeAddresses();
        helpShown = 0;
        open();
        segment(8)->setFocus();
        QTest::keyClick(segment(8), Qt::Key_F1);
        QCOMPARE(helpShown, 1);
        auto* button = window->findChild<QToolButton*>(QStringLiteral("BefSerbrief_7"));
        QVERIFY(button);
        button->click();
        QCOMPARE(helpShown, 2);
    }

    void opensDefaultsAndKeepsThemAcrossClosing()
    {
        threeAddresses();
        frmSerbrief& w = open();
        QCOMPARE(w.windowTitle(), QString());
        QCOMPARE(BoxText(segment(5)), kToday);
        QCOMPARE(BoxText(segment(6)), QStringLiteral("Betr.:\t\n\t\n"));
        QCOMPARE(BoxText(segment(7)), QStringLiteral("Sehr geehrt"));
        QCOMPARE(box(QStringLiteral("TxtObererRand_0"))->text(), QStringLiteral("01,70"));
        QCOMPARE(box(QStringLiteral("TxtLinkerRand_1"))->text(), QStringLiteral("11,00"));
        QCOMPARE(box(QStringLiteral("TxtSBVonBis_0"))->text(), QStringLiteral("1"));
        QCOMPARE(box(QStringLiteral("TxtSBVonBis_1"))->text(), QStringLiteral("3"));
        QVERIFY(w.windowFlags() & Qt::FramelessWindowHint ? false : true);
        QCOMPARE(w.size(), w.minimumSize());
        QCOMPARE(w.size(), w.maximumSize());

        // Every control is named for a screen reader; boxes are buddies of captions.
        for (QWidget* c : w.findChildren<QWidget*>()) {
            if (c->objectName().startsWith(QLatin1String("qt_")))
                continue;
            if (qobject_cast<QLineEdit*>(c) || qobject_cast<QPlainTextEdit*>(c) || qobject_cast<QAbstractButton*>(c))
                QVERIFY2(!c->accessibleName().isEmpty() || !c->property("text").toString().isEmpty(),
                         qPrintable(c->objectName()));
        }
        int buddies = 0;
        for (QLabel* l : w.findChildren<QLabel*>())
            buddies += l->buddy() ? 1 : 0;
        QCOMPARE(buddies, 12);

        // Typed text is stored; Esc is "&Beenden".
        segment(0)->setFocus();
        QTest::keyClicks(segment(0), QStringLiteral("Firma Nord"));
        QTest::keyClick(segment(0), Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        window.reset();
        QCOMPARE(GetFileAttributes(TemplateStorePath(folder())), kAttrReadOnly);
        QVERIFY(store->prompter.messages.isEmpty());

        open();
        QCOMPARE(window->windowTitle(), QStringLiteral("Brief vom 01.03.2024"));
        QCOMPARE(BoxText(segment(0)), QStringLiteral("Firma Nord"));
        QCOMPARE(GetFileAttributes(TemplateStorePath(folder())), kAttrArchive);
    }

    // A template that cannot be stored (another program holds the store)
    // keeps the window open with the letter when the user says so; the
    // next "&Beenden" stores it. Saying "Nein" lets the window close.
    void failedSaveKeepsTheWindow_data()
    {
        QTest::addColumn<bool>("keepEditing");
        QTest::newRow("Ja: the window stays") << true;
        QTest::newRow("Nein: the window closes") << false;
    }
    void failedSaveKeepsTheWindow()
    {
        QFETCH(bool, keepEditing);
        open();
        body()->setFocus();
        QTest::keyClicks(body(), QStringLiteral("Liebe Kunden"));
        const QString path = TemplateStorePath(folder());
        {
            std::unique_ptr<DbDatabase> holder;
            QVERIFY(!DefaultDbEngine().openDatabase(path, {.exclusive = true}, holder));
            store->prompter.answers.enqueue(keepEditing ? MsgAnswer::Yes : MsgAnswer::No);
            run("M_Brief_14");
        }
        QCOMPARE(store->prompter.messages.size(), 1);
        const ShownMessage& m = store->prompter.messages[0];
        QVERIFY2(m.text.startsWith(QStringLiteral("Die Briefvorlage kann nicht gespeichert werden!\r\n") + path),
                 qPrintable(m.text));
        QVERIFY(m.text.endsWith(QStringLiteral("\r\n\r\nMöchten Sie den Brief weiter bearbeiten?\r\n"
                                               "Mit \"Nein\" wird das Fenster ohne Speichern geschlossen.")));
        QCOMPARE(m.buttons, MsgButtons::YesNo);
        QCOMPARE(m.icon, MsgIcon::Critical);
        QCOMPARE(window->isVisible(), keepEditing);
        // The store stays writable for the next attempt.
        QCOMPARE(GetFileAttributes(path), kAttrArchive);
        if (keepEditing) {
            QCOMPARE(body()->toPlainText(), QStringLiteral("Liebe Kunden"));
            close();
            QCOMPARE(GetFileAttributes(path), kAttrReadOnly);
        }
        window.reset();
        open();
        QCOMPARE(BoxText(segment(8)), keepEditing ? QStringLiteral("Liebe Kunden") : QString());
    }

    void newLetterAsksFirst_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes") << true;
        QTest::newRow("No") << false;
    }
    void newLetterAsksFirst()
    {
        QFETCH(bool, yes);
        open();
        store->prompter.answers.enqueue(yes ? MsgAnswer::Yes : MsgAnswer::No);
        window->findChild<QToolButton*>(QStringLiteral("BefSerbrief_0"))->click();
        QCOMPARE(store->prompter.messages.size(), 1);
        const ShownMessage& m = store->prompter.messages[0];
        QCOMPARE(m.text, QStringLiteral("Möchten Sie die Text-Felder wirklich löschen?"));
        QCOMPARE(m.title, QStringLiteral("Meldung"));
        QCOMPARE(m.buttons, MsgButtons::YesNo);
        QCOMPARE(BoxText(segment(7)), yes ? QString() : QStringLiteral("Sehr geehrt"));
        QCOMPARE(box(QStringLiteral("TxtObererRand_0"))->text(), QStringLiteral("01,70"));
        close();
        open();
        QCOMPARE(BoxText(segment(7)), yes ? QString() : QStringLiteral("Sehr geehrt"));
    }

    void titleInput()
    {
        open();
        store->prompter.inputs << QStringLiteral("Angebot Frühjahr") << QString();
        run("M_Brief_5");
        QCOMPARE(window->windowTitle(), QStringLiteral("Angebot Frühjahr"));
        run("M_Brief_5"); // cancelled: the title stays
        QCOMPARE(window->windowTitle(), QStringLiteral("Angebot Frühjahr"));
        close();
        open();
        QCOMPARE(window->windowTitle(), QStringLiteral("Angebot Frühjahr"));
    }

    void mailMergeIntoPdf()
    {
        threeAddresses();
        open();
        body()->setPlainText(QStringLiteral("wir laden Sie ein."));
        box(QStringLiteral("TxtSBVonBis_1"))->setText(QStringLiteral("9"));
        const QString pdf = folder() + QStringLiteral("brief.pdf");
        store->prompter.answers.enqueue(MsgAnswer::Ok);
        store->prompter.chosenFiles.enqueue(pdf);
        auto printDialog = WhenModalShown([](QWidget* modal) {
            QPushButton* b = modal->findChild<QPushButton*>(QLatin1String(kPdfButtonName));
            QVERIFY(b);
            b->click();
        });
        window->findChild<QToolButton*>(QStringLiteral("BefSerbrief_5"))->click();
        QCOMPARE(store->prompter.messages.value(0).text, ConfirmRunText(LetterRunMode::MailMerge));
        QCOMPARE(box(QStringLiteral("TxtSBVonBis_1"))->text(), QStringLiteral("3"));
        const QString text = PdfText(pdf);
        QCOMPARE(text.count(QLatin1Char('\f')), 3);
        const QStringList pages = text.split(QLatin1Char('\f'));
        QVERIFY(pages[0].contains(QStringLiteral("Sehr geehrter Herr Meier,")));
        QVERIFY(pages[1].contains(QStringLiteral("Sehr geehrte Frau Schulz,")));
        QVERIFY(pages[2].contains(QStringLiteral("Aachen")));
        for (int k = 0; k < 3; ++k)
            QVERIFY(pages[k].contains(QStringLiteral("wir laden Sie ein.")));
    }

    void editCommands()
    {
        open();
        QPlainTextEdit* b = body();
        b->setFocus();
        QTest::keyClicks(b, QStringLiteral("eins zwei"));
        QCOMPARE(window->focusedSegment(), 8);
        QTextCursor c = b->textCursor();
        c.setPosition(0);
        c.setPosition(4, QTextCursor::KeepAnchor);
        b->setTextCursor(c);
        run("M_Bearbeiten_3"); // copy
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("eins"));
        run("M_Bearbeiten_2"); // cut
        QCOMPARE(b->toPlainText(), QStringLiteral(" zwei"));
        b->moveCursor(QTextCursor::End);
        run("M_Bearbeiten_4"); // paste
        QCOMPARE(b->toPlainText(), QStringLiteral(" zweieins"));
        run("M_Bearbeiten_6"); // select all, then delete
        run("M_Bearbeiten_5");
        QCOMPARE(b->toPlainText(), QString());
        run("M_Bearbeiten_0"); // undo
        QCOMPARE(b->toPlainText(), QStringLiteral(" zweieins"));
        QVERIFY(store->prompter.messages.isEmpty());

        // Nothing selected: cut, delete and sort refuse; copy empties the clipboard.
        for (const char* item : {"M_Bearbeiten_2", "M_Bearbeiten_5", "M_Bearbeiten_10"}) {
            store->prompter.clear();
            run(item);
            QCOMPARE(store->prompter.lastText(), QStringLiteral("Sie haben keinen Textbereich markiert!"));
        }
        run("M_Bearbeiten_3");
        QCOMPARE(QApplication::clipboard()->text(), QString());

        // Sorting the selected lines.
        b->setPlainText(QStringLiteral("apfel\nZebra\nÄpfel"));
        run("M_Bearbeiten_6");
        run("M_Bearbeiten_10");
        QCOMPARE(b->toPlainText(), QStringLiteral("Zebra\napfel\nÄpfel\n"));
        QCOMPARE(window->letter().segment(8), QStringLiteral("Zebra\r\napfel\r\nÄpfel\r\n"));

        // A one-line segment offers no sort.
        segment(2)->setFocus();
        QMenu* menu = window->findChild<QMenu*>(QStringLiteral("M_Bearbeiten"));
        qobject_cast<QLineEdit*>(segment(2))->setText(QStringLiteral("ab"));
        qobject_cast<QLineEdit*>(segment(2))->selectAll();
        Q_EMIT menu->aboutToShow();
        QVERIFY(!window->findChild<QAction*>(QStringLiteral("M_Bearbeiten_10"))->isEnabled());
        QVERIFY(window->findChild<QAction*>(QStringLiteral("M_Bearbeiten_3"))->isEnabled());
    }

    void keysBetweenSegmentsAndDistanceBoxes()
    {
        open();
        segment(2)->setFocus();
        QTest::keyClick(segment(2), Qt::Key_Return);
        QCOMPARE(window->focusedSegment(), 3);
        QTest::keyClick(segment(3), Qt::Key_Up);
        QCOMPARE(window->focusedSegment(), 2);
        segment(7)->setFocus();
        QTest::keyClick(segment(7), Qt::Key_PageDown);
        QCOMPARE(window->focusedSegment(), 8);
        body()->setPlainText(QStringLiteral("x\ny"));
        body()->moveCursor(QTextCursor::End);
        QTest::keyClick(body(), Qt::Key_Up); // not at the start: moves in the body
        QCOMPARE(window->focusedSegment(), 8);
        body()->moveCursor(QTextCursor::Start);
        QTest::keyClick(body(), Qt::Key_Up);
        QCOMPARE(window->focusedSegment(), 7);

        QLineEdit* top = box(QStringLiteral("TxtObererRand_0"));
        run("M_Format_1");
        top->clear();
        QTest::keyClicks(top, QStringLiteral("a1b,5.x"));
        QCOMPARE(top->text(), QStringLiteral("1,5."));
        QTest::mouseDClick(top, Qt::LeftButton);
        QCOMPARE(top->text(), QStringLiteral("01,70"));
        QLineEdit* to = box(QStringLiteral("TxtSBVonBis_1"));
        to->clear();
        QTest::keyClicks(to, QStringLiteral("1a2"));
        QCOMPARE(to->text(), QStringLiteral("12"));
    }

    void importAtCapacity_data()
    {
        QTest::addColumn<int>("bodyLength");
        QTest::addColumn<int>("fileLength");
        QTest::addColumn<int>("answer"); // -1 no question, 1 Yes, 0 No
        QTest::addColumn<int>("resultLength");
        QTest::newRow("fits") << 100 << 1000 << -1 << 1100;
        QTest::newRow("asks, Yes adds 439") << 61000 << 1000 << 1 << 61439;
        QTest::newRow("asks, No reads nothing") << 61000 << 1000 << 0 << 61000;
        QTest::newRow("61440 bytes into an empty body") << 0 << 61440 << -1 << 61440;
        QTest::newRow("61441 bytes refused") << 0 << 61441 << -1 << 0;
    }
    void importAtCapacity()
    {
        QFETCH(int, bodyLength);
        QFETCH(int, fileLength);
        QFETCH(int, answer);
        QFETCH(int, resultLength);
        open();
        body()->setPlainText(QString(bodyLength, QLatin1Char('b')));
        body()->moveCursor(QTextCursor::End);
        const QString file = folder() + QStringLiteral("BRIEF.TXT");
        QVERIFY(Write(file, QByteArray(fileLength, 'f')));
        store->prompter.chosenFiles.enqueue(file);
        if (answer >= 0)
            store->prompter.answers.enqueue(answer ? MsgAnswer::Yes : MsgAnswer::No);
        run("M_Brief_2");
        QCOMPARE(window->letter().segment(8).size(), resultLength);
        if (answer >= 0)
            QVERIFY(store->prompter.messages.value(0).text.startsWith(
                QStringLiteral("Die Datei kann nicht vollständig eingelesen wer-\r\n")));
        else if (fileLength > 61440)
            QCOMPARE(store->prompter.lastText(),
                     QStringLiteral("Die Datei kann nicht geöffnet werden,\r\nda sie größer als 60 kByte ist!"));
        else
            QVERIFY(store->prompter.messages.isEmpty());
    }

    // Windows-1252 text with CR LF in and out; an end-of-file mark ends the file.
    void textFiles()
    {
        open();
        const QString in = folder() + QStringLiteral("IN.TXT");
        QVERIFY(Write(in, QByteArray("Gr\xFC\xDF"
                                     "e\r\nzwei\r\n\x1A"
                                     "Rest")));
        store->prompter.chosenFiles.enqueue(in);
        run("M_Brief_7");
        QCOMPARE(window->letter().segment(8), QStringLiteral("Grüße\r\nzwei\r\n"));

        store->prompter.inputs << QStringLiteral("Titel");
        run("M_Brief_5");
        const QString out = folder() + QStringLiteral("Out.TXT");
        store->prompter.chosenFiles.enqueue(out);
        run("M_Brief_8");
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("Titel\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n01.03.2024\r\n\r\n"
                                         "Betr.:\t\r\n\t\r\n\r\n\r\nSehr geehrt\r\n\r\nGr\xFC\xDF"
                                         "e\r\nzwei\r\n\r\n\r\n"));
        f.close();

        // A flush to the disk that fails is reported, and the earlier file stays.
        const QByteArray earlier = Read(out);
        body()->setPlainText(QStringLiteral("neu"));
        store->prompter.chosenFiles.enqueue(out);
        store->prompter.messages.clear();
        FileFaults::Inject(FileFaults::Op::Sync, 1, EIO);
        run("M_Brief_8");
        FileFaults::Clear();
        QCOMPARE(store->prompter.lastText(),
                 QStringLiteral("Aktuelle Datei kann nicht gespeichert werden!\r\n") + SystemErrorText(EIO));
        QCOMPARE(Read(out), earlier);
    }
};

QTEST_MAIN(TestLetterWindow)
#include "tst_letterwindow.moc"
