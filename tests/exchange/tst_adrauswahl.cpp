// The selection dialog driven as the user drives it while it runs modally:
// its first showing, the preparation per command, the range corrections of
// "Weiter", the keys of the range boxes, what it hands to the command and how
// it shows the command's progress.

#include "LabelParameterPane.h"
#include "frmAdrAuswahl.h"
#include "ModalSteps.h"
#include "UserInput.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>

namespace {

const QString kDatabase = QStringLiteral("KUNDEN.WDB");

// One dialog with a recording command handler, so a test can read afterwards what the dialog
// handed over. The count in calls adds up over several runs, while value and choice hold only the
// latest command. The handler captures this, so a Session has to stay where it was built for as
// long as its dialog can call back.
struct Session {
    frmAdrAuswahl dialog{QStringLiteral("Vennacor")};
    int calls = 0;
    int value = 0;
    ExportChoice choice;
    // Runs inside the handler, after value and choice are recorded, and so sees the dialog in the
    // middle of a command. Left empty, it is skipped.
    std::function<void(ExportProgress&)> during;

    Session()
    {
        // The label pane, as the main window hands it over.
        dialog.setLabelPane(new LabelParameterPane(&dialog));
        // The handler is installed once and serves every later run of this Session. It copies the
        // choice, because the tests compare it after the dialog has closed.
        dialog.setCommandHandler([this](int v, const ExportChoice& c, ExportProgress& progress) {
            ++calls;
            value = v;
            choice = c;
            if (during)
                during(progress);
        });
    }

    // Looks a control up by object name and type together, so a right name with another type also
    // gives null. The warning then names the control before the caller uses the pointer.
    template <typename T> T* find(const QString& name) const
    {
        T* child = dialog.findChild<T*>(name);
        if (!child)
            qWarning("no control %s", qPrintable(name));
        return child;
    }
    // The object name ends in the number of the enum value: ExportBox(4) is looked up as
    // KtrAdrSeg_4. The order of the enum is therefore tied to the control names.
    QCheckBox* box(ExportBox b) const { return find<QCheckBox>(QStringLiteral("KtrAdrSeg_%1").arg(int(b))); }
    // Index 0 is the start of the range, index 1 its end.
    QLineEdit* range(int i) const { return find<QLineEdit>(QStringLiteral("TxtExportVonBis_%1").arg(i)); }
    QLabel* hint(int i) const { return find<QLabel>(QStringLiteral("BezExportHinweis_%1").arg(i)); }
    // Index 0 is "Weiter", which starts the command; index 1 is "Abbruch".
    QPushButton* button(int i) const { return find<QPushButton>(QStringLiteral("BefExportStart_%1").arg(i)); }

    // Runs the command; steps drive the modal dialog. A dialog still open
    // after the steps is cancelled, and the run counts as failed.
    bool run(int command, int liveCount, const std::function<void()>& steps)
    {
        // runCommand does not return while the dialog is modal, so the steps go in as a callback.
        // The last function picks out this dialog, so that another modal window is not taken for
        // it.
        return RunModal([&] { dialog.runCommand(command, kDatabase, liveCount); }, [&](QWidget*) { steps(); },
                        [this](QWidget* modal) { return modal == &dialog; });
    }
};

// The strongest contrast between the middle of the widget as drawn and its
// background at the left end (text right-aligned): how legible its text is.
double TextContrast(QWidget* w)
{
    // Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted. The
    // weights add up to 1, so black gives 0 and white gives 1.
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) {
            v /= 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const QImage shot = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A single pixel near the left edge stands for the background, which holds only while the text
    // stays right-aligned and leaves that end free.
    const double back = luminance(shot.pixelColor(4, shot.height() / 2));
    // A ratio of 1 means equal colours, the lowest possible; black on white gives 1.05 / 0.05 =
    // 21. The scan leaves out the left third and three pixels at the other edges, so that the
    // frame does not count as text.
    double best = 1;
    for (int y = 3; y < shot.height() - 3; ++y)
        for (int x = shot.width() / 3; x < shot.width() - 3; ++x) {
            const double l = luminance(shot.pixelColor(x, y));
            // Only the strongest pixel counts, since the smoothed edges of a glyph are paler than
            // its core. Taking the larger luminance over the smaller makes light text on dark work
            // as well.
            best = std::max(best, (std::max(l, back) + 0.05) / (std::min(l, back) + 0.05));
        }
    return best;
}

} // namespace

// Each test function builds its own Session, so none depends on the state another has left. Qt
// Test calls a slot ending in _data first and then runs the slot of the same name once per row.
class TestAdrAuswahl : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstShowing();
    void preparation_data();
    void preparation();
    void rangeCorrection_data();
    void rangeCorrection();
    void rangeKeys();
    void boxesKeepTheirState();
    void choiceHandedOn();
    void progressDuringCommand();
    void cancelAndOtherCommands();
};

// The checks sit inside the steps because they need the dialog on screen. A failed check leaves
// only the lambda, before the click that closes the dialog; run() then finds it still open and
// reports the failure to the outer QVERIFY.
void TestAdrAuswahl::firstShowing()
{
    Session s;
    // The order follows the numbers of ExportBox, since the loop below uses one index for both.
    const QStringList captions = {"Titel", "Vorname", "Nachname", "Firma",   "Straße", "Postfach", "Postleitzahl",
                                  "Ort",   "Land",    "Telefon",  "Telefax", "Notiz",  "Anrede"};
    QVERIFY(s.run(3, 10, [&] {
        QCOMPARE(s.dialog.windowTitle(), QStringLiteral("Vennacor - Selektierung"));
        for (int i = 0; i < kExportBoxCount; ++i) {
            QCheckBox* box = s.box(ExportBox(i));
            QCOMPARE(box->text(), captions[i]);
            QVERIFY(box->isChecked());
        }
        // Three columns: boxes 0 … 4, 5 … 9, 10 … 12.
        for (int i = 0; i < kExportBoxCount; ++i) {
            // Integer division finds the first box of the column: 7 / 5 * 5 is 5, so box 7 must
            // line up with box 5.
            QCOMPARE(s.box(ExportBox(i))->x(), s.box(ExportBox(i / 5 * 5))->x());
            if (i % 5 == 0 && i > 0)
                QVERIFY(s.box(ExportBox(i))->x() > s.box(ExportBox(i - 5))->x());
        }
        auto* kumulus = s.find<QCheckBox>(QStringLiteral("KtrKumulus"));
        QCOMPARE(kumulus->text(), QStringLiteral("Kumulative Verbindung zu \"Anschrift und Anrede\""));
        QVERIFY(!kumulus->isChecked());
        QCOMPARE(s.find<QLabel>(QStringLiteral("PanExportVonBis_2"))->text(), QStringLiteral("Export von:"));
        QCOMPARE(s.find<QLabel>(QStringLiteral("PanExportVonBis_3"))->text(), QStringLiteral("bis:"));
        QCOMPARE(s.find<QGroupBox>(QStringLiteral("FraExportAuswahl_0"))->title(),
                 QStringLiteral("Auswahl der Segmente"));
        QCOMPARE(s.find<QGroupBox>(QStringLiteral("FraExportAuswahl_2"))->title(), QStringLiteral("Trennzeichen"));
        QCOMPARE(s.find<QGroupBox>(QStringLiteral("ExportRahmenZsatz"))->title(), QStringLiteral("Zeichensatz"));
        QCOMPARE(s.find<QRadioButton>(QStringLiteral("OptionANSI"))->text(), QStringLiteral("ANSI  [Windows]"));
        QCOMPARE(s.find<QRadioButton>(QStringLiteral("OptionASCII"))->text(), QStringLiteral("ASCII  [DOS]"));
        QCOMPARE(s.button(0)->text(), QStringLiteral("Weiter"));
        QCOMPARE(s.button(1)->text(), QStringLiteral("Abbruch"));
        for (int i = 0; i < 2; ++i) {
            // The mask drops the vertical flags, which alignment() returns along with the
            // horizontal ones.
            QCOMPARE(s.range(i)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
            QCOMPARE(s.range(i)->maxLength(), 5);
        }
        QCOMPARE(s.range(0)->text(), QStringLiteral("1"));
        QCOMPARE(s.range(1)->text(), QStringLiteral("10"));
        // Only the export pane is on screen, and the window has its size.
        auto* pane = s.find<QFrame>(QStringLiteral("PanRahmen_1"));
        QVERIFY(pane->isVisible());
        QVERIFY(!s.find<QFrame>(QStringLiteral("PanRahmen_0"))->isVisible());
        QVERIFY(!s.find<QFrame>(QStringLiteral("PanRahmen_2"))->isVisible());
        QCOMPARE(s.dialog.size(), pane->size());
        Click(s.button(1));
    }));
}

// One row per command value with an export pane. Value 7 is missing because it shows nothing, as
// cancelAndOtherCommands checks.
void TestAdrAuswahl::preparation_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<bool>("delimiterEditable");
    QTest::addColumn<bool>("kumulusEnabled");
    QTest::addColumn<bool>("charsetShown");
    QTest::addColumn<bool>("asciiEnabled");
    QTest::addColumn<QString>("firstHint");

    const QString overview = QStringLiteral(
        "Für eine schnelle Übersicht ist es nicht unbedingt notwendig, alle Daten an-");
    const QString exportHint = QStringLiteral(
        "Bitte wählen Sie die einzelnen Felder unter Verwendung der Richtungstasten");
    const QString from = QStringLiteral("Export von KUNDEN.WDB");
    QTest::newRow("overview") << 1 << kDatabase << " " << false << false << false << true << overview;
    // The only row in which the cumulative box can be used.
    QTest::newRow("MS-Word") << 2 << from << " ;" << false << true << true << true << exportHint;
    QTest::newRow("WordPerfect") << 3 << from << " ," << false << false << true << true << exportHint;
    // The only row that shows the character sets but has ASCII disabled.
    QTest::newRow("Ami Pro") << 4 << from << " ~" << false << false << true << false << exportHint;
    QTest::newRow("document table") << 5 << from << " " << false << false << true << true << exportHint;
    QTest::newRow("free delimiter") << 6 << from << "" << true << false << true << true << exportHint;
    QTest::newRow("CSV") << 8 << from << " \",\"" << false << false << true << true << exportHint;
    QTest::newRow("DIF") << 9 << from << " " << false << false << true << true << exportHint;
}

void TestAdrAuswahl::preparation()
{
    QFETCH(int, value);
    QFETCH(QString, title);
    QFETCH(QString, delimiter);
    QFETCH(bool, delimiterEditable);
    QFETCH(bool, kumulusEnabled);
    QFETCH(bool, charsetShown);
    QFETCH(bool, asciiEnabled);
    QFETCH(QString, firstHint);

    Session s;
    // The controls are fetched before the first showing and used across all three runs, so they
    // must exist once the dialog is built and must not be replaced by a preparation.
    auto* kumulus = s.find<QCheckBox>(QStringLiteral("KtrKumulus"));
    auto* ansi = s.find<QRadioButton>(QStringLiteral("OptionANSI"));
    auto* ascii = s.find<QRadioButton>(QStringLiteral("OptionASCII"));
    auto* delimiterBox = s.find<QLineEdit>(QStringLiteral("TxtExportTrZeichen"));

    // A use before leaves the pane changed: cumulative field, DOS character
    // set, a typed delimiter and range.
    QVERIFY(s.run(6, 40, [&] {
        Retype(delimiterBox, QStringLiteral("|"));
        Click(ascii);
        Retype(s.range(0), QStringLiteral("7"));
        Click(s.button(1));
    }));
    // A second run is needed because the cumulative box is enabled for command 2 only, while the
    // delimiter can be typed for command 6 only.
    QVERIFY(s.run(2, 40, [&] {
        Click(kumulus);
        QVERIFY(kumulus->isChecked());
        Click(s.button(1));
    }));

    // The count is 12 here and 40 before, so an end of "12" can only come from this preparation.
    QVERIFY(s.run(value, 12, [&] {
        QCOMPARE(s.find<QLabel>(QStringLiteral("BezExportTitel"))->text(), title);
        QCOMPARE(delimiterBox->text(), delimiter);
        QCOMPARE(delimiterBox->isEnabled(), delimiterEditable);
        // The delimiter shown in the disabled box is drawn legibly.
        if (!delimiter.trimmed().isEmpty()) {
            // A delimiter of blanks draws nothing that could be measured, hence the condition
            // above. 4.5 is the WCAG AA minimum for text of normal size.
            const double contrast = TextContrast(delimiterBox);
            QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
        }
        QCOMPARE(kumulus->isEnabled(), kumulusEnabled);
        if (!kumulusEnabled)
            QVERIFY(!kumulus->isChecked());
        QCOMPARE(s.find<QGroupBox>(QStringLiteral("ExportRahmenZsatz"))->isVisible(), charsetShown);
        if (charsetShown) {
            // ASCII was chosen in the first run, so this shows that the preparation goes back to
            // ANSI.
            QVERIFY(ansi->isChecked());
            QCOMPARE(ascii->isEnabled(), asciiEnabled);
        }
        QCOMPARE(s.hint(0)->text(), firstHint);
        QCOMPARE(s.range(0)->text(), QStringLiteral("1"));
        QCOMPARE(s.range(1)->text(), QStringLiteral("12"));
        Click(s.button(1));
    }));
}

// Typed range, number of live records, and the range expected after "Weiter".
void TestAdrAuswahl::rangeCorrection_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("liveCount");
    QTest::addColumn<QString>("correctedFrom");
    QTest::addColumn<QString>("correctedTo");

    QTest::newRow("0 to 25 of 10") << "0"
                                   << "25" << 10 << "1"
                                   << "10";
    // A start beyond the end goes back to 1; the two values are not swapped, and the end of 3
    // stays.
    QTest::newRow("7 to 3") << "7"
                            << "3" << 10 << "1"
                            << "3";
    // The end is cut to 10 but the start stays at 15, leaving a range with nothing in it. Together
    // with the row above, this fits a comparison of the two values as typed, before the end is
    // cut.
    QTest::newRow("15 to 20 of 10: empty") << "15"
                                           << "20" << 10 << "15"
                                           << "10";
    QTest::newRow("both empty") << ""
                                << "" << 10 << "1"
                                << "10";
    // An end of 0 counts as no end and becomes the live count, while the start of 4 goes back to
    // 1.
    QTest::newRow("to 0") << "4"
                          << "0" << 10 << "1"
                          << "10";
    // A valid entry is not rewritten: the box keeps "002", and the choice carries the number 2.
    QTest::newRow("leading zeros kept") << "002"
                                        << "0005" << 10 << "002"
                                        << "0005";
    QTest::newRow("within range") << "3"
                                  << "5" << 10 << "3"
                                  << "5";
}

void TestAdrAuswahl::rangeCorrection()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, liveCount);
    QFETCH(QString, correctedFrom);
    QFETCH(QString, correctedTo);

    Session s;
    QString shownFrom, shownTo;
    // The boxes are read while the command runs, because the corrected values must already be
    // visible then.
    s.during = [&](ExportProgress&) {
        shownFrom = s.range(0)->text();
        shownTo = s.range(1)->text();
    };
    QVERIFY(s.run(5, liveCount, [&] {
        Retype(s.range(0), from);
        Retype(s.range(1), to);
        Click(s.button(0));
    }));
    QCOMPARE(s.calls, 1);
    QCOMPARE(shownFrom, correctedFrom);
    QCOMPARE(shownTo, correctedTo);
    QCOMPARE(s.choice.from, correctedFrom.toInt());
    QCOMPARE(s.choice.to, correctedTo.toInt());
}

void TestAdrAuswahl::rangeKeys()
{
    Session s;
    QVERIFY(s.run(1, 10, [&] {
        QLineEdit* from = s.range(0);
        // Everything but the digits is dropped, so the seven characters leave "123".
        Retype(from, QStringLiteral("1a2-b 3"));
        QCOMPARE(from->text(), QStringLiteral("123"));
        QTest::keyClick(from, Qt::Key_Backspace);
        QCOMPARE(from->text(), QStringLiteral("12"));
        // Input stops at the fifth digit, the maximum length of the box.
        Retype(s.range(1), QStringLiteral("9876543"));
        QCOMPARE(s.range(1)->text(), QStringLiteral("98765"));
        Click(s.button(1));
    }));
    QCOMPARE(s.calls, 0);
}

void TestAdrAuswahl::boxesKeepTheirState()
{
    Session s;
    QVERIFY(s.run(3, 10, [&] {
        Click(s.box(ExportBox::Telefax));
        QVERIFY(!s.box(ExportBox::Telefax)->isChecked());
        Click(s.button(0));
    }));
    QVERIFY(!s.choice.box(ExportBox::Telefax));
    // The neighbouring box is still checked, so the click changed one entry and not the whole set.
    QVERIFY(s.choice.box(ExportBox::Telefon));

    // The next showing, for another command, still has it unchecked.
    QVERIFY(s.run(1, 10, [&] {
        QVERIFY(!s.box(ExportBox::Telefax)->isChecked());
        QVERIFY(s.box(ExportBox::Notiz)->isChecked());
        Click(s.button(0));
    }));
    QCOMPARE(s.value, 1);
    QVERIFY(!s.choice.box(ExportBox::Telefax));
}

void TestAdrAuswahl::choiceHandedOn()
{
    Session s;
    QVERIFY(s.run(6, 10, [&] {
        Retype(s.find<QLineEdit>(QStringLiteral("TxtExportTrZeichen")), QStringLiteral("|"));
        Click(s.find<QRadioButton>(QStringLiteral("OptionASCII")));
        Click(s.box(ExportBox::Anrede));
        Click(s.button(0));
    }));
    QCOMPARE(s.value, 6);
    QCOMPARE(s.choice.delimiter, QStringLiteral("|"));
    QVERIFY(s.choice.ascii);
    // The cumulative box is disabled for command 6, so the choice must not carry it.
    QVERIFY(!s.choice.cumulative);
    QVERIFY(!s.choice.box(ExportBox::Anrede));
    QVERIFY(s.choice.box(ExportBox::Titel));

    QVERIFY(s.run(2, 10, [&] {
        Click(s.find<QCheckBox>(QStringLiteral("KtrKumulus")));
        Click(s.button(0));
    }));
    QCOMPARE(s.value, 2);
    QVERIFY(s.choice.cumulative);
    // ASCII was chosen for the command before; the new preparation has put it back to ANSI.
    QVERIFY(!s.choice.ascii);
}

void TestAdrAuswahl::progressDuringCommand()
{
    Session s;
    // These start with values that fail the checks below, so a handler that never ran cannot pass.
    bool hintsHidden = false;
    bool fillShown = false;
    int fillValue = -1;
    QString title;
    s.during = [&](ExportProgress& progress) {
        hintsHidden = s.hint(0)->isHidden() && s.hint(1)->isHidden() && s.hint(2)->isHidden();
        auto* fill = s.find<QProgressBar>(QStringLiteral("exportFill"));
        fillShown = fill->isVisible() && fill->parentWidget() == s.find<QFrame>(QStringLiteral("PanExportStatus"));
        progress.setTitle(QStringLiteral(" Export nach /daten/KUNDEN.CSV"));
        progress.setPercent(57);
        // Bar and title are read back at once, inside the handler, before the percentage is set to
        // 0 again.
        fillValue = fill->value();
        title = s.find<QLabel>(QStringLiteral("BezExportTitel"))->text();
        progress.setPercent(0);
        // The dialog is still on screen while the command runs.
        QVERIFY(s.dialog.isVisible());
    };
    QVERIFY(s.run(8, 10, [&] { Click(s.button(0)); }));
    QCOMPARE(s.calls, 1);
    QVERIFY(hintsHidden);
    QVERIFY(fillShown);
    QCOMPARE(fillValue, 57);
    QCOMPARE(title, QStringLiteral(" Export nach /daten/KUNDEN.CSV"));
    // Afterwards the hint lines are back, the dialog hidden and its value empty.
    QVERIFY(!s.hint(0)->isHidden());
    // isHidden() asks for the widget's own state. With the dialog closed, isVisible() would be
    // false for every control and prove nothing.
    QVERIFY(s.find<QProgressBar>(QStringLiteral("exportFill"))->isHidden());
    QCOMPARE(s.dialog.currentValue(), 0);
}

void TestAdrAuswahl::cancelAndOtherCommands()
{
    Session s;
    QVERIFY(s.run(2, 10, [&] { Click(s.button(1)); }));
    // Escape must end the dialog as "Abbruch" does, without starting the command.
    QVERIFY(s.run(2, 10, [&] { QTest::keyClick(&s.dialog, Qt::Key_Escape); }));
    QCOMPARE(s.calls, 0);
    QCOMPARE(s.dialog.currentValue(), 0);

    // Values without a pane (yet) show nothing and start nothing.
    const auto shows = [](frmAdrAuswahl& dialog, int value) {
        bool shown = false;
        // The timer is queued before runCommand. If the dialog opens, its modal loop fires the
        // timer, which notes the visible dialog and rejects it so that runCommand can return.
        QTimer::singleShot(0, &dialog, [&] {
            shown = dialog.isVisible();
            dialog.reject();
        });
        dialog.runCommand(value, kDatabase, 10);
        // If nothing opened, the timer is still waiting and fires here, finding the dialog hidden.
        // It must not outlive this call, since it holds references to local variables.
        QCoreApplication::processEvents();
        return shown;
    };
    for (int value : {0, 7, 10, 21, 32, 43})
        QVERIFY2(!shows(s.dialog, value), qPrintable(QString::number(value)));
    QCOMPARE(s.calls, 0);
    // Nor do the labels (12) while no label pane has been handed in.
    frmAdrAuswahl bare{QStringLiteral("Vennacor")};
    // The same command 12 is tried on both dialogs: this one has no label pane, while Session
    // hands one over in its constructor.
    QVERIFY(!shows(bare, 12));
    QVERIFY(shows(s.dialog, 12));
}

// Creates the application object that the widgets need and runs the test slots. The moc output is
// included below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestAdrAuswahl)
#include "tst_adrauswahl.moc"
