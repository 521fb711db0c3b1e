// What a screen reader gets from the main window and the help window on a
// real X server: the roles, names, states and actions of Qt's accessibility
// interfaces, and the events the windows send as the user works (caught by
// an update handler, where the platform bridge would hand them on): the
// toolbar's buttons can be pressed, the help text is named and tells its
// links and searches, a move to another address is announced where the user
// types, and the Telefon box dials from the keyboard.

#include "MainWindowFixture.h"

#include "Dialling.h"
#include "HelpWindow.h"
#include "ModalSteps.h"

#include <QAccessible>
#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QTextBrowser>

#include <vector>

// Xlib last: its macros (None, Bool, KeyPress …) would clash with the headers above.
#include "XKeyboard.h"

using namespace TestFiles;

namespace {

struct Heard {
    QAccessible::Event type;
    QObject* object;
    QString name;
    QString description;
};

std::vector<Heard>& Log()
{
    static std::vector<Heard> log;
    return log;
}

void Record(QAccessibleEvent* event)
{
    QAccessibleInterface* a = event->accessibleInterface();
    Log().push_back({event->type(), event->object(), a ? a->text(QAccessible::Name) : QString(),
                     a ? a->text(QAccessible::Description) : QString()});
}

// Whether an event of `type` reached the reader for `object` while its
// description was `description`.
bool HeardDescription(QObject* object, const QString& description)
{
    for (const Heard& h : Log())
        if (h.object == object && h.description == description &&
            (h.type == QAccessible::DescriptionChanged || h.type == QAccessible::Focus))
            return true;
    return false;
}

bool HeardFocus(QObject* object)
{
    for (const Heard& h : Log())
        if (h.object == object && h.type == QAccessible::Focus)
            return true;
    return false;
}

QAccessibleInterface* Accessible(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

class RecordingDialler final : public Dialler {
public:
    QStringList numbers;
    int dial(const QString& number) override
    {
        numbers << number;
        return DialResult::Done;
    }
};

// The access keys of the captions in `texts`, in lower case.
QString AccessKeys(const QStringList& texts)
{
    QString keys;
    for (const QString& t : texts) {
        const qsizetype at = t.indexOf(QLatin1Char('&'));
        if (at >= 0 && at + 1 < t.size() && t.at(at + 1) != QLatin1Char('&'))
            keys += t.at(at + 1).toLower();
    }
    return keys;
}

const char kHelpPage[] = "<html><head><title>Hilfe</title></head><body>"
                         "<p><a href=\"#export\">Export</a> &middot; <a href=\"#import\">Import</a></p>"
                         "<h2><a name=\"export\"></a>Export</h2><p>Die Etiketten stehen hier.</p>"
                         "<h2><a name=\"import\"></a>Import</h2><p>Ende.</p></body></html>";

} // namespace

class TestScreenReader : public QObject {
    Q_OBJECT

    XKeyboard keys;
    std::unique_ptr<Program> program;

    HelpWindow* openHelp()
    {
        program->box(AdrSeg::Ort)->setFocus();
        keys.press({XK_F1});
        HelpWindow* help = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* h = qobject_cast<HelpWindow*>(w); h && h->isVisible())
                    help = h;
            return help && help->isActiveWindow();
        });
        return shown ? help : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(keys.usable());
        QAccessible::installUpdateHandler(Record);
        QAccessible::setActive(true);
    }

    void init()
    {
        Log().clear();
        program = std::make_unique<Program>();
        QVERIFY(program->startOn(Records({Person("Albers", "Anna"), Person("Bauer", "Bernd"), Person("Claus")})));
        program->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(program->window.get()));
        program->box(AdrSeg::Nachname)->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), program->box(AdrSeg::Nachname));
    }

    void cleanup() { program.reset(); }

    // Each toolbar button is a push button named by its tooltip and described
    // by its status text; pressing it runs its command as a click does, and it
    // stays out of the focus so the segment box keeps it.
    void toolbarButtonsArePushButtons()
    {
        const QStringList tooltips = {"Datenbank neu anlegen",
                                      "Datenbank laden",
                                      "Datenbank kopieren",
                                      "Sortieren",
                                      "Leere Vorlage",
                                      "Adresse kopieren",
                                      "Adresse löschen",
                                      "Drucken",
                                      "Suchen",
                                      "Sonderzeichen",
                                      "Übersicht",
                                      "Etiketten",
                                      "Serienbrief",
                                      "Druckereinrichtung",
                                      "Informationen",
                                      "Beenden"};
        for (int i = 0; i < 16; ++i) {
            auto* button = program->find<QWidget>(QStringLiteral("BefMenueSymbol_%1").arg(i));
            QAccessibleInterface* a = Accessible(button);
            QVERIFY(a);
            QCOMPARE(a->role(), QAccessible::Button);
            QCOMPARE(a->text(QAccessible::Name), tooltips[i]);
            QVERIFY(!a->text(QAccessible::Description).isEmpty());
            QVERIFY(!a->state().disabled);
            QVERIFY(!a->state().focusable);
            QVERIFY(a->actionInterface());
            QCOMPARE(a->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
        }
        QCOMPARE(Accessible(program->find<QWidget>(QStringLiteral("BefMenueSymbol_8")))->text(QAccessible::Description),
                 QStringLiteral("Datensatz-Operation: Suchen eines Eintrages"));

        // "Leere Vorlage" inserts a blank address.
        auto press = [&](int i) {
            Accessible(program->find<QWidget>(QStringLiteral("BefMenueSymbol_%1").arg(i)))
                ->actionInterface()
                ->doAction(QAccessibleActionInterface::pressAction());
        };
        press(4);
        QCOMPARE(program->window->database().liveCount, 4);
        QCOMPARE(program->label(6), QStringLiteral("4"));

        // "Suchen" asks for the search term.
        QString asked;
        auto search = WhenModalShown([&](QWidget* modal) {
            asked = modal->objectName();
            modal->close();
        });
        press(8);
        QTRY_COMPARE(asked, QStringLiteral("frmCmnDlg"));
    }

    // The help window is a window named by its title; its text is named, a
    // link that Tab reaches is told, and Tab goes on past the links to the
    // find row and the close button.
    void helpWindowTellsItsLinksAndReachesClose()
    {
        QVERIFY(Write(program->window->helpFile(), kHelpPage));
        HelpWindow* help = openHelp();
        QVERIFY(help);
        QAccessibleInterface* window = Accessible(help);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Vennacor - Dokumentation"));
        QTextBrowser* text = help->browser();
        QCOMPARE(Accessible(text)->text(QAccessible::Name), QStringLiteral("Dokumentation"));
        QTRY_COMPARE(QApplication::focusWidget(), text);

        keys.press({XK_Tab});
        QTRY_COMPARE(text->textCursor().selectedText(), QStringLiteral("Export"));
        QTRY_VERIFY(HeardDescription(text, QStringLiteral("Verweis: Export")));
        keys.press({XK_Tab});
        QTRY_VERIFY(HeardDescription(text, QStringLiteral("Verweis: Import")));

        // Past the last link: the find box, the two search buttons, Schließen.
        auto* close = help->findChild<QPushButton*>(QStringLiteral("HelpClose"));
        for (int i = 0; i < 6 && QApplication::focusWidget() != close; ++i) {
            keys.press({XK_Tab});
            QTest::qWait(50);
        }
        QTRY_COMPARE(QApplication::focusWidget(), close);
        QVERIFY(HeardFocus(close));
        keys.press({XK_space});
        QTRY_VERIFY(!help->isVisible());
    }

    // Ctrl+F goes to the find box; Enter selects the match in the text and
    // tells its paragraph where the focus is; a term not in the text says so.
    // The window's access keys are all different.
    void helpWindowFinds()
    {
        QVERIFY(Write(program->window->helpFile(), kHelpPage));
        HelpWindow* help = openHelp();
        QVERIFY(help);
        keys.press({XK_Control_L, XK_f});
        auto* box = help->findChild<QLineEdit*>(QStringLiteral("HelpFind"));
        QVERIFY(box);
        QTRY_COMPARE(QApplication::focusWidget(), box);
        QCOMPARE(Accessible(box)->text(QAccessible::Name), QStringLiteral("Suchbegriff"));

        QTest::keyClicks(box, QStringLiteral("etiketten"));
        keys.press({XK_Return});
        QTRY_COMPARE(help->browser()->textCursor().selectedText(), QStringLiteral("Etiketten"));
        QVERIFY(HeardDescription(box, QStringLiteral("Die Etiketten stehen hier.")));
        QCOMPARE(QApplication::focusWidget(), box);

        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("Adressbuch"));
        keys.press({XK_Return});
        const QString notFound = QStringLiteral("Der Suchbegriff konnte nicht gefunden werden!");
        auto* result = help->findChild<QLabel*>(QStringLiteral("HelpFindResult"));
        QTRY_COMPARE(result->text(), notFound);
        QVERIFY(result->isVisible());
        QCOMPARE(Accessible(result)->text(QAccessible::Name), notFound);
        QVERIFY(HeardDescription(box, notFound));

        QStringList captions;
        for (QLabel* l : help->findChildren<QLabel*>())
            captions << l->text();
        for (QPushButton* b : help->findChildren<QPushButton*>())
            captions << b->text();
        const QString access = AccessKeys(captions);
        QCOMPARE(access.size(), 4);
        for (QChar c : access)
            QCOMPARE(access.count(c), 1);
    }

    // Page Down in a segment box: the box that has the focus tells the new
    // position and the count, and the position label keeps the number as its name.
    void moveIsAnnouncedInTheFocusedBox()
    {
        QLineEdit* box = program->box(AdrSeg::Nachname);
        QCOMPARE(Accessible(box)->text(QAccessible::Description), QStringLiteral("Datensatz 1 von 3"));
        keys.press({XK_Next});
        QTRY_COMPARE(program->label(6), QStringLiteral("2"));
        QVERIFY(HeardDescription(box, QStringLiteral("Datensatz 2 von 3")));
        QCOMPARE(QApplication::focusWidget(), box);
        QCOMPARE(Accessible(program->find<QLabel>(QStringLiteral("BezDateiInfo_6")))->text(QAccessible::Name),
                 QStringLiteral("2"));

        // A new address counts too.
        keys.press({XK_Control_L, XK_e});
        QTRY_COMPARE(program->window->database().liveCount, 4);
        QLineEdit* focused = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(focused);
        QCOMPARE(Accessible(focused)->text(QAccessible::Description),
                 QStringLiteral("Datensatz ") + program->label(6) + QStringLiteral(" von 4"));
    }

    // "Telefon-Nummer &wählen" (Ctrl+T) in the "&Adresse" menu dials the
    // Telefon box from any segment box; its key and access key clash with no
    // other of the window, and Enter and the arrows keep their moves.
    void dialFromTheKeyboard()
    {
        auto dialler = std::make_unique<RecordingDialler>();
        RecordingDialler* dialled = dialler.get();
        program->window->setDialler(std::move(dialler));
        program->box(AdrSeg::Telefon)->setText(QStringLiteral(" 0123 / 45-67 "));
        program->box(AdrSeg::Nachname)->setFocus();

        auto* item = program->find<QAction>(QStringLiteral("M_DSWaehlen"));
        QVERIFY(item);
        QCOMPARE(item->text(), QStringLiteral("Telefon-Nummer &wählen"));
        QCOMPARE(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
        keys.press({XK_Control_L, XK_t});
        QTRY_COMPARE(dialled->numbers, QStringList{QStringLiteral("0123 / 45-67")});
        QCOMPARE(program->box(AdrSeg::Nachname)->text(), QStringLiteral("Albers"));

        QStringList shortcuts;
        for (QAction* a : program->window->findChildren<QAction*>())
            if (!a->shortcut().isEmpty())
                shortcuts << a->shortcut().toString();
        for (const QString& s : shortcuts)
            QVERIFY2(shortcuts.count(s) == 1, qPrintable(s));
        auto* menu = program->find<QMenu>(QStringLiteral("M_DSFunktion"));
        QStringList captions;
        for (QAction* a : menu->actions())
            captions << a->text();
        QCOMPARE(AccessKeys(captions).count(QLatin1Char('w')), 1);

        keys.press({XK_Return});
        QTRY_COMPARE(QApplication::focusWidget(), program->box(AdrSeg::Anrede));
        keys.press({XK_Up});
        QTRY_COMPARE(QApplication::focusWidget(), program->box(AdrSeg::Nachname));
        QCOMPARE(dialled->numbers.size(), 1);
    }
};

QTEST_MAIN(TestScreenReader)
#include "tst_screenreader.moc"
