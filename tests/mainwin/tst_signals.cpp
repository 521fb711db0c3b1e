// The real program, started as a process on a database in a temp folder,
// ended by a termination signal: it runs its close sequence first, so a
// deletion mark reaches the index file, the data file is write-protected
// again and the database is in the saved database list. A modal window
// open at that moment ends first, the letter window storing its template.

#include "DbEngine.h"
#include "IndexEntry.h"
#include "LetterTemplate.h"
#include "TemplateStore.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

// Xlib last: its macros (Status, Bool …) would clash with the headers above.
#include "XKeyboard.h"

using namespace TestFiles;

namespace {

// The program copied into a folder of its own: its settings file lands there.
struct Run {
    QTemporaryDir dir;
    QProcess process;
    XKeyboard keys;

    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    QString wdb() const { return path(QStringLiteral("db/KUNDEN.WDB")); }
    QString wid() const { return path(QStringLiteral("db/KUNDEN.WID")); }

    bool start()
    {
        if (!keys.usable())
            return false;
        QDir(dir.path()).mkpath(QStringLiteral("prog"));
        QDir(dir.path()).mkpath(QStringLiteral("db"));
        QDir(dir.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(path(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The program with its window module beside it, as the build has them.
        const QString built = QFileInfo(QStringLiteral(VENNACOR_PROGRAM)).absolutePath();
        if (!QFile::copy(QStringLiteral(VENNACOR_PROGRAM), path(QStringLiteral("prog/vennacor"))) ||
            !QFile::copy(built + QStringLiteral("/vennacor-windows.so"),
                         path(QStringLiteral("prog/vennacor-windows.so"))))
            return false;
        if (!Write(wdb(), Records({Person("Müller"), Person("Schmidt"), Person("Weber")})))
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Its own runtime folder: no other program of this run shares its
        // single-instance socket.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(path(QStringLiteral("prog/vennacor")), {wdb()});
        return process.waitForStarted();
    }

    // Waits until the program shows `count` windows; gives the newest.
    Window waitForWindows(size_t count)
    {
        for (int i = 0; i < 1000; ++i) {
            const std::vector<Window> shown = keys.windowsOf(process.processId());
            if (shown.size() == count)
                return shown.back();
            QTest::qWait(10);
        }
        return 0;
    }

    QString store() const { return TemplateStorePath(path(QStringLiteral("prog/"))); }

    // Opens the letter window from the menu ("&Datei", "&Druckfunktionen",
    // "&Serienbrief-Funktion") over the main window.
    bool openLetterWindow()
    {
        const Window main = waitForWindows(1);
        if (!main)
            return false;
        keys.focus(main);
        QTest::qWait(200);
        keys.press({XK_Alt_L, XK_d});
        QTest::qWait(200);
        keys.press({XK_d});
        QTest::qWait(200);
        keys.press({XK_s});
        return waitForWindows(2) != 0;
    }

    // Deletes the shown address: Ctrl+L and the question, or leaves the
    // question waiting.
    bool askToDelete()
    {
        const Window main = waitForWindows(1);
        if (!main)
            return false;
        keys.focus(main);
        QTest::qWait(200);
        keys.press({XK_Control_L, XK_l});
        return waitForWindows(2) != 0;
    }

    int deletionMarks() const
    {
        const QByteArray index = Read(wid());
        int marks = 0;
        for (qsizetype i = 0; i + kIndexEntrySize <= index.size(); i += kIndexEntrySize)
            marks += quint8(index[i]) == IndexEntry::kDeleted ? 1 : 0;
        return marks;
    }
};

} // namespace

class TestSignals : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        XKeyboard keys;
        QVERIFY(keys.usable());
    }

    void closeSequenceRuns_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("confirmDeletion");
        QTest::newRow("SIGTERM") << int(SIGTERM) << true;
        QTest::newRow("SIGHUP") << int(SIGHUP) << true;
        QTest::newRow("SIGINT") << int(SIGINT) << true;
        // The question is dismissed like a "No"; the program still ends properly.
        QTest::newRow("SIGTERM while the question waits") << int(SIGTERM) << false;
    }
    void closeSequenceRuns()
    {
        QFETCH(int, signal);
        QFETCH(bool, confirmDeletion);
        Run run;
        QVERIFY(run.start());
        QVERIFY(run.askToDelete());
        if (confirmDeletion) {
            run.keys.press({XK_Return}); // "Ja" is the default button
            QVERIFY(run.waitForWindows(1));
            QTest::qWait(300);
            // Nothing has reached the index file yet.
            QVERIFY(!QFileInfo::exists(run.wid()) || run.deletionMarks() == 0);
        }
        QCOMPARE(::kill(pid_t(run.process.processId()), signal), 0);
        QVERIFY(run.process.waitForFinished(10000));
        QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.process.exitCode(), 0);

        if (confirmDeletion) {
            QCOMPARE(Read(run.wid()).size(), 3 * kIndexEntrySize);
            QCOMPARE(run.deletionMarks(), 1);
        } else {
            QCOMPARE(run.deletionMarks(), 0);
        }
        const QFile::Permissions writeBits = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
        QCOMPARE(QFileInfo(run.wdb()).permissions() & writeBits, QFile::Permissions());
        const QByteArray settings = Read(run.path(QStringLiteral("prog/Vennacor.INI")));
        QVERIFY2(settings.contains("Datei1=" + run.wdb().toUtf8()), settings.constData());
    }

    // The letter window open: it stores what was typed and closes, and the
    // close sequence runs. A template that cannot be stored (another program
    // holds the store) asks; the end of the session dismisses the question
    // and the program still ends.
    void letterWindowEnds_data()
    {
        QTest::addColumn<bool>("storeHeld");
        QTest::newRow("template stored") << false;
        QTest::newRow("store held elsewhere") << true;
    }
    void letterWindowEnds()
    {
        QFETCH(bool, storeHeld);
        Run run;
        QVERIFY(run.start());
        QVERIFY(run.askToDelete());
        run.keys.press({XK_Return});
        QVERIFY(run.waitForWindows(1));
        QTest::qWait(300);
        QVERIFY(run.openLetterWindow());
        run.keys.focus(run.waitForWindows(2));
        QTest::qWait(300);
        for (KeySym k : {XK_h, XK_a, XK_l, XK_l, XK_o})
            run.keys.press({k});
        QTest::qWait(300);
        std::unique_ptr<DbDatabase> holder;
        if (storeHeld)
            QVERIFY(!DefaultDbEngine().openDatabase(run.store(), {.exclusive = true}, holder));

        QCOMPARE(::kill(pid_t(run.process.processId()), SIGTERM), 0);
        QVERIFY(run.process.waitForFinished(15000));
        QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.process.exitCode(), 0);
        holder.reset();

        QCOMPARE(run.deletionMarks(), 1);
        const QFile::Permissions writeBits = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
        QCOMPARE(QFileInfo(run.wdb()).permissions() & writeBits, QFile::Permissions());
        LetterTemplate stored;
        QVERIFY(!LoadTemplate(run.store(), stored, QStringLiteral("01.03.2024")));
        QCOMPARE(stored.segment(SegSender), storeHeld ? QString() : QStringLiteral("hallo"));
        // Stored, the template is read-only as after every close; else it
        // stays writable for the next attempt.
        QCOMPARE(QFileInfo(run.store()).permissions() & writeBits,
                 storeHeld ? QFile::Permissions(QFile::WriteOwner) : QFile::Permissions());
    }
};

QTEST_GUILESS_MAIN(TestSignals)
#include "tst_signals.moc"
