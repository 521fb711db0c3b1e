// Where settings and the default database live, and what survives a restart:
// the program started and ended twice on real initialisation files.

#include "MainWindowFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

#include <sys/inotify.h>
#include <unistd.h>

using namespace TestFiles;

namespace {

const QString kFirstStart = QStringLiteral(
    "Beim ersten Start im Netzwerk-Modus muß ein\r\nStandard-Ordner bestimmt werden, der für die\r\n"
    "Applikation notwendige Informationen aufneh-\r\nmen kann...\r\nSinnvoll ist, daß besagter Ordner nicht "
    "lokal,\r\nsondern auf einem Netzwerk-Laufwerk liegt!");
const QString kRestricted = QStringLiteral("Die Netzwerkfunktionalität wurde vom Anwender eingeschränkt!");

QString Ini(const Program& p)
{
    return p.path(ProgramName() + QStringLiteral(".INI"));
}

QString IniValue(const QString& file, const QString& key)
{
    return QSettings(file, QSettings::IniFormat).value(key).toString();
}

// Counts the times a file in a folder is written or replaced.
class WriteCounter {
public:
    explicit WriteCounter(const QString& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd_ >= 0)
            inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_CLOSE_WRITE | IN_MOVED_TO);
    }
    ~WriteCounter()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool valid() const { return fd_ >= 0; }
    // Writes to the file called name since the last call.
    int take(const QString& name)
    {
        int count = 0;
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0)
                return count;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && QFile::decodeName(event->name) == name)
                    ++count;
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
    }

private:
    int fd_;
};

bool Restart(Program& p)
{
    if (!p.window->CloseSequence(false))
        return false;
    p.window.reset();
    p.prompter.clear();
    return p.start(QString());
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

private:
    QTemporaryDir config_;
    QTemporaryDir data_;
    QString configFolder() const { return config_.path() + QLatin1Char('/'); }
    QString dataFolder() const { return data_.path() + QLatin1Char('/'); }

private Q_SLOTS:
    void initTestCase();
    void init();
    void localModeWithoutAnyFile();
    void networkModeInTheUserFolders();
    void networkModeKeepsAnEarlierDefaultDatabase();
    void networkRegistryFirstStart();
    void networkRegistryWithStartFolder();
    void databaseListSurvivesRestart();
    void lowColourDisplayKeepsTheScheme();
    void namesAndNumbersAsTheOldPlatformRead();
    void closeKeepsHandEditedFileAndWritesOnce();
};

void TestSettings::initTestCase()
{
    // The configuration folder of this run, before any settings are touched.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data_.path()));
}

void TestSettings::init()
{
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vennacor"), QStringLiteral("Vennacor"))
        .clear();
}

void TestSettings::localModeWithoutAnyFile()
{
    Program p;
    QVERIFY(p.start(QString()));
    // Default database in the program folder, options off, red, empty list,
    // the address list printed without the report engine.
    QCOMPARE(p.window->database().basePath, p.path(ProgramName()));
    QVERIFY(QFileInfo::exists(p.path(ProgramName() + QStringLiteral(".WDB"))));
    QVERIFY(!p.action("M_GrafikMauszeiger")->isChecked());
    QVERIFY(p.action("M_FarbeRot")->isChecked());
    QCOMPARE(p.window->scheme(), ColourScheme::Red);
    QVERIFY(!p.window->findChild<QMenu*>(QStringLiteral("M_DatenbankListe"))->menuAction()->isVisible());
    QVERIFY(p.action("M_Druck_0")->isVisible());
    QCOMPARE(p.action("M_Druck_0")->text(), QStringLiteral("&Report-Erstellung"));
    QVERIFY(!p.action("M_Druck_1")->isVisible());
    QVERIFY(p.prompter.messages.isEmpty());

    p.action("M_FarbeBlau")->trigger();
    QCOMPARE(p.window->scheme(), ColourScheme::Blue);
    QVERIFY(!p.action("M_FarbeRot")->isChecked());
    p.action("M_GrafikMauszeiger")->trigger();
    QVERIFY(p.window->graphicPointers());

    QVERIFY(Restart(p));
    QCOMPARE(IniValue(Ini(p), QStringLiteral("Optionen/Farbkonstellation")), QStringLiteral("1"));
    QCOMPARE(IniValue(Ini(p), QStringLiteral("Optionen/GrafikMauszeiger")), QStringLiteral("1"));
    QCOMPARE(IniValue(Ini(p), QStringLiteral("Datenbank-Liste/Datei1")),
             p.path(ProgramName() + QStringLiteral(".WDB")));
    QCOMPARE(p.window->scheme(), ColourScheme::Blue);
    QVERIFY(p.action("M_FarbeBlau")->isChecked());
    QVERIFY(p.window->graphicPointers());
    // Back to red leaves no trace of blue.
    p.action("M_FarbeRot")->trigger();
    QCOMPARE(p.window->scheme(), ColourScheme::Red);
    QVERIFY(Restart(p));
    QCOMPARE(IniValue(Ini(p), QStringLiteral("Optionen/Farbkonstellation")), QStringLiteral("0"));
}

void TestSettings::networkModeInTheUserFolders()
{
    Program p;
    QVERIFY(Write(Ini(p), "[Optionen]\nNetzwerk=1\n"));
    QVERIFY(p.start(QString()));
    // Settings in the configuration folder, the addresses among the user's data.
    const QString folder = configFolder() + ProgramName() + QLatin1Char('/');
    const QString data = dataFolder() + ProgramName() + QLatin1Char('/');
    QCOMPARE(p.window->settings().settingsFolder, folder);
    QCOMPARE(p.window->database().basePath, data + ProgramName());
    QVERIFY(QFileInfo::exists(data + ProgramName() + QStringLiteral(".WDB")));
    QVERIFY(!QFileInfo::exists(folder + ProgramName() + QStringLiteral(".WDB")));
    QCOMPARE(p.window->database().folder, data);
    QVERIFY(p.prompter.messages.isEmpty());

    QVERIFY(p.window->CloseSequence(false));
    // The user keys go to the folder's own file; the installation keys stay untouched.
    QCOMPARE(IniValue(folder + ProgramName() + QStringLiteral(".INI"), QStringLiteral("Optionen/GrafikMauszeiger")),
             QStringLiteral("0"));
    QCOMPARE(Read(Ini(p)), QByteArray("[Optionen]\nNetzwerk=1\n"));
    QDir(folder).removeRecursively();
    QDir(data).removeRecursively();
}

void TestSettings::networkModeKeepsAnEarlierDefaultDatabase()
{
    // A default database that an earlier version kept in the settings folder
    // stays in use there, with its addresses.
    Program p;
    QVERIFY(Write(Ini(p), "[Optionen]\nNetzwerk=1\n"));
    const QString folder = configFolder() + ProgramName() + QLatin1Char('/');
    QVERIFY(QDir().mkpath(folder));
    QByteArray record(450, ' ');
    record.replace(0, 6, "Meyer ");
    QVERIFY(Write(folder + ProgramName() + QStringLiteral(".WDB"), record));
    QVERIFY(p.start(QString()));
    QCOMPARE(p.window->database().basePath, folder + ProgramName());
    QCOMPARE(p.box(AdrSeg::Nachname)->text(), QStringLiteral("Meyer"));
    QVERIFY(!QFileInfo::exists(dataFolder() + ProgramName() + QStringLiteral("/") + ProgramName() +
                               QStringLiteral(".WDB")));
    QVERIFY(p.window->CloseSequence(false));
    QDir(folder).removeRecursively();
}

void TestSettings::networkRegistryFirstStart()
{
    Program p;
    QVERIFY(Write(Ini(p), "[Optionen]\nNetzwerk=1\nRegistry=1\n"));
    QVERIFY(p.start(QString())); // the folder choice is cancelled
    QCOMPARE(p.prompter.messages.size(), 2);
    QCOMPARE(p.prompter.messages[0].text, kFirstStart);
    QCOMPARE(p.prompter.messages[0].icon, MsgIcon::Exclamation);
    QCOMPARE(p.prompter.folderTitles,
             QStringList{QStringLiteral("Wählen Sie bitte einen Ordner aus und aktivieren Sie dann die "
                                        "'OK'-Schaltfläche...")});
    QCOMPARE(p.prompter.messages[1].text, kRestricted);
    QCOMPARE(p.prompter.messages[1].icon, MsgIcon::Information);
    // Without a start folder the settings live in the configuration folder.
    QCOMPARE(p.window->settings().settingsFolder, configFolder() + ProgramName() + QLatin1Char('/'));

    // The question comes again at the next start; this time a folder is chosen.
    QTemporaryDir shared;
    QVERIFY(p.window->CloseSequence(false));
    p.window.reset();
    p.prompter.clear();
    p.prompter.chosenFolders.enqueue(shared.path());
    QVERIFY(p.start(QString()));
    QCOMPARE(p.prompter.messages.size(), 1);
    QCOMPARE(p.prompter.messages[0].text, kFirstStart);
    QCOMPARE(p.window->settings().settingsFolder, shared.path() + QLatin1Char('/') + ProgramName() + QLatin1Char('/'));
    QVERIFY(QFileInfo::exists(p.window->database().basePath + QStringLiteral(".WDB")));

    // From now on the start folder is known and the settings are per user.
    QVERIFY(Restart(p));
    QVERIFY(p.prompter.messages.isEmpty());
    QSettings user(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vennacor"),
                   QStringLiteral("Vennacor"));
    QCOMPARE(user.value(QStringLiteral("Optionen/StartOrdner")).toString(), shared.path() + QLatin1Char('/'));
    QVERIFY(!user.value(QStringLiteral("Optionen/AppInfo")).toString().isEmpty());
    QDir(configFolder() + ProgramName()).removeRecursively();
}

void TestSettings::networkRegistryWithStartFolder()
{
    Program p;
    QTemporaryDir shared;
    QVERIFY(
        Write(Ini(p), "[Optionen]\nNetzwerk=1\nRegistry=1\nStartOrdner=" + QFile::encodeName(shared.path()) + "\n"));
    QVERIFY(p.start(QString()));
    QVERIFY(p.prompter.messages.isEmpty());
    QCOMPARE(p.window->settings().mode, SettingsMode::Registry);
    p.action("M_FarbeBlau")->trigger();
    QVERIFY(p.window->CloseSequence(false));
    // The registry is written at the end although this start read the file.
    QSettings user(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vennacor"),
                   QStringLiteral("Vennacor"));
    QCOMPARE(user.value(QStringLiteral("Optionen/Farbkonstellation")).toString(), QStringLiteral("1"));
    QVERIFY(!user.value(QStringLiteral("Optionen/AppInfo")).toString().isEmpty());
}

void TestSettings::databaseListSurvivesRestart()
{
    Program p;
    QVERIFY(Write(p.path(QStringLiteral("A.WDB")), QByteArray(450, ' ')));
    QVERIFY(Write(p.path(QStringLiteral("B.WDB")), QByteArray(450, ' ')));
    QVERIFY(p.start(QString()));
    // Open A, then B: the list reads A, then the default database.
    p.prompter.chosenFiles.enqueue(p.path(QStringLiteral("A.WDB")));
    p.action("M_DateiLaden")->trigger();
    p.prompter.chosenFiles.enqueue(p.path(QStringLiteral("B.WDB")));
    p.action("M_DateiLaden")->trigger();
    QCOMPARE(p.label(1), QStringLiteral("B.WDB"));
    QCOMPARE(p.window->databaseList().item(1), p.path(QStringLiteral("A.WDB")));
    QCOMPARE(p.window->databaseList().item(2), p.path(ProgramName() + QStringLiteral(".WDB")));
    auto* listMenu = p.window->findChild<QMenu*>(QStringLiteral("M_DatenbankListe"));
    QVERIFY(listMenu->menuAction()->isVisible());
    QCOMPARE(p.action("M_DatenbankListe_1")->text(), p.path(QStringLiteral("A.WDB")));
    QVERIFY(!p.action("M_DatenbankListe_3")->isVisible());

    // The end puts B on top; a listed file deleted meanwhile is gone at the next start.
    QVERIFY(p.window->CloseSequence(false));
    p.window.reset();
    QFile a(p.path(QStringLiteral("A.WDB")));
    a.setPermissions(a.permissions() | QFileDevice::WriteOwner);
    QVERIFY(a.remove());
    QVERIFY(p.start(QString()));
    QCOMPARE(p.window->databaseList().item(1), p.path(QStringLiteral("B.WDB")));
    QCOMPARE(p.window->databaseList().item(2), p.path(ProgramName() + QStringLiteral(".WDB")));
    QCOMPARE(p.window->databaseList().item(3), QString());

    // An item of the list opens its database.
    p.action("M_DatenbankListe_1")->trigger();
    QCOMPARE(p.label(1), QStringLiteral("B.WDB"));
}

void TestSettings::lowColourDisplayKeepsTheScheme()
{
    Program p;
    QVERIFY(Write(Ini(p), "[Optionen]\nFarbkonstellation=1\n"));
    StartConfig config;
    config.programFolder = p.dir.path() + QLatin1Char('/');
    config.lowColour = true;
    p.window = std::make_unique<frmAdrBuch>(p.prompter, config);
    QVERIFY(p.window->Start());
    // The schemes are not offered, the stored one is not read, and none is written.
    QCOMPARE(p.window->scheme(), ColourScheme::Red);
    QVERIFY(!p.action("M_FarbeBlau")->isVisible());
    QVERIFY(!p.action("M_FarbeRot")->isVisible());
    QVERIFY(p.action("M_GrafikMauszeiger")->isVisible());
    QCOMPARE(p.find<QWidget>(QStringLiteral("PicArea_1"))->height(), 53);
    QVERIFY(p.window->CloseSequence(false));
    QCOMPARE(IniValue(Ini(p), QStringLiteral("Optionen/Farbkonstellation")), QStringLiteral("1"));
    QCOMPARE(IniValue(Ini(p), QStringLiteral("Optionen/GrafikMauszeiger")), QStringLiteral("0"));
}

void TestSettings::namesAndNumbersAsTheOldPlatformRead()
{
    // Section and key names in any case; numbers by their leading digits.
    Program p;
    QVERIFY(Write(Ini(p), "[OPTIONEN]\r\nnetzwerk=1\r\n"));
    const QString folder = configFolder() + ProgramName() + QLatin1Char('/');
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(Write(folder + ProgramName() + QStringLiteral(".INI"),
                  "[optionen]\r\nFarbkonstellation=NaN\r\ngrafikMAUSzeiger= 1 (an)\r\n"));
    QVERIFY(p.start(QString()));
    QCOMPARE(p.window->settings().settingsFolder, folder);
    QCOMPARE(p.window->scheme(), ColourScheme::Red);
    QVERIFY(p.window->graphicPointers());
    QVERIFY(p.window->CloseSequence(false));
    // The keys written keep their place and take the documented spelling; the
    // section keeps the one of the file.
    QCOMPARE(Read(folder + ProgramName() + QStringLiteral(".INI")),
             "[optionen]\r\nFarbkonstellation=0\r\nGrafikMauszeiger=1\r\n\r\n[Datenbank-Liste]\r\nDatei1=" +
                 QFile::encodeName(dataFolder() + ProgramName() + QLatin1Char('/') + ProgramName() +
                                   QStringLiteral(".WDB")) +
                 "\r\nDatei2=\r\nDatei3=\r\nDatei4=\r\nDatei5=\r\nDatei6=\r\nDatei7=\r\nDatei8=\r\nDatei9=\r\n");
    QDir(folder).removeRecursively();
    QDir(dataFolder() + ProgramName()).removeRecursively();
}

void TestSettings::closeKeepsHandEditedFileAndWritesOnce()
{
    // A big hand-edited file of the old platform: CR LF, Windows-1252,
    // comments, keys the program does not know.
    Program p;
    QByteArray notes;
    for (int i = 0; notes.size() < 1024 * 1024; ++i)
        notes += "; Notiz " + QByteArray::number(i) + " f\xFCr die Verwaltung\r\n";
    const QByteArray head = "; Vennacor von Hand eingerichtet\r\n[Optionen]\r\nDruckvorschau=0\r\n"
                            "grafikmauszeiger=0\r\nFarbkonstellation=0\r\nEigenerSchl\xFCssel=Wert, mit Komma\r\n\r\n";
    const QByteArray list = "[Datenbank-Liste]\r\nDatei1=\r\nDatei2=\r\nDatei3=\r\nDatei4=\r\nDatei5=\r\n"
                            "Datei6=\r\nDatei7=\r\nDatei8=\r\nDatei9=\r\n";
    QVERIFY(Write(Ini(p), head + notes + list));
    WriteCounter writes(p.dir.path());
    QVERIFY(writes.valid());

    QVERIFY(p.start(QString()));
    p.action("M_GrafikMauszeiger")->trigger();
    QVERIFY(p.window->CloseSequence(false));
    QCOMPARE(writes.take(ProgramName() + QStringLiteral(".INI")), 1);
    QByteArray expected = head + notes + list;
    expected.replace("grafikmauszeiger=0", "GrafikMauszeiger=1");
    expected.replace("Datei1=\r\n",
                     "Datei1=" + QFile::encodeName(p.path(ProgramName() + QStringLiteral(".WDB"))) + "\r\n");
    QCOMPARE(Read(Ini(p)), expected);
    QVERIFY(QFileInfo(Ini(p)).isWritable());

    // A close that changes nothing leaves the file alone.
    p.window.reset();
    QVERIFY(p.start(QString()));
    QVERIFY(p.window->CloseSequence(false));
    QCOMPARE(writes.take(ProgramName() + QStringLiteral(".INI")), 0);
    QCOMPARE(Read(Ini(p)), expected);
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
