// The label parameter pane of the selection dialog, driven as the user
// drives it while it runs modally: its controls and defaults, the keys of its
// boxes and how they move the focus, the row shift bar, the font choice, the
// range correction of "Start", and what it hands to the label run.

#include "LabelParameterPane.h"
#include "PrinterFont.h"
#include "ModalSteps.h"
#include "UserInput.h"
#include "frmAdrAuswahl.h"

#include <QAccessible>
#include <QApplication>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <optional>

namespace {

const QString kDatabase = QStringLiteral("KUNDEN.WDB");
constexpr int kLabels = 12;

struct Session {
    frmAdrAuswahl dialog{QStringLiteral("Vennacor")};
    // Shown by the dialog, as the main window hands it over.
    LabelParameterPane* pane = new LabelParameterPane(&dialog);
    int calls = 0;
    LabelParameters handed;
    // What the run does while the pane is on screen; gives whether it went ahead.
    std::function<bool(LabelParameters&, const LabelProgress&)> during;

    Session()
    {
        dialog.setLabelPane(pane);
        pane->setLabelHandler([this](LabelParameters& params, const LabelProgress& progress) {
            ++calls;
            handed = params;
            return during ? during(params, progress) : true;
        });
    }

    template <typename T> T* find(const QString& name) const
    {
        T* child = dialog.findChild<T*>(name);
        if (!child)
            qWarning("no control %s", qPrintable(name));
        return child;
    }
    QLineEdit* top(int j) const { return find<QLineEdit>(QStringLiteral("ObererRandText_%1").arg(j)); }
    QLineEdit* range(int i) const { return find<QLineEdit>(QStringLiteral("TxtEtiVonBis_%1").arg(i)); }
    QLineEdit* left(int k) const { return find<QLineEdit>(QStringLiteral("LinkerRandText_%1").arg(k)); }
    QScrollBar* bar() const { return find<QScrollBar>(QStringLiteral("ObererRandScrollBar")); }
    QRadioButton* output(int i) const { return find<QRadioButton>(QStringLiteral("OptEtiAusgabe_%1").arg(i)); }
    QPushButton* button(int i) const { return find<QPushButton>(QStringLiteral("BefEtiAusgabe_%1").arg(i)); }
    QStringList tops() const
    {
        QStringList texts;
        for (int j = 0; j < kLabelRows; ++j)
            texts << top(j)->text();
        return texts;
    }

    // Opens the label pane; steps drive it. A pane still open after the
    // steps is cancelled, and the run counts as failed.
    bool run(int liveCount, const std::function<void()>& steps, const QString& database = kDatabase)
    {
        return RunModal([&] { dialog.runCommand(kLabels, database, liveCount); }, [&](QWidget*) { steps(); },
                        [this](QWidget* modal) { return modal == &dialog; });
    }
};

const QStringList kDefaultTops = {"01,40", "05,50", "09,60", "13,70", "17,80", "21,90", "26,00", ""};

QString Name(QObject* o)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(o);
    return a ? a->text(QAccessible::Name) : QString();
}
QString Description(QObject* o)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(o);
    return a ? a->text(QAccessible::Description) : QString();
}

} // namespace

class TestLabelPane : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QAccessible::setActive(true); }
    // The printer's font, as a new run of the program starts with it.
    void init() { PrinterFont() = PrintFont(); }
    void controlsAndDefaults();
    void valuesKeptAndResetOnLoad();
    void boxKeys();
    void focusMovement_data();
    void focusMovement();
    void rowShiftBar();
    void fontChange();
    void startCorrectsTheRange_data();
    void startCorrectsTheRange();
    void refusedRunKeepsThePaneOpen();
    void screenReaderNames();
};

void TestLabelPane::controlsAndDefaults()
{
    Session s;
    QVERIFY(s.run(250, [&] {
        QCOMPARE(s.dialog.windowTitle(), QStringLiteral("Vennacor - Selektierung"));
        auto* pane = s.find<QFrame>(QStringLiteral("PanRahmen_2"));
        QVERIFY(pane->isVisible());
        QVERIFY(!s.find<QFrame>(QStringLiteral("PanRahmen_1"))->isVisible());
        QCOMPARE(s.dialog.size(), pane->size());

        QCOMPARE(s.find<QLabel>(QStringLiteral("BezEtiStatus"))->text(),
                 QStringLiteral("Parameter für das Etikettenformat"));
        QVERIFY(s.find<QLabel>(QStringLiteral("BezEtiStatus"))->parentWidget() ==
                s.find<QFrame>(QStringLiteral("PanEtiStatus")));
        const QStringList rows = {" Etikette I", " Etikette II", " Etikette III", " Etikette IV",
                                  " Etikette V", " Etikette VI", " Etikette VII", " Etikette VIII"};
        for (int j = 0; j < kLabelRows; ++j) {
            auto* caption = s.find<QLabel>(QStringLiteral("BezObererRand_%1").arg(j));
            QCOMPARE(caption->text(), rows[j]);
            QCOMPARE(caption->buddy(), s.top(j));
            QCOMPARE(s.find<QLabel>(QStringLiteral("BezObererRandCm_%1").arg(j))->text(), QStringLiteral(" cm"));
            QCOMPARE(s.top(j)->maxLength(), 6);
            // The rows lie one under the other, the bar beside them.
            if (j > 0)
                QVERIFY(s.top(j)->y() > s.top(j - 1)->y());
            QVERIFY(s.bar()->x() > s.top(j)->x());
        }
        QCOMPARE(s.tops(), kDefaultTops);
        QCOMPARE(s.find<QLabel>(QStringLiteral("BezLinkerRand_0"))->text(), QStringLiteral(" Etikettenspalte I"));
        QCOMPARE(s.find<QLabel>(QStringLiteral("BezLinkerRand_1"))->text(), QStringLiteral(" Etikettenspalte II"));
        QCOMPARE(s.find<QLabel>(QStringLiteral("BezLinkerRand_1"))->buddy(), s.left(1));
        QCOMPARE(s.left(0)->text(), QStringLiteral("00,70"));
        QCOMPARE(s.left(1)->text(), QStringLiteral("11,00"));
        QCOMPARE(s.find<QLabel>(QStringLiteral("PanEtiVonBis_0"))->text(), QStringLiteral("Export von:"));
        QCOMPARE(s.find<QLabel>(QStringLiteral("PanEtiVonBis_1"))->text(), QStringLiteral("bis:"));
        QCOMPARE(s.range(0)->text(), QStringLiteral("1"));
        QCOMPARE(s.range(1)->text(), QStringLiteral("250"));
        QCOMPARE(s.range(1)->maxLength(), 5);

        const QStringList frames = {"Oberer Rand", "", "Linker Rand", "Schriftart", "Ausgabe"};
        for (int i = 0; i < frames.size(); ++i)
            QCOMPARE(s.find<QGroupBox>(QStringLiteral("FraEtikette_%1").arg(i))->title(), frames[i]);

        QCOMPARE(s.bar()->minimum(), 0);
        QCOMPARE(s.bar()->maximum(), 30);
        QCOMPARE(s.bar()->pageStep(), 10);
        QCOMPARE(s.bar()->singleStep(), 1);
        QCOMPARE(s.bar()->value(), 14);

        QCOMPARE(s.find<QLabel>(QStringLiteral("BezSchriftWahl_0"))->text(), QStringLiteral("Arial"));
        QCOMPARE(s.find<QLabel>(QStringLiteral("BezSchriftWahl_1"))->text(), QStringLiteral("10"));
        QCOMPARE(s.find<QPushButton>(QStringLiteral("PanSchriftWahl"))->text(), QStringLiteral("Ändern"));

        QCOMPARE(s.output(1)->text(), QStringLiteral("Drucker"));
        QCOMPARE(s.output(2)->text(), QStringLiteral("Zwischenablage"));
        QCOMPARE(s.output(3)->text(), QStringLiteral("-> KUNDEN.ETI"));
        QVERIFY(s.output(1)->isChecked());
        QCOMPARE(s.button(0)->text(), QStringLiteral("Start"));
        QCOMPARE(s.button(1)->text(), QStringLiteral("Abbruch"));
        QCOMPARE(s.dialog.focusWidget(), s.top(0));
        Click(s.button(1));
    }));
    QCOMPARE(s.calls, 0);

    // The file option names the file of the database opened: its name up to
    // its last period, with ".ETI".
    QVERIFY(s.run(
        3,
        [&] {
            QCOMPARE(s.output(3)->text(), QStringLiteral("-> adressen.alt.ETI"));
            Click(s.button(1));
        },
        QStringLiteral("adressen.alt.wdb")));
}

// Margins, font and output stay from one use to the next, the range is set
// anew; a window loaded again, or a double click on a margin frame, puts the
// margins and the bar back.
void TestLabelPane::valuesKeptAndResetOnLoad()
{
    Session s;
    QVERIFY(s.run(10, [&] {
        Retype(s.top(7), QStringLiteral("30,1"));
        Retype(s.left(1), QStringLiteral("10,5"));
        Retype(s.range(0), QStringLiteral("4"));
        s.bar()->setValue(20);
        Click(s.output(2));
        Click(s.button(1));
    }));
    // The bar went six steps down: every used row 0,60 cm down.
    QStringList shifted = {"02,00", "06,10", "10,20", "14,30", "18,40", "22,50", "26,60", "30,70"};
    QVERIFY(s.run(12, [&] {
        QCOMPARE(s.tops(), shifted);
        QCOMPARE(s.left(1)->text(), QStringLiteral("10,5"));
        QCOMPARE(s.bar()->value(), 20);
        QVERIFY(s.output(2)->isChecked());
        QCOMPARE(s.range(0)->text(), QStringLiteral("1"));
        QCOMPARE(s.range(1)->text(), QStringLiteral("12"));

        // Both margin groups answer a double click on either frame.
        QTest::mouseDClick(s.find<QGroupBox>(QStringLiteral("FraEtikette_2")), Qt::LeftButton, Qt::NoModifier,
                           QPoint(4, 4));
        QCOMPARE(s.tops(), kDefaultTops);
        QCOMPARE(s.left(1)->text(), QStringLiteral("11,00"));
        QCOMPARE(s.bar()->value(), 14);
        // The bar's remembered position went back with it: one step moves by 0,10.
        QTest::keyClick(s.bar(), Qt::Key_Down);
        QCOMPARE(s.top(0)->text(), QStringLiteral("01,50"));
        Click(s.button(1));
    }));

    Session again;
    QVERIFY(again.run(5, [&] {
        QCOMPARE(again.tops(), kDefaultTops);
        QCOMPARE(again.bar()->value(), 14);
        QVERIFY(again.output(1)->isChecked());
        Click(again.button(1));
    }));
}

void TestLabelPane::boxKeys()
{
    Session s;
    QVERIFY(s.run(10, [&] {
        // Margins: digits, comma, point; six characters at most.
        Retype(s.top(0), QStringLiteral("1a,2-b.3 4"));
        QCOMPARE(s.top(0)->text(), QStringLiteral("1,2.34"));
        QTest::keyClick(s.top(0), Qt::Key_Backspace);
        QCOMPARE(s.top(0)->text(), QStringLiteral("1,2.3"));
        Retype(s.left(0), QStringLiteral("12345678"));
        QCOMPARE(s.left(0)->text(), QStringLiteral("123456"));
        // Range: digits only, five at most.
        Retype(s.range(1), QStringLiteral("9,8.7x654321"));
        QCOMPARE(s.range(1)->text(), QStringLiteral("98765"));
        QTest::keyClick(s.range(1), Qt::Key_Backspace);
        QCOMPARE(s.range(1)->text(), QStringLiteral("9876"));
        Click(s.button(1));
    }));
}

void TestLabelPane::focusMovement_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");

    const QString t = QStringLiteral("ObererRandText_%1");
    const QString r = QStringLiteral("TxtEtiVonBis_%1");
    const QString l = QStringLiteral("LinkerRandText_%1");
    QTest::newRow("Enter in a row") << t.arg(0) << int(Qt::Key_Return) << t.arg(1);
    QTest::newRow("keypad Enter") << t.arg(3) << int(Qt::Key_Enter) << t.arg(4);
    QTest::newRow("Down") << t.arg(5) << int(Qt::Key_Down) << t.arg(6);
    QTest::newRow("Up") << t.arg(5) << int(Qt::Key_Up) << t.arg(4);
    QTest::newRow("PageDown") << t.arg(2) << int(Qt::Key_PageDown) << t.arg(4);
    QTest::newRow("PageUp") << t.arg(4) << int(Qt::Key_PageUp) << t.arg(2);
    QTest::newRow("Down past the last row") << t.arg(7) << int(Qt::Key_Down) << r.arg(0);
    QTest::newRow("PageDown past the rows") << t.arg(6) << int(Qt::Key_PageDown) << r.arg(0);
    QTest::newRow("Up on the first row stays") << t.arg(0) << int(Qt::Key_Up) << t.arg(0);
    QTest::newRow("PageUp before the first row") << t.arg(1) << int(Qt::Key_PageUp) << t.arg(0);
    QTest::newRow("in the range") << r.arg(0) << int(Qt::Key_Return) << r.arg(1);
    QTest::newRow("Up before the range") << r.arg(0) << int(Qt::Key_Up) << t.arg(7);
    QTest::newRow("PageUp before the range") << r.arg(1) << int(Qt::Key_PageUp) << t.arg(7);
    QTest::newRow("past the range") << r.arg(1) << int(Qt::Key_Down) << l.arg(0);
    QTest::newRow("PageDown past the range") << r.arg(0) << int(Qt::Key_PageDown) << l.arg(0);
    QTest::newRow("Up before the columns") << l.arg(0) << int(Qt::Key_Up) << r.arg(1);
    QTest::newRow("PageUp before the columns") << l.arg(1) << int(Qt::Key_PageUp) << r.arg(1);
    QTest::newRow("in the columns") << l.arg(0) << int(Qt::Key_Return) << l.arg(1);
    QTest::newRow("past the columns") << l.arg(1) << int(Qt::Key_Return) << QStringLiteral("OptEtiAusgabe_1");
}

void TestLabelPane::focusMovement()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, to);
    Session s;
    QVERIFY(s.run(10, [&] {
        auto* box = s.find<QLineEdit>(from);
        const QString text = box->text();
        box->setFocus();
        QTest::keyClick(box, Qt::Key(key));
        QVERIFY(s.dialog.focusWidget());
        QCOMPARE(s.dialog.focusWidget()->objectName(), to);
        QCOMPARE(box->text(), text);
        // Enter moved the focus; it started nothing.
        QVERIFY(s.dialog.isVisible());
        Click(s.button(1));
    }));
    QCOMPARE(s.calls, 0);
}

// Each step of the bar moves every used row by 0,10 cm, down as the bar goes
// down; a row that would go above the sheet's edge stays; an empty row stays empty.
void TestLabelPane::rowShiftBar()
{
    Session s;
    QVERIFY(s.run(10, [&] {
        Retype(s.top(0), QStringLiteral("0,25"));
        Retype(s.top(2), QString());
        QScrollBar* bar = s.bar();
        bar->setFocus();
        QTest::keyClick(bar, Qt::Key_Down); // 14 → 15
        QCOMPARE(bar->value(), 15);
        QCOMPARE(s.tops(), (QStringList{"00,35", "05,60", "", "13,80", "17,90", "22,00", "26,10", ""}));
        QTest::keyClick(bar, Qt::Key_PageUp); // 15 → 5: one metre up
        QCOMPARE(bar->value(), 5);
        QCOMPARE(s.tops(), (QStringList{"00,35", "04,60", "", "12,80", "16,90", "21,00", "25,10", ""}));
        QTest::keyClick(bar, Qt::Key_Home);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(s.top(0)->text(), QStringLiteral("00,35"));
        QCOMPARE(s.top(1)->text(), QStringLiteral("04,10"));
        // The handed parameters carry the bar's position and the shifted rows.
        s.during = [](LabelParameters&, const LabelProgress&) { return true; };
        Click(s.button(0));
    }));
    QCOMPARE(s.calls, 1);
    QCOMPARE(s.handed.rowShift, 0);
    QCOMPARE(s.handed.topMargins[1], QStringLiteral("04,10"));
}

// "Ändern" changes the printer's font in the font dialog; the choice is shown
// as name and whole size and goes to the run; a cancelled dialog changes nothing.
void TestLabelPane::fontChange()
{
    Session s;
    QVERIFY(s.run(10, [&] {
        auto* change = s.find<QPushButton>(QStringLiteral("PanSchriftWahl"));
        auto font = WhenShown<QFontDialog>([](QFontDialog* dialog) { dialog->reject(); });
        Click(change);
        QCOMPARE(s.find<QLabel>(QStringLiteral("BezSchriftWahl_0"))->text(), QStringLiteral("Arial"));

        font = WhenShown<QFontDialog>([](QFontDialog* dialog) {
            QFont chosen(QStringLiteral("Liberation Serif"));
            chosen.setPointSize(14);
            chosen.setBold(true);
            dialog->setCurrentFont(chosen);
            dialog->accept();
        });
        Click(change);
        QCOMPARE(s.find<QLabel>(QStringLiteral("BezSchriftWahl_0"))->text(), QStringLiteral("Liberation Serif"));
        QCOMPARE(s.find<QLabel>(QStringLiteral("BezSchriftWahl_1"))->text(), QStringLiteral("14"));
        QVERIFY(s.dialog.isVisible());
        Click(s.button(0));
    }));
    QCOMPARE(s.handed.font.name, QStringLiteral("Liberation Serif"));
    QCOMPARE(s.handed.font.size, 14.0);
    QVERIFY(s.handed.font.bold);
    QVERIFY(!s.handed.font.italic);
    QCOMPARE(PrinterFont(), s.handed.font);
}

void TestLabelPane::startCorrectsTheRange_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("liveCount");
    QTest::addColumn<QString>("correctedFrom");
    QTest::addColumn<QString>("correctedTo");
    QTest::newRow("0 to 99999 of 250") << "0"
                                       << "99999" << 250 << "1"
                                       << "250";
    QTest::newRow("7 to 3") << "7"
                            << "3" << 250 << "1"
                            << "3";
    QTest::newRow("both empty") << ""
                                << "" << 4 << "1"
                                << "4";
    QTest::newRow("beyond the live count: empty") << "15"
                                                  << "20" << 10 << "15"
                                                  << "10";
}

// The boxes show the corrected range while the run goes and afterwards; the
// run's progress fills the status panel in place of its caption.
void TestLabelPane::startCorrectsTheRange()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, liveCount);
    QFETCH(QString, correctedFrom);
    QFETCH(QString, correctedTo);

    Session s;
    QString shownFrom, shownTo;
    int fill = -1;
    bool fillShown = false;
    s.during = [&](LabelParameters&, const LabelProgress& progress) {
        shownFrom = s.range(0)->text();
        shownTo = s.range(1)->text();
        auto* bar = s.find<QProgressBar>(QStringLiteral("etiFill"));
        fillShown = bar->isVisible() && !s.find<QLabel>(QStringLiteral("BezEtiStatus"))->isVisible();
        progress(2, 1, 3); // the second of three positions
        fill = bar->value();
        return true;
    };
    QVERIFY(s.run(liveCount, [&] {
        Retype(s.range(0), from);
        Retype(s.range(1), to);
        Click(s.button(0));
    }));
    QCOMPARE(s.calls, 1);
    QCOMPARE(shownFrom, correctedFrom);
    QCOMPARE(shownTo, correctedTo);
    QCOMPARE(s.handed.from, correctedFrom);
    QCOMPARE(s.handed.to, correctedTo);
    QVERIFY(fillShown);
    QCOMPARE(fill, 67);
    QCOMPARE(s.range(0)->text(), correctedFrom);
    QVERIFY(!s.find<QProgressBar>(QStringLiteral("etiFill"))->isVisible());
    QCOMPARE(s.dialog.currentValue(), 0);
}

// A run that refused to start (a write-protected folder) leaves the pane open
// with its values; "Abbruch" and Escape close it without a run.
void TestLabelPane::refusedRunKeepsThePaneOpen()
{
    Session s;
    s.during = [](LabelParameters&, const LabelProgress&) { return false; };
    QVERIFY(s.run(10, [&] {
        Click(s.output(3));
        Click(s.button(0));
        QVERIFY(s.dialog.isVisible());
        QCOMPARE(s.handed.output, LabelOutput::File);
        QVERIFY(s.find<QLabel>(QStringLiteral("BezEtiStatus"))->isVisible());
        Click(s.button(1));
    }));
    QCOMPARE(s.calls, 1);
    QVERIFY(s.run(10, [&] { QTest::keyClick(&s.dialog, Qt::Key_Escape); }));
    QCOMPARE(s.calls, 1);
    QCOMPARE(s.dialog.currentValue(), 0);
}

void TestLabelPane::screenReaderNames()
{
    Session s;
    QVERIFY(s.run(10, [&] {
        QCOMPARE(Name(s.top(0)), QStringLiteral(" Etikette I"));
        QCOMPARE(Description(s.top(0)), QStringLiteral("Oberer Rand in cm"));
        QCOMPARE(Name(s.left(1)), QStringLiteral(" Etikettenspalte II"));
        QCOMPARE(Name(s.range(0)), QStringLiteral("Export von:"));
        QCOMPARE(Name(s.range(1)), QStringLiteral("bis:"));
        auto* fontName = s.find<QLabel>(QStringLiteral("BezSchriftWahl_0"));
        auto* fontSize = s.find<QLabel>(QStringLiteral("BezSchriftWahl_1"));
        QCOMPARE(Name(fontName), QStringLiteral("Arial"));
        QCOMPARE(Description(fontName), QStringLiteral("Schriftart"));
        QCOMPARE(Name(fontSize), QStringLiteral("10"));
        QCOMPARE(Description(fontSize), QStringLiteral("Größe"));
        QVERIFY(!Name(s.bar()).isEmpty());

        // Every control on the pane has a name and is reached with Tab.
        QWidget* pane = s.find<QWidget>(QStringLiteral("PanRahmen_2"));
        QSet<QWidget*> reached;
        QWidget* w = s.top(0);
        for (int i = 0; i < 40 && !reached.contains(w); ++i) {
            reached.insert(w);
            w = w->nextInFocusChain();
            while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled())
                w = w->nextInFocusChain();
        }
        for (QWidget* c : pane->findChildren<QWidget*>()) {
            if (!c->isVisible() || c->objectName().isEmpty() || c->objectName().startsWith(QLatin1String("qt_")))
                continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c);
            QVERIFY2(a, qPrintable(c->objectName()));
            const QString name = a->text(QAccessible::Name);
            static const QList<QAccessible::Role> needName = {QAccessible::EditableText, QAccessible::ScrollBar,
                                                              QAccessible::RadioButton, QAccessible::Button,
                                                              QAccessible::ProgressBar};
            if (needName.contains(a->role()))
                QVERIFY2(!name.trimmed().isEmpty(), qPrintable(c->objectName()));
            // A caption's access key is no part of its name.
            if (auto* label = qobject_cast<QLabel*>(c))
                QVERIFY2(name.contains(QString(label->text()).remove(QLatin1Char('&'))), qPrintable(c->objectName()));
            const bool control = qobject_cast<QLineEdit*>(c) || qobject_cast<QAbstractButton*>(c) ||
                                 qobject_cast<QScrollBar*>(c);
            if (control)
                QVERIFY2(reached.contains(c), qPrintable(c->objectName()));
        }
        Click(s.button(1));
    }));
}

QTEST_MAIN(TestLabelPane)
#include "tst_labelpane.moc"
