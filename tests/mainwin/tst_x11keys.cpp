// The main window on a real X server: menu shortcuts pressed in a segment box
// run their commands instead of the line edit's own X11 editing keys, and
// the windows offer exactly their frame buttons to the window manager.

#include "MainWindowFixture.h"

#include "WindowFrame.h"
#include "frmAdrAuswahl.h"
#include "frmAdrListe.h"
#include "frmCmnDlg.h"
#include "frmSysInfo.h"
#include "frmVerzWahl.h"

#include <QGuiApplication>
#include <QClipboard>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>

#include "ModalSteps.h"

// Xlib last: its macros (None, Bool, KeyPress …) would clash with the headers above.
#include "XKeyboard.h"

using namespace TestFiles;

namespace {

// The _MOTIF_WM_HINTS of a shown window: flags, functions, decorations.
MotifHints WrittenHints(QWidget* window)
{
    MotifHints h;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    static const char kName[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof(kName) - 1, kName), nullptr);
    if (!atom)
        return h;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(window->winId()), atom->atom, atom->atom, 0, 5), nullptr);
    if (reply && xcb_get_property_value_length(reply) >= 12) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        h = {v[0], v[1], v[2]};
    }
    std::free(reply);
    std::free(atom);
    return h;
}

constexpr unsigned kFuncResize = 2, kFuncMinimise = 8, kFuncMaximise = 16, kFuncClose = 32;

} // namespace

class TestX11Keys : public QObject {
    Q_OBJECT

    XKeyboard keys;
    std::unique_ptr<Program> program;

    QLineEdit* nachname() const { return program->box(AdrSeg::Nachname); }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(keys.usable());
    }

    void init()
    {
        program = std::make_unique<Program>();
        QVERIFY(program->startOn(Records({Person("Müller", "Anna"), Person("Schmidt", "Bernd")})));
        program->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(program->window.get()));
        nachname()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), nachname());
        nachname()->setCursorPosition(0);
    }

    void cleanup() { program.reset(); }

    // Ctrl+U opens the overview's selection; the box keeps its text and the
    // address on disk stays as it was.
    void overviewKeyLeavesTheBox()
    {
        const QString before = nachname()->text();
        const QByteArray onDisk = Read(program->wdb());
        QString shown;
        QString textMeanwhile;
        auto selection = WhenModalShown([&](QWidget* modal) {
            shown = modal->objectName();
            textMeanwhile = nachname()->text();
            qobject_cast<QDialog*>(modal)->reject();
        });
        keys.press({XK_Control_L, XK_u});
        QTRY_COMPARE(shown, QStringLiteral("frmAdrAuswahl"));
        QCOMPARE(textMeanwhile, before);
        QCOMPARE(nachname()->text(), before);
        QVERIFY(!program->window->database().IsRecordChanged());
        program->window->SaveIfChanged();
        QCOMPARE(Read(program->wdb()), onDisk);
    }

    // Each menu key in a segment box: the command runs, or (disabled) the key
    // does nothing; the box never edits with it.
    void menuKeysInASegmentBox_data()
    {
        QTest::addColumn<KeySym>("key");
        QTest::addColumn<int>("addedAddresses");
        QTest::addColumn<QString>("nachnameAfter");
        QTest::newRow("Ctrl+E inserts a blank address") << KeySym(XK_e) << 1 << QString();
        QTest::newRow("Ctrl+K copies the address") << KeySym(XK_k) << 1 << QStringLiteral("Müller");
        QTest::newRow("Ctrl+D opens the printer set-up") << KeySym(XK_d) << 0 << QStringLiteral("Müller");
        QTest::newRow("Ctrl+A opens the print-font pane") << KeySym(XK_a) << 0 << QStringLiteral("Müller");
        QTest::newRow("Ctrl+Z copies to the clipboard") << KeySym(XK_z) << 0 << QStringLiteral("Müllerx");
    }
    void menuKeysInASegmentBox()
    {
        QFETCH(KeySym, key);
        QFETCH(int, addedAddresses);
        QFETCH(QString, nachnameAfter);
        if (key == XK_z) {
            // Something to undo: a typed letter at the end.
            nachname()->end(false);
            keys.press({XK_x});
            QTRY_COMPARE(nachname()->text(), QStringLiteral("Müllerx"));
        }
        const int before = program->window->database().liveCount;
        // The set-up and the print pane are dialogs: seen, then dismissed.
        QString dialog;
        ModalSteps dialogShown;
        if (key == XK_d || key == XK_a)
            dialogShown = WhenModalShown([&](QWidget* modal) {
                dialog = modal->windowTitle();
                qobject_cast<QDialog*>(modal)->reject();
            });
        QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
        keys.press({XK_Control_L, key});
        QTRY_COMPARE(program->window->database().liveCount, before + addedAddresses);
        if (key == XK_d)
            QTRY_COMPARE(dialog, QStringLiteral("Druckereinrichtung"));
        if (key == XK_a)
            QTRY_COMPARE(dialog, QStringLiteral("Drucken"));
        // The copy holds the typed letter: the address was saved first.
        if (key == XK_z)
            QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Anna Müllerx\r\n"));
        QTest::qWait(100); // a wrong edit would have arrived by now
        QCOMPARE(nachname()->text(), nachnameAfter);
        QVERIFY(!nachname()->hasSelectedText());
    }

    // The hints the window manager reads: exactly the buttons of each window.
    void frameButtons()
    {
        struct Case {
            const char* name;
            std::function<QWidget*()> make;
            unsigned functions; // of minimise, maximise, close, resize
        };
        frmAdrBuch* main = program->window.get();
        ScriptedPrompter prompter;
        OverviewContext context{QStringLiteral("Vennacor"), main, {}, {}};
        const std::vector<Case> cases = {
            {"frmAdrBuch", [&] { return main; }, kFuncMinimise | kFuncClose},
            {"frmCmnDlg", [&] { return &main->commonDialog(); }, 0},
            {"frmSysInfo", [&] { return new frmSysInfo(SysInfo::Facts{}, main); }, 0},
            {"frmVerzWahl", [&] { return new frmVerzWahl(main, {QStringLiteral("/")}, QStringLiteral("/")); },
             kFuncResize},
            {"frmAdrAuswahl", [&] { return new frmAdrAuswahl(QStringLiteral("Vennacor"), main); }, kFuncClose},
            {"frmAdrListe", [&] { return new frmAdrListe(prompter, context); },
             kFuncMaximise | kFuncClose | kFuncResize},
        };
        for (const Case& c : cases) {
            QWidget* w = c.make();
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
            const MotifHints h = WrittenHints(w);
            QVERIFY2(h.flags & 1, c.name); // the functions are given, not "all"
            QCOMPARE(h.functions & (kFuncMinimise | kFuncMaximise | kFuncClose | kFuncResize), c.functions);
            if (w != main) {
                w->hide();
                if (w != &main->commonDialog())
                    delete w;
            }
        }
        // The fixed-size main window tells the manager it cannot be resized.
        QCOMPARE(main->minimumSize(), main->maximumSize());
    }
};

QTEST_MAIN(TestX11Keys)
#include "tst_x11keys.moc"
