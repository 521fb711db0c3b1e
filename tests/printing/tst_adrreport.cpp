// The label format chooser as a user works it: format buttons clicked, range
// boxes typed into, the close button; the data build it asks for runs over a
// real database, the runs go to a recording report engine, and once to the
// program's own preview.

#include "ReportData.h"
#include "ReportEngine.h"
#include "ReportPreview.h"
#include "ReportTemplate.h"
#include "ModalSteps.h"
#include "StoreFixture.h"
#include "UserInput.h"
#include "frmAdrReport.h"

#include "FileHelpers.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QAction>
#include <QPushButton>

using namespace TestFiles;

namespace {

const QString kCaption = QStringLiteral("Vennacor - [KUNDEN]");

struct RecordingEngine final : ReportEngine {
    struct Seen {
        ReportEngineRun run;
        QByteArray report;
    };
    QList<Seen> runs;
    ReportEngineError start(const ReportEngineRun& run) override
    {
        runs.append({run, TestFiles::Read(run.reportFile)});
        return {};
    }
};

struct Chooser {
    StoreEnv store;
    QTemporaryDir temp;
    RecordingEngine recording;
    ReportEngine* engine = &recording;
    std::unique_ptr<frmAdrReport> window;
    int builds = 0;
    bool failBuild = false;
    // The range each build was asked for.
    QList<QPair<int, int>> built;

    QString folder() const { return temp.path() + QLatin1Char('/'); }
    void open(int addresses)
    {
        std::vector<AddressRecord> records;
        for (int i = 1; i <= addresses; ++i)
            records.push_back(Person(QStringLiteral("Name%1").arg(i), QStringLiteral("Eva")));
        store.start(records);
        make();
    }
    void make()
    {
        window = std::make_unique<frmAdrReport>(kCaption, store.prompter, *engine);
        window->setTempFolder(folder());
        window->setDataBuildHandler([this] {
            ++builds;
            built.append({window->rangeFrom(), window->rangeTo()});
            if (failBuild)
                return false;
            return Show(
                store.prompter,
                BuildLabelDatabase(ReportBuildEnv{store.db, folder(), [this](const QString& t) { window->setHint(t); }},
                                   window->rangeFrom(), window->rangeTo()));
        });
    }
    template <class T> T* find(const QString& name) const { return window->findChild<T*>(name); }
    QLineEdit* box(int i) const { return find<QLineEdit>(QStringLiteral("TxtEtiVonBis_%1").arg(i)); }
    void click(const QString& name) { QTest::mouseClick(find<QPushButton>(name), Qt::LeftButton); }
    // Opens the chooser (Kontrollwert 12) and works it while it waits.
    void run(const std::function<void()>& steps)
    {
        RunModal([this] { window->runCommand(12, store.db.liveCount); }, [&](QWidget*) { steps(); }, {},
                 [this](QWidget*) { click(QStringLiteral("BefEtiReport_6")); });
    }
};

} // namespace

class TestAdrReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controls();
    void buildOnceForTwoFormats();
    void rangeCorrectedAndFiltered();
    void failedBuildIsTriedAgain();
    void otherCommandsDoNothing();
    void keyboard();
    void writeProtectedTempFolder();
    void previewTitledAndPlaced();
};

void TestAdrReport::controls()
{
    Chooser c;
    c.open(3);
    QCOMPARE(c.find<QLabel>(QStringLiteral("PanEtiReport_7"))->text(), QStringLiteral("Auswahl der Etiketten-Formate"));
    QCOMPARE(c.find<QLabel>(QStringLiteral("PanEtiReport_8"))->text(),
             QStringLiteral(" Bitte wählen Sie  die gewünschte Vorlage über das entsprechende Symbol direkt an."));
    const QStringList captions{
        QStringLiteral("   2 x 7 Etiketten   105 x 41 mm"), QStringLiteral("   3 x 7 Etiketten    70 x 41 mm"),
        QStringLiteral("   2 x 8 Etiketten   105 x 35 mm"), QStringLiteral("   3 x 8 Etiketten   70 x 35 mm"),
        QStringLiteral("   3 x 10 Etiketten   70 x 30 mm"), QStringLiteral("   4 x 10 Etiketten   52 x 30 mm")};
    for (int k = 0; k < 6; ++k) {
        QCOMPARE(c.find<QLabel>(QStringLiteral("PanEtiReport_%1").arg(k + 1))->text(), captions[k]);
        auto* button = c.find<QPushButton>(QStringLiteral("BefEtiReport_%1").arg(k));
        QVERIFY(!button->icon().isNull());
        QCOMPARE(button->accessibleName(), captions[k].simplified());
        QCOMPARE(button->focusPolicy(), Qt::StrongFocus);
    }
    QCOMPARE(c.find<QLabel>(QStringLiteral("PanEtiReport_10"))->text(), QStringLiteral("Ausgabe"));
    QCOMPARE(c.find<QLabel>(QStringLiteral("PanEtiReport_11"))->buddy(), c.box(0));
    QCOMPARE(c.find<QLabel>(QStringLiteral("PanEtiReport_12"))->text(), QStringLiteral("bis :"));
    QCOMPARE(c.find<QLabel>(QStringLiteral("PanEtiReport_12"))->buddy(), c.box(1));
    QVERIFY(!c.find<QPushButton>(QStringLiteral("BefEtiReport_6"))->accessibleName().isEmpty());
    QVERIFY(c.window->windowFlags() & Qt::FramelessWindowHint);
}

// Two formats after opening build once; "bis :" changed builds again; so
// does the first format after opening again.
void TestAdrReport::buildOnceForTwoFormats()
{
    Chooser c;
    c.open(5);
    c.run([&] {
        c.click(QStringLiteral("BefEtiReport_0"));
        c.click(QStringLiteral("BefEtiReport_3"));
        QCOMPARE(c.builds, 1);
        Retype(c.box(1), QStringLiteral("3"));
        c.click(QStringLiteral("BefEtiReport_5"));
        QCOMPARE(c.builds, 2);
        c.click(QStringLiteral("BefEtiReport_5"));
        QCOMPARE(c.builds, 2);
    });
    QVERIFY(!c.window->isVisible());
    QCOMPARE(c.recording.runs.size(), 4);
    const int pieces[] = {0, 3, 5, 5};
    for (int i = 0; i < 4; ++i) {
        const RecordingEngine::Seen& seen = c.recording.runs[i];
        QCOMPARE(seen.report, LabelPiece(pieces[i]));
        QCOMPARE(seen.run.reportFile, c.folder() + QStringLiteral("~TEMPREP.RPT"));
        QCOMPARE(seen.run.dataFile, c.folder() + QStringLiteral("~TEMPREP.MDB"));
        QCOMPARE(seen.run.title, frmAdrReport::FormatCaption(pieces[i]));
        QCOMPARE(seen.run.window, c.window->frameGeometry());
        QCOMPARE(seen.run.previewOption, 1);
    }
    // The last build holds the range 1..3, and the hint is back.
    QCOMPARE(c.find<QLabel>(QStringLiteral("PanEtiReport_8"))->text(),
             QStringLiteral(" Bitte wählen Sie  die gewünschte Vorlage über das entsprechende Symbol direkt an."));
    c.run([&] { c.click(QStringLiteral("BefEtiReport_1")); });
    QCOMPARE(c.builds, 3);
    QCOMPARE(c.box(1)->text(), QStringLiteral("5"));
    QVERIFY(c.store.prompter.messages.isEmpty());
}

void TestAdrReport::rangeCorrectedAndFiltered()
{
    Chooser c;
    c.open(4);
    c.run([&] {
        QCOMPARE(c.box(0)->text(), QStringLiteral("1"));
        QCOMPARE(c.box(1)->text(), QStringLiteral("4"));
        Retype(c.box(0), QStringLiteral("0a-"));
        QCOMPARE(c.box(0)->text(), QStringLiteral("0"));
        Retype(c.box(1), QStringLiteral("9999999"));
        QCOMPARE(c.box(1)->text(), QStringLiteral("99999"));
        c.click(QStringLiteral("BefEtiReport_2"));
        QCOMPARE(c.box(0)->text(), QStringLiteral("1"));
        QCOMPARE(c.box(1)->text(), QStringLiteral("4"));
        Retype(c.box(0), QStringLiteral("3"));
        Retype(c.box(1), QStringLiteral("2"));
        c.click(QStringLiteral("BefEtiReport_2"));
        QCOMPARE(c.box(0)->text(), QStringLiteral("1"));
        QCOMPARE(c.box(1)->text(), QStringLiteral("2"));
        // Beyond the end: corrected once to 50 to 4, which holds no address.
        Retype(c.box(0), QStringLiteral("50"));
        Retype(c.box(1), QStringLiteral("60"));
        c.click(QStringLiteral("BefEtiReport_2"));
        QCOMPARE(c.box(0)->text(), QStringLiteral("50"));
        QCOMPARE(c.box(1)->text(), QStringLiteral("4"));
    });
    QCOMPARE(c.builds, 3);
    QCOMPARE(c.built, (QList<QPair<int, int>>{{1, 4}, {1, 2}, {50, 4}}));
}

// A build that fails shows nothing in the engine and is made again by the
// next button.
void TestAdrReport::failedBuildIsTriedAgain()
{
    Chooser c;
    c.open(2);
    c.failBuild = true;
    c.run([&] {
        c.click(QStringLiteral("BefEtiReport_0"));
        QCOMPARE(c.recording.runs.size(), 0);
        c.failBuild = false;
        c.click(QStringLiteral("BefEtiReport_0"));
    });
    QCOMPARE(c.builds, 2);
    QCOMPARE(c.recording.runs.size(), 1);
}

void TestAdrReport::otherCommandsDoNothing()
{
    Chooser c;
    c.open(2);
    c.window->runCommand(13, 2);
    QVERIFY(!c.window->isVisible());
    QCOMPARE(c.builds, 0);
}

// Enter on a format button runs it; Esc closes the chooser.
void TestAdrReport::keyboard()
{
    Chooser c;
    c.open(2);
    bool closed = false;
    auto keys = WhenModalShown(
        [&](QWidget*) {
            QCOMPARE(QApplication::focusWidget(), c.find<QPushButton>(QStringLiteral("BefEtiReport_0")));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), c.find<QPushButton>(QStringLiteral("BefEtiReport_1")));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            closed = !c.window->isVisible();
        },
        nullptr, ModalSteps::Required, ModalSteps::ActivateFirst);
    c.window->runCommand(12, 2);
    QVERIFY(closed);
    QCOMPARE(c.recording.runs.size(), 1);
    QCOMPARE(c.recording.runs[0].run.title, frmAdrReport::FormatCaption(1));
}

// A temp folder that cannot be written to: the message, no build, no run.
void TestAdrReport::writeProtectedTempFolder()
{
    REQUIRE_WRITE_BITS();
    Chooser c;
    c.open(2);
    QFile::setPermissions(c.temp.path(), QFile::ReadOwner | QFile::ExeOwner);
    c.run([&] { c.click(QStringLiteral("BefEtiReport_0")); });
    QFile::setPermissions(c.temp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(c.store.prompter.messages.size(), 1);
    QCOMPARE(c.store.prompter.messages[0].text, QStringLiteral("Das Speichermedium ") + DriveOf(c.folder()) +
                                                    QStringLiteral(" ist schreibgeschützt!\r\n"
                                                                   "Die Daten können nicht exportiert werden."));
    QCOMPARE(c.store.prompter.messages[0].icon, MsgIcon::Critical);
    QCOMPARE(c.store.prompter.messages[0].title, kCaption);
    QCOMPARE(c.builds, 0);
    QVERIFY(c.recording.runs.isEmpty());
}

// The program's own engine: the preview has the caption as its title and
// the chooser's place and size.
void TestAdrReport::previewTitledAndPlaced()
{
    Chooser c;
    c.store.start({Person(QStringLiteral("Meier"), QStringLiteral("Hans"))});
    PreviewReportEngine preview(nullptr, c.store.prompter);
    c.engine = &preview;
    c.make();
    QString title;
    QString firstAction;
    QRect placed;
    QRect chooser;
    c.run([&] {
        chooser = c.window->frameGeometry();
        auto shown = WhenShown<QPrintPreviewDialog>([&](QPrintPreviewDialog* dialog) {
            title = dialog->windowTitle();
            if (auto* bar = dialog->findChild<QToolBar*>())
                firstAction = bar->actions().value(0) ? bar->actions().value(0)->text() : QString();
            placed = dialog->geometry();
            dialog->reject();
        });
        c.click(QStringLiteral("BefEtiReport_4"));
    });
    QCOMPARE(title, QStringLiteral("   3 x 10 Etiketten   70 x 30 mm"));
    QCOMPARE(placed, chooser);
    // The print button stays in sight on the small window.
    QCOMPARE(firstAction, QStringLiteral("Drucken"));
    QVERIFY(c.store.prompter.messages.isEmpty());
}

QTEST_MAIN(TestAdrReport)
#include "tst_adrreport.moc"
