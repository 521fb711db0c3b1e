// While a dialog waits for the user the pointer is the normal one, and the
// hourglass of the work around it comes back afterwards; the folder browser's
// buttons say what its prompt asks for; F1 opens the help in the main window,
// and a help opened from a modal window can be used while that window waits;
// the program's own help file tells what the program does.

#include "MainWindowFixture.h"
#include "ModalSteps.h"

#include "HelpWindow.h"
#include "QtPrompter.h"
#include "WaitCursor.h"
#include "frmAdrListe.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextBrowser>

#include <functional>

using namespace TestFiles;

namespace {

bool WaitCursorShown()
{
    const QCursor* c = QApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

// The help window on the screen (the last one, when more are), if any.
HelpWindow* ShownHelpWindow()
{
    HelpWindow* help = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* h = qobject_cast<HelpWindow*>(w); h && h->isVisible())
            help = h;
    return help;
}

} // namespace

class TestModalWait : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every kind of Qt prompter dialog waits with the normal pointer.
    void prompterWaitsWithTheNormalPointer_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("message") << 0;
        QTest::newRow("input") << 1;
        QTest::newRow("file") << 2;
        QTest::newRow("folder") << 3;
    }
    void prompterWaitsWithTheNormalPointer()
    {
        QFETCH(int, kind);
        QtPrompter prompter;
        WaitCursor work;
        bool pointerWhileWaiting = true;
        auto dialog = WhenModalShown([&](QWidget* modal) {
            pointerWhileWaiting = QApplication::overrideCursor() != nullptr;
            qobject_cast<QDialog*>(modal)->reject();
        });
        QString text;
        switch (kind) {
        case 0:
            prompter.message(QStringLiteral("Text"), MsgIcon::Question, MsgButtons::YesNo, kProgramTitle);
            break;
        case 1:
            prompter.inputText(QStringLiteral("Titel"), QStringLiteral("Frage"), text);
            break;
        case 2:
            prompter.fileDialog(FileDialogRequest{});
            break;
        case 3:
            prompter.chooseFolder(QStringLiteral("Ordner"));
            break;
        }
        QVERIFY(!pointerWhileWaiting);
        QVERIFY(WaitCursorShown()); // the work goes on with its hourglass
    }

    // The folder browser's prompt asks for the 'OK' button: it has one.
    void folderBrowserHasTheButtonItsPromptNames()
    {
        const QString prompt = QStringLiteral(
            "Wählen Sie bitte einen Ordner aus und aktivieren Sie dann die 'OK'-Schaltfläche...");
        QStringList buttons;
        QString title;
        auto browser = WhenModalShown([&](QWidget* modal) {
            title = modal->windowTitle();
            for (QPushButton* b : modal->findChild<QDialogButtonBox*>()->findChildren<QPushButton*>())
                buttons << b->text().remove(QLatin1Char('&'));
            qobject_cast<QDialog*>(modal)->reject();
        });
        QtPrompter prompter;
        QVERIFY(prompter.chooseFolder(prompt).isEmpty());
        QCOMPARE(title, prompt);
        QVERIFY2(buttons.contains(QStringLiteral("OK")), qPrintable(buttons.join(u'|')));
    }

    // From the main window: Ctrl+U's selection and the overview both wait with
    // the normal pointer; F1 in the overview opens a help that can be used
    // and closed while the overview stays open.
    void overviewWaitsAndItsHelpCanBeUsed()
    {
        Program program;
        QVERIFY(program.startOn(Records({Person("Müller"), Person("Schmidt")})));
        QVERIFY(TestFiles::Write(program.window->helpFile(), "<html><body>Hilfe</body></html>"));
        program.box(AdrSeg::Nachname)->setFocus();

        QStringList seen; // window name and whether the pointer was normal
        bool helpClosedWhileOverviewOpen = false;
        const auto note = [&](QWidget* modal) {
            seen << modal->objectName() +
                        (QApplication::overrideCursor() ? QStringLiteral(":busy") : QStringLiteral(":normal"));
        };
        ModalSequence windows(
            {{"the selection", [](QWidget* modal) { return modal->objectName() == QLatin1String("frmAdrAuswahl"); },
              [&](QWidget* modal) {
                  note(modal);
                  // The overview opens inside the click.
                  QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("BefExportStart_0")), Qt::LeftButton);
              }},
             {"the overview", Is<frmAdrListe>, [&](QWidget* modal) {
                  note(modal);
                  auto* overview = static_cast<frmAdrListe*>(modal);
                  // F1 is a shortcut of the overview's window: it must be the active
                  // one, and the key goes to its focused control, as a user's does.
                  overview->activateWindow();
                  // A window manager may leave it inactive: the wait for the
                  // focus below decides where the key goes.
                  (void)QTest::qWaitForWindowActive(overview);
                  for (int wait = 0; QApplication::focusWidget() == nullptr && wait < 100; ++wait)
                      QTest::qWait(20);
                  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : overview;
                  QTest::keyClick(target, Qt::Key_F1);
                  // The help window may need a turn of the event loop to show.
                  HelpWindow* window = nullptr;
                  for (int wait = 0; !window && wait < 100; ++wait) {
                      for (QWidget* w : QApplication::topLevelWidgets())
                          if (auto* h = qobject_cast<HelpWindow*>(w); h && h->isVisible())
                              window = h;
                      if (!window)
                          QTest::qWait(20);
                  }
                  if (!window)
                      qWarning() << "no help window; active" << QApplication::activeWindow() << "focus"
                                 << QApplication::focusWidget() << "target" << target;
                  if (window) {
                      QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("HelpClose")), Qt::LeftButton);
                      for (int wait = 0; window->isVisible() && wait < 100; ++wait)
                          QTest::qWait(20);
                      helpClosedWhileOverviewOpen = !window->isVisible() && overview->isVisible();
                  }
                  overview->reject();
              }}});
        QTest::keyClick(program.box(AdrSeg::Nachname), Qt::Key_U, Qt::ControlModifier);
        QCOMPARE(seen, (QStringList{QStringLiteral("frmAdrAuswahl:normal"), QStringLiteral("frmAdrListe:normal")}));
        QVERIFY(helpClosedWhileOverviewOpen);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // F1 in a segment box of the main window shows the help file.
    void helpKeyInTheMainWindow()
    {
        Program program;
        QVERIFY(program.startOn(Records({Person("Müller")})));
        QVERIFY(TestFiles::Write(program.window->helpFile(), "<html><body>Hilfe</body></html>"));
        QTest::keyClick(program.box(AdrSeg::Ort), Qt::Key_F1);
        HelpWindow* help = ShownHelpWindow();
        QVERIFY(help);
        QCOMPARE(help->browser()->source(), QUrl::fromLocalFile(program.window->helpFile()));
    }

    // The program's help file as the help window shows it: a second start
    // hands over its database, the default database of an installed copy is
    // among the user's data (the folder to back up), not in the settings
    // folder, letters print through the print dialog, and the keyboard's way
    // to dial is named.
    void theHelpFileTellsWhatTheProgramDoes()
    {
        Program program;
        QVERIFY(program.startOn(Records({Person("Müller")})));
        QFile::remove(program.window->helpFile());
        QVERIFY(QFile::copy(QStringLiteral(VENNACOR_HELP_FILE), program.window->helpFile()));
        QTest::keyClick(program.box(AdrSeg::Ort), Qt::Key_F1);
        HelpWindow* help = ShownHelpWindow();
        QVERIFY(help);
        QStringList blocks;
        for (QTextBlock b = help->browser()->document()->begin(); b.isValid(); b = b.next())
            blocks << b.text().simplified();
        auto blockWith = [&](const QString& words) {
            for (const QString& b : std::as_const(blocks))
                if (b.contains(words))
                    return b;
            return QString();
        };
        const QString all = blocks.join(QLatin1Char(' '));

        QVERIFY(!all.contains(QStringLiteral("Vennacor schon, kommt nur das laufende Programm nach vorn")));
        QVERIFY(blockWith(QStringLiteral("Läuft Vennacor schon"))
                    .contains(QStringLiteral("öffnet die angegebene Datenbank")));
        QVERIFY(blockWith(QStringLiteral("zweiter Aufruf")).contains(QStringLiteral("übergibt ihm die Datenbank")));

        // Wherever the default database is placed, no text puts it among the settings.
        QVERIFY(!all.contains(QStringLiteral("im Einstellungsordner des Programms")));
        QVERIFY(blockWith(QStringLiteral("Beim ersten Start ist das die Standard-Datenbank"))
                    .contains(QStringLiteral("~/.local/share/Vennacor/")));
        const QString network = blockWith(QStringLiteral("im Einstellungsordner ~/.config/Vennacor/"));
        QVERIFY(network.contains(
            QStringLiteral("Vennacor.WDB als Daten des Benutzers im Ordner ~/.local/share/Vennacor/")));
        QVERIFY(blockWith(QStringLiteral("eingeschränkt!")).contains(QStringLiteral("~/.local/share/Vennacor/")));
        for (const QString& b : std::as_const(blocks))
            QVERIFY2(!(b.contains(QStringLiteral("Vennacor.WDB")) &&
                       b.contains(QStringLiteral("~/.config/Vennacor/")) &&
                       !b.contains(QStringLiteral("~/.local/share/Vennacor/"))),
                     qPrintable(b));

        QVERIFY(blockWith(QStringLiteral("Brief mit den Platzhaltern")).contains(QStringLiteral("Druckdialog")));
        QVERIFY(blockWith(QStringLiteral("Adresse › Telefon-Nummer wählen")).contains(QStringLiteral("Strg+T")));
        QVERIFY(all.contains(QStringLiteral("Strg+F setzt den Cursor in das Feld „Suchbegriff:“")));
    }
};

QTEST_MAIN(TestModalWait)
#include "tst_modalwait.moc"
