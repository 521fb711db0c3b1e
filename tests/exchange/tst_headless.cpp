// The core floors without a display: a program that links only the store's and
// the exchange's core libraries runs on a plain QCoreApplication, with no
// platform plugin and no display named, opens a database the way the load
// command does and exports it to CSV, byte for byte as the windows do.

#include "Database.h"
#include "ExportChoice.h"
#include "Lifecycle.h"
#include "StoreFixture.h"
#include "TestFiles.h"
#include "TextExport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

using namespace TestFiles;

namespace {

struct NoProgress final : ExportProgress {
    void setTitle(const QString&) override { }
    void setPercent(int) override { }
};

} // namespace

class TestHeadless : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runsWithoutWindowSystem();
    void opensAndExportsCsv();
};

void TestHeadless::runsWithoutWindowSystem()
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        QVERIFY2(!qEnvironmentVariableIsSet(name), name);
    QVERIFY(!QCoreApplication::instance()->inherits("QGuiApplication"));

    // Not even loaded: the libraries of the window system.
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY(mapped.contains("libQt6Core"));
    for (const char* library : {"libQt6Gui", "libQt6Widgets", "libQt6Network", "libQt6PrintSupport"})
        QVERIFY2(!mapped.contains(library), library);
}

void TestHeadless::opensAndExportsCsv()
{
    StoreEnv env;
    // Position 1 names record 2, so positions and record numbers differ.
    QVERIFY(Write(env.wdb(), Records({Record(Segments({{AdrSeg::Titel, "Frau"},
                                                       {AdrSeg::Vorname, "Eva"},
                                                       {AdrSeg::Nachname, "Schulz"},
                                                       {AdrSeg::Plz, "54321"},
                                                       {AdrSeg::Ort, "Beispielstadt"}})),
                                      Record(Segments({{AdrSeg::Titel, "Herrn"},
                                                       {AdrSeg::Vorname, "Hans"},
                                                       {AdrSeg::Nachname, "Meier"},
                                                       {AdrSeg::Plz, "12345"},
                                                       {AdrSeg::Ort, "Musterstadt"}}))})));
    QVERIFY(Write(env.wid(), Index({IndexEntry::Live(2), IndexEntry::Live(1)})));

    QVERIFY(Show(env.db.prompter(),
                 OpenDatabase(env.db, env.view, QStringLiteral("KUNDEN.WDB"), env.dir.path() + QLatin1Char('/'))));
    QVERIFY(env.db.dataFile.isOpen());
    QCOMPARE(env.db.liveCount, 2);
    QCOMPARE(env.db.currentRecord.segment(AdrSeg::Nachname).trimmed(), QStringLiteral("Meier"));

    ExportChoice choice;
    choice.boxes[size_t(ExportBox::Nachname)] = true;
    choice.boxes[size_t(ExportBox::Ort)] = true;
    choice.from = 1;
    choice.to = 2;
    NoProgress progress;
    env.prompter.clear();
    Show(env.prompter, RunTextExport(env.db, TextExportFormat::Csv, choice, progress, AskThrough(env.prompter)));

    const QString target = env.path(QStringLiteral("KUNDEN.CSV"));
    QCOMPARE(Read(target), Read(QStringLiteral(VENNACOR_GOLDEN_DIR "/csv.csv")));
    QCOMPARE(env.prompter.messages.size(), 1);
    QCOMPARE(env.prompter.lastText(), QStringLiteral("Die aktuelle Datenbank konnte nach\r\n") + target +
                                          QStringLiteral("\r\nexportiert werden!"));
}

QTEST_GUILESS_MAIN(TestHeadless)
#include "tst_headless.moc"
