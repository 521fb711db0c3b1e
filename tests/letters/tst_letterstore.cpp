// The letter template and its store SERBRIEF.MDB: creation with the
// defaults, loading and saving through the engine, the attribute rules of
// the window's opening and closing, values that do not fit their columns,
// and a saving program killed at random moments.

#include "Generations.h"
#include "LetterTemplate.h"
#include "ScriptedPrompter.h"
#include "RunEnding.h"
#include "TemplateStore.h"
#include "TestFiles.h"

#include "FileHelpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

namespace {

const QString kToday = QStringLiteral("01.03.2024");
const QString kTomorrow = QStringLiteral("02.03.2024");

struct StoreDir {
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    QString folder() const { return dir.path() + QLatin1Char('/'); }
    QString store() const { return TemplateStorePath(folder()); }
};

// Every value of a template, for comparing what came back from the store.
QStringList Values(const LetterTemplate& t)
{
    QStringList v{t.title(), t.referenceLabels() ? QStringLiteral("an") : QStringLiteral("aus")};
    for (int i = 0; i < kLetterSegments; ++i)
        v << t.segment(i);
    for (int k = 0; k < kLetterDistances; ++k)
        v << t.distance(k);
    return v;
}

QList<bool> Marks(const LetterTemplate& t)
{
    QList<bool> m;
    for (int i = 0; i < kLetterSegments; ++i)
        m << t.changed(i);
    return m;
}

// An engine whose library cannot be loaded.
class MissingEngine final : public DbEngine {
public:
    QString libraryFile() const override { return QStringLiteral("libsqlite3.so.0"); }
    DbError createDatabase(const QString&, const QString&, DbFormat, std::unique_ptr<DbDatabase>&) override
    {
        return {DbErr::LibraryMissing, QStringLiteral("cannot load")};
    }
    DbError openDatabase(const QString&, const DbOpenOptions&, std::unique_ptr<DbDatabase>&) override
    {
        return {DbErr::LibraryMissing, QStringLiteral("cannot load")};
    }
};

} // namespace

class TestLetterStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void templateEditingMarks();
    void firstOpeningCreatesTheDefaults();
    void storeLayout();
    void roundTripKeepsEveryValue();
    void onlyMarkedSegmentsAreWritten();
    void missingValuesReadEmpty();
    void oversizedValuesStillSaveTheRest();
    void fitDistance_data();
    void fitDistance();
    void existingStoreIsCompleted();
    void creationMessages();
    void writeProtectedFolderIsRefused();
    void failedSaveIsReportedAndKeepsMarks();
    void newStoreFollowsTheUmask_data();
    void newStoreFollowsTheUmask();
    void killedSaveLeavesOldOrNewTemplate();
};

void TestLetterStore::templateEditingMarks()
{
    LetterTemplate t;
    QCOMPARE(Marks(t), QList<bool>(9, false));
    QCOMPARE(t.distance(TopSender), QStringLiteral("01,70"));
    QCOMPARE(t.distance(BottomBody), QStringLiteral("03,00"));

    // Changing back to the old text still counts as a change.
    t.setSegment(SegRef2, QString());
    QVERIFY(t.changed(SegRef2));
    QVERIFY(!t.changed(SegSender));

    // A distance change and every use of the title input mark segment 0.
    t.clearChangedMarks();
    t.setDistance(LeftExtra, QStringLiteral("12"));
    QVERIFY(t.changed(SegSender));
    t.restoreFactoryDistance(LeftExtra);
    QCOMPARE(t.distance(LeftExtra), QStringLiteral("11,00"));
    t.setTitle(QStringLiteral("Alt"));
    for (const std::optional<QString>& answer : {std::optional<QString>(), std::optional<QString>(QString())}) {
        t.clearChangedMarks();
        t.useTitleInput(answer);
        QCOMPARE(t.title(), QStringLiteral("Alt"));
        QCOMPARE(Marks(t), QList<bool>({true, false, false, false, false, false, false, false, false}));
    }
    t.useTitleInput(QStringLiteral("Neu"));
    QCOMPARE(t.title(), QStringLiteral("Neu"));

    // "&Neu...": every segment empty and marked; the rest stays.
    t.setSegment(SegBody, QStringLiteral("Text"));
    t.setReferenceLabels(true);
    t.clearChangedMarks();
    t.clearSegments();
    QCOMPARE(Marks(t), QList<bool>(9, true));
    QCOMPARE(t.segment(SegBody), QString());
    QCOMPARE(t.title(), QStringLiteral("Neu"));
    QVERIFY(t.referenceLabels());
}

void TestLetterStore::firstOpeningCreatesTheDefaults()
{
    StoreDir d;
    OpenedTemplate first = Shown(d.prompter, OpenTemplateStore(d.folder(), kToday));
    QVERIFY(first.created);
    QVERIFY(d.prompter.messages.isEmpty());
    QCOMPARE(first.path, d.folder() + QStringLiteral("SERBRIEF.MDB"));
    QVERIFY(QFile::exists(first.path));
    QCOMPARE(first.letter.title(), QString());
    QCOMPARE(first.letter.segment(SegRef4), kToday);
    QCOMPARE(first.letter.segment(SegSubject), QStringLiteral("Betr.:\t\r\n\t\r\n"));
    QCOMPARE(first.letter.segment(SegSalutation), QStringLiteral("Sehr geehrt"));
    for (int i : {SegSender, SegExtra, SegRef1, SegRef2, SegRef3, SegBody})
        QCOMPARE(first.letter.segment(i), QString());
    for (int k = 0; k < kLetterDistances; ++k)
        QCOMPARE(first.letter.distance(k), kFactoryDistances[size_t(k)]);
    QCOMPARE(Marks(first.letter), QList<bool>({true, false, false, false, false, true, true, true, false}));

    // Closing saves and leaves the store read-only.
    QVERIFY(CloseTemplateStore(first.path, first.letter, AskThrough(d.prompter)));
    QCOMPARE(GetFileAttributes(first.path), kAttrReadOnly);

    // The next opening (another day) makes it writable, loads the defaults
    // and shows the default title; only segment 0 is marked.
    OpenedTemplate second = Shown(d.prompter, OpenTemplateStore(d.folder(), kTomorrow));
    QVERIFY(!second.created);
    QCOMPARE(GetFileAttributes(second.path), kAttrArchive);
    QCOMPARE(second.letter.title(), QStringLiteral("Brief vom 02.03.2024"));
    QCOMPARE(second.letter.segment(SegRef4), kToday);
    QCOMPARE(second.letter.segment(SegSalutation), QStringLiteral("Sehr geehrt"));
    QCOMPARE(Marks(second.letter), QList<bool>({true, false, false, false, false, false, false, false, false}));

    // A title from "&Titel des Briefes" survives the restarts.
    second.letter.useTitleInput(QStringLiteral("Einladung zum Sommerfest"));
    QVERIFY(CloseTemplateStore(second.path, second.letter, AskThrough(d.prompter)));
    QCOMPARE(Shown(d.prompter, OpenTemplateStore(d.folder(), kTomorrow)).letter.title(),
             QStringLiteral("Einladung zum Sommerfest"));
    QVERIFY(d.prompter.messages.isEmpty());
}

void TestLetterStore::storeLayout()
{
    StoreDir d;
    QVERIFY(Show(d.prompter, CreateTemplateStore(d.store())));
    std::unique_ptr<DbDatabase> db;
    QVERIFY(!DefaultDbEngine().openDatabase(d.store(), {.readOnly = true}, db));
    QCOMPARE(db->format(), DbFormat::Version20);
    QCOMPARE(db->locale(), QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"));
    QList<TableInfo> tables;
    QVERIFY(!db->listTables(tables));
    QCOMPARE(tables.first(), (TableInfo{QStringLiteral("Serienbriefvorlagen"), false}));
    QList<FieldDef> fields;
    QVERIFY(!db->tableDefinition(kTemplateTable, fields));
    QStringList names;
    for (const FieldDef& f : fields) {
        names << QStringLiteral("%1:%2").arg(f.name).arg(f.size);
        QVERIFY(f.type == FieldType::YesNo || (f.variableLength && f.allowZeroLength));
    }
    QCOMPARE(names.join(QLatin1Char(' ')),
             QStringLiteral("Brieftitel:100 Absender:255 Zusatztext:255 Kurzzeichen1:20 Kurzzeichen2:20 "
                            "Kurzzeichen3:20 Kurzzeichen4:20 BetrifftFeld:100 Anredefeld:30 BriefInhalt:0 "
                            "KurzZeichen:0 Rand1:5 Rand2:5 Rand3:5 Rand4:5 Rand5:5 Rand6:5 Rand7:5 Rand8:5 "
                            "Rand9:5 Rand10:5"));
    QCOMPARE(fields.at(9).type, FieldType::Memo);
    QCOMPARE(fields.at(10).type, FieldType::YesNo);
    // Exactly one record, every value missing.
    std::unique_ptr<DbTable> table;
    QVERIFY(!db->openTable(kTemplateTable, TableAccess::ReadOnly, table));
    QVERIFY(!table->atEnd());
    for (int c = 0; c < 21; ++c)
        QVERIFY(!table->value(c).isValid());
    QVERIFY(!table->moveNext());
    QVERIFY(table->atEnd());
}

void TestLetterStore::roundTripKeepsEveryValue()
{
    StoreDir d;
    QVERIFY(Show(d.prompter, CreateTemplateStore(d.store())));
    LetterTemplate t;
    t.setTitle(QStringLiteral("Rundschreiben Ä ö ü ß €"));
    const QStringList texts = {
        QStringLiteral("Muster GmbH\r\nHauptstr. 1\r\n12345 Musterstadt"),
        QStringLiteral("'); DROP TABLE Serienbriefvorlagen; --"),
        QStringLiteral("ab/cd"),
        QStringLiteral("\"x\" 'y'"),
        QStringLiteral("Mü"),
        kToday,
        QStringLiteral("Betr.:\tAngebot\r\n\t\r\n"),
        QStringLiteral("Sehr geehrt"),
        QStringLiteral("Zeile 1\r\n\r\n\tZeile 3 mit ; und %s und \\0\r\n") + QString(60000, QLatin1Char('x')),
    };
    for (int i = 0; i < kLetterSegments; ++i)
        t.setSegment(i, texts.at(i));
    t.setReferenceLabels(true);
    t.setDistance(TopBody, QString());
    t.setDistance(BottomBody, QStringLiteral("2.5"));
    QVERIFY(Show(d.prompter, SaveTemplate(d.store(), t)));
    QCOMPARE(Marks(t), QList<bool>(9, false));

    LetterTemplate back;
    QVERIFY(!LoadTemplate(d.store(), back, kToday));
    QCOMPARE(Values(back), Values(t));
    // The table is still there for the next load.
    QVERIFY(!LoadTemplate(d.store(), back, kToday));
    QVERIFY(d.prompter.messages.isEmpty());
}

void TestLetterStore::onlyMarkedSegmentsAreWritten()
{
    StoreDir d;
    QVERIFY(Show(d.prompter, CreateTemplateStore(d.store())));
    LetterTemplate t;
    for (int i = 0; i < kLetterSegments; ++i)
        t.setSegment(i, QStringLiteral("alt %1").arg(i));
    QVERIFY(Show(d.prompter, SaveTemplate(d.store(), t)));

    // Segment 3 is changed; segment 4 differs without its mark and stays;
    // the title, switch and distances are written in every case.
    t.setSegment(SegRef2, QStringLiteral("neu"));
    t.setSegment(SegRef3, QStringLiteral("ohne Marke"));
    t.setChanged(SegRef3, false);
    t.setTitle(QStringLiteral("Titel"));
    t.setReferenceLabels(true);
    t.setDistance(TopSender, QStringLiteral("02,00"));
    t.setChanged(SegSender, false);
    QVERIFY(Show(d.prompter, SaveTemplate(d.store(), t)));

    LetterTemplate back;
    QVERIFY(!LoadTemplate(d.store(), back, kToday));
    QCOMPARE(back.segment(SegRef2), QStringLiteral("neu"));
    QCOMPARE(back.segment(SegRef3), QStringLiteral("alt 4"));
    QCOMPARE(back.segment(SegSender), QStringLiteral("alt 0"));
    QCOMPARE(back.title(), QStringLiteral("Titel"));
    QVERIFY(back.referenceLabels());
    QCOMPARE(back.distance(TopSender), QStringLiteral("02,00"));
}

void TestLetterStore::missingValuesReadEmpty()
{
    StoreDir d;
    QVERIFY(Show(d.prompter, CreateTemplateStore(d.store())));
    LetterTemplate t;
    t.setSegment(SegBody, QStringLiteral("vorher"));
    t.setReferenceLabels(true);
    QVERIFY(!LoadTemplate(d.store(), t, kToday));
    QCOMPARE(t.title(), QStringLiteral("Brief vom 01.03.2024"));
    QCOMPARE(t.segment(SegBody), QString());
    QCOMPARE(t.distance(TopSender), QString());
    QVERIFY(t.referenceLabels());
    QCOMPARE(Marks(t), QList<bool>({true, false, false, false, false, false, false, false, false}));

    // A store that cannot be read leaves the template alone.
    LetterTemplate untouched;
    untouched.setSegment(SegBody, QStringLiteral("bleibt"));
    QVERIFY(LoadTemplate(d.folder() + QStringLiteral("FEHLT.MDB"), untouched, kToday));
    QCOMPARE(untouched.segment(SegBody), QStringLiteral("bleibt"));
    QVERIFY(d.prompter.messages.isEmpty());
}

void TestLetterStore::oversizedValuesStillSaveTheRest()
{
    StoreDir d;
    QVERIFY(Show(d.prompter, CreateTemplateStore(d.store())));
    LetterTemplate t;
    t.setTitle(QString(150, QLatin1Char('T')));
    t.setSegment(SegSalutation, QString(40, QLatin1Char('S')));
    t.setSegment(SegBody, QStringLiteral("Brieftext"));
    t.setDistance(TopSender, QStringLiteral("001,70"));
    t.setDistance(TopExtra, QStringLiteral("1.2.3."));
    t.setDistance(BottomBody, QStringLiteral("02,505"));
    QVERIFY(Show(d.prompter, SaveTemplate(d.store(), t)));
    QVERIFY(d.prompter.messages.isEmpty());

    LetterTemplate back;
    QVERIFY(!LoadTemplate(d.store(), back, kToday));
    QCOMPARE(back.title(), QString(100, QLatin1Char('T')));
    QCOMPARE(back.segment(SegSalutation), QString(30, QLatin1Char('S')));
    QCOMPARE(back.segment(SegBody), QStringLiteral("Brieftext"));
    QCOMPARE(back.distance(TopSender), QStringLiteral("01,70"));
    QCOMPARE(back.distance(TopExtra), QStringLiteral("1.2.3"));
    QCOMPARE(back.distance(BottomBody).left(4), QStringLiteral("02,5"));
    QCOMPARE(back.distance(TopRecipient), QStringLiteral("06,00"));
}

void TestLetterStore::fitDistance_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("fits") << "01,70"
                          << "01,70";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("leading zero") << "001,70"
                                  << "01,70";
    QTest::newRow("one decimal") << "0012,5"
                                 << "12,50";
    QTest::newRow("hundreds") << "123,40"
                              << "123,4";
    QTest::newRow("no value fits") << "123456"
                                   << "12345";
    QTest::newRow("period") << "003.25"
                            << "03,25";
    QTest::newRow("not a number") << ",,,,,,"
                                  << ",,,,,";
}

void TestLetterStore::fitDistance()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QCOMPARE(FitDistance(typed), stored);
}

void TestLetterStore::existingStoreIsCompleted()
{
    StoreDir d;
    QVERIFY(Show(d.prompter, CreateTemplateStore(d.store())));
    LetterTemplate t;
    t.setTitle(QStringLiteral("Vorhanden"));
    QVERIFY(Show(d.prompter, SaveTemplate(d.store(), t)));
    // Creating again opens the store instead, says nothing and keeps its record.
    QVERIFY(Show(d.prompter, CreateTemplateStore(d.store())));
    QVERIFY(d.prompter.messages.isEmpty());
    LetterTemplate back;
    QVERIFY(!LoadTemplate(d.store(), back, kToday));
    QCOMPARE(back.title(), QStringLiteral("Vorhanden"));
    std::unique_ptr<DbDatabase> db;
    QVERIFY(!DefaultDbEngine().openDatabase(d.store(), {.readOnly = true}, db));
    std::unique_ptr<DbTable> table;
    QVERIFY(!db->openTable(kTemplateTable, TableAccess::ReadOnly, table));
    QVERIFY(!table->moveNext());
    QVERIFY(table->atEnd());
}

void TestLetterStore::creationMessages()
{
    StoreDir d;
    // A file of that name that is no database.
    QVERIFY(TestFiles::Write(d.store(), QByteArray("kein Datenbankinhalt").repeated(20)));
    QVERIFY(!Show(d.prompter, CreateTemplateStore(d.store())));
    QCOMPARE(d.prompter.messages.size(), 1);
    QVERIFY2(d.prompter.lastText().startsWith(QStringLiteral("Fehler Nr. 3343 beim Erzeugen einer Datenbank!\r\n")),
             qPrintable(d.prompter.lastText()));
    QVERIFY(d.prompter.lastText().size() > 50);
    QCOMPARE(d.prompter.messages.last().icon, MsgIcon::Critical);

    // No engine library.
    MissingEngine missing;
    d.prompter.clear();
    QVERIFY(!Show(d.prompter, CreateTemplateStore(d.folder() + QStringLiteral("NEU.MDB"), missing)));
    QCOMPARE(d.prompter.lastText(), QStringLiteral("Für das Erzeugen einer MS-Access-Datenbank\r\n"
                                                   "wird die Datei libsqlite3.so.0 benötigt..."));
    QCOMPARE(d.prompter.messages.last().icon, MsgIcon::Critical);
}

void TestLetterStore::writeProtectedFolderIsRefused()
{
    REQUIRE_WRITE_BITS();
    StoreDir d;
    QVERIFY(::chmod(QFile::encodeName(d.dir.path()).constData(), 0555) == 0);
    const OpenedTemplate opened = Shown(d.prompter, OpenTemplateStore(d.folder(), kToday));
    ::chmod(QFile::encodeName(d.dir.path()).constData(), 0755);
    QCOMPARE(d.prompter.messages.size(), 1);
    QCOMPARE(d.prompter.lastText(),
             QStringLiteral("Das Speichermedium ") + DriveOf(d.store()) +
                 QStringLiteral(" ist schreibgeschützt!\r\nEs kann keine Datenbank angelegt werden."));
    QCOMPARE(d.prompter.messages.last().icon, MsgIcon::Critical);
    QVERIFY(!QFile::exists(d.store()));
    // The window still shows the defaults.
    QCOMPARE(opened.letter.segment(SegSalutation), QStringLiteral("Sehr geehrt"));
}

void TestLetterStore::failedSaveIsReportedAndKeepsMarks()
{
    REQUIRE_WRITE_BITS();
    StoreDir d;
    QVERIFY(Show(d.prompter, CreateTemplateStore(d.store())));
    QCOMPARE(SetFileAttributes(d.store(), kAttrReadOnly), 0);
    LetterTemplate t;
    t.setSegment(SegBody, QStringLiteral("nicht verlieren"));
    const Outcome e = SaveTemplate(d.store(), t);
    Show(d.prompter, e);
    QVERIFY(!e);
    QVERIFY(t.changed(SegBody));
    QCOMPARE(d.prompter.messages.size(), 1);
    QVERIFY(d.prompter.lastText().startsWith(QStringLiteral("Die Briefvorlage kann nicht gespeichert werden!\r\n") +
                                             d.store() + kCrLf));
    QCOMPARE(d.prompter.messages.last().icon, MsgIcon::Critical);
}

void TestLetterStore::newStoreFollowsTheUmask_data()
{
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("created");
    QTest::addColumn<int>("closed");
    QTest::newRow("022") << 022 << 0644 << 0444;
    QTest::newRow("002, a folder shared by a group") << 002 << 0664 << 0444;
    QTest::newRow("077, a private user") << 077 << 0600 << 0400;
}

// The store gets the mode every new file gets, so the other users of a
// shared data folder can read the template; closing takes the write bits only.
void TestLetterStore::newStoreFollowsTheUmask()
{
    QFETCH(int, umask);
    QFETCH(int, created);
    QFETCH(int, closed);
    StoreDir d;
    const mode_t before = ::umask(mode_t(umask));
    OpenedTemplate opened = Shown(d.prompter, OpenTemplateStore(d.folder(), kToday));
    ::umask(before);
    const auto mode = [&] {
        struct stat st { };
        return ::stat(QFile::encodeName(opened.path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    QCOMPARE(mode(), created);
    QVERIFY(CloseTemplateStore(opened.path, opened.letter, AskThrough(d.prompter)));
    QCOMPARE(mode(), closed);
    QVERIFY(d.prompter.messages.isEmpty());
}

void TestLetterStore::killedSaveLeavesOldOrNewTemplate()
{
    StoreDir d;
    QVERIFY(Show(d.prompter, CreateTemplateStore(d.store())));
    int lastSeen = 0;
    for (int round = 0; round < 20; ++round) {
        QProcess child;
        child.start(QStringLiteral(TEMPLATE_SAVER), {d.store()});
        QVERIFY(child.waitForStarted());
        QVERIFY2(child.waitForReadyRead(10000), qPrintable(child.readAllStandardError()));
        QCOMPARE(child.readLine(), QByteArray("start\n"));
        QTest::qWait(int(QRandomGenerator::global()->bounded(20, 400)));
        QVERIFY(::kill(pid_t(child.processId()), SIGKILL) == 0);
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        int reported = 0;
        for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
            if (line.startsWith("saved "))
                reported = line.mid(6).toInt();

        LetterTemplate back;
        QVERIFY(!LoadTemplate(d.store(), back, kToday));
        if (reported == 0 && lastSeen == 0 && back.title() == LetterTemplate::DefaultTitle(kToday))
            continue; // killed before the first save ever ended: the empty record
        // Every value belongs to one generation, and no finished save is
        // lost: the last one reported, the one after it, or (killed before
        // this child's first save ended) the one an earlier child left.
        const QString title = back.title();
        QVERIFY2(title.startsWith(QStringLiteral("Generation g")), qPrintable(title));
        const int generation = title.mid(12).toInt();
        QVERIFY2(generation == reported || generation == reported + 1 || (reported == 0 && generation == lastSeen),
                 qPrintable(QStringLiteral("found %1, reported %2").arg(generation).arg(reported)));
        QCOMPARE(Values(back), Values(Generation(generation)));
        lastSeen = generation;
    }
}

QTEST_GUILESS_MAIN(TestLetterStore)
#include "tst_letterstore.moc"
