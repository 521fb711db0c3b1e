// Initialisation files read and written by the profile rules, on real files
// in temp folders: what is read, what a write changes (and what it keeps
// byte for byte), failures that must leave the file whole, and the
// settings store over both back ends.

#include "IniFile.h"
#include "SettingsStore.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>

using TestFiles::Read;
using TestFiles::Write;

namespace {

// The folder's entries, to see that no staged file is left behind.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

mode_t ModeOf(const QString& path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

QSettings PerUser()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vennacor"),
                     QStringLiteral("Vennacor"));
}

} // namespace

class TestIniFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void read_data();
    void read();
    void valueAsWrittenKeepsQuotes();
    void write_data();
    void write();
    void valuesReadBackAsWritten();
    void unwritableNamesAndValues();
    void unchangedFileIsNotRewritten();
    void saveKeepsModeAndFollowsLink();
    void failedSaveLeavesFileWhole();
    void writeProtectedAndUnreadableFiles();
    void oversizedFileReadInPart();
    void profileInt_data();
    void profileInt();
    void documentWritesOnce();
    void perUserNamesWithoutRegardToCase();

private:
    QTemporaryDir config_;
};

void TestIniFile::initTestCase()
{
    // The per-user settings of this run go to a private folder.
    QVERIFY(config_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
}

void TestIniFile::read_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<std::optional<QString>>("expected");
    using V = std::optional<QString>;

    QTest::newRow("names in other case") << QByteArray("[OPTIONEN]\r\nnetzwerk=1\r\n") << "Optionen"
                                         << "Netzwerk" << V("1");
    QTest::newRow("blanks around names and value")
        << QByteArray("  [ Optionen ]  \n\t Netzwerk \t=  1 \t\n") << "Optionen"
        << "Netzwerk" << V("1");
    QTest::newRow("double quotes go") << QByteArray("[O]\nZitat=\"a, b\"\n") << "O"
                                      << "Zitat" << V("a, b");
    QTest::newRow("single quotes go") << QByteArray("[O]\nZitat=' x '\n") << "O"
                                      << "Zitat" << V(" x ");
    QTest::newRow("unpaired quote stays") << QByteArray("[O]\nZitat=\"a\n") << "O"
                                          << "Zitat" << V("\"a");
    QTest::newRow("comma, semicolon and = are text") << QByteArray("[O]\nDatei1=/a, b; c=d.WDB\n") << "O"
                                                     << "Datei1" << V("/a, b; c=d.WDB");
    QTest::newRow("empty value") << QByteArray("[O]\nA=\n") << "O"
                                 << "A" << V("");
    QTest::newRow("missing key") << QByteArray("[O]\nA=1\n") << "O"
                                 << "B" << V();
    QTest::newRow("missing section") << QByteArray("[O]\nA=1\n") << "P"
                                     << "A" << V();
    QTest::newRow("key of the next section") << QByteArray("[O]\n[P]\nA=1\n") << "O"
                                             << "A" << V();
    QTest::newRow("comment is not read") << QByteArray("[O]\n;A=1\n") << "O"
                                         << "A" << V();
    QTest::newRow("entry before any section") << QByteArray("A=1\n[O]\n") << "O"
                                              << "A" << V();
    QTest::newRow("first entry counts") << QByteArray("[O]\nA=1\na=2\n") << "O"
                                        << "A" << V("1");
    QTest::newRow("first section counts") << QByteArray("[O]\nA=1\n[o]\nB=2\n") << "O"
                                          << "B" << V();
    QTest::newRow("last line without end") << QByteArray("[O]\nA=1") << "O"
                                           << "A" << V("1");
    QTest::newRow("Windows-1252") << QByteArray("[O]\r\nOrdner=/srv/B\xFCro\r\n") << "O"
                                  << "Ordner" << V(QStringLiteral("/srv/Büro"));
    QTest::newRow("UTF-8") << QByteArray("[O]\nOrdner=/srv/B\xC3\xBCro\n") << "O"
                           << "Ordner" << V(QStringLiteral("/srv/Büro"));
    QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF[O]\nA=\xC3\xBC\n") << "O"
                                     << "A" << V(QStringLiteral("ü"));
}

void TestIniFile::read()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(std::optional<QString>, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vennacor.INI"));
    QVERIFY(Write(path, bytes));
    QCOMPARE(IniFile(path).value(section, key), expected);
}

void TestIniFile::valueAsWrittenKeepsQuotes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vennacor.INI"));
    QVERIFY(Write(path, "[Optionen]\r\nWaehlbefehl = \"/opt/W\xE4hl, Programm/dial\" \"%1\"  \r\n"));
    const IniFile ini(path);
    QCOMPARE(ini.valueAsWritten(u"optionen", u"WAEHLBEFEHL"),
             std::optional<QString>(QStringLiteral("\"/opt/Wähl, Programm/dial\" \"%1\"")));
    QCOMPARE(ini.value(u"Optionen", u"Waehlbefehl"),
             std::optional<QString>(QStringLiteral("/opt/Wähl, Programm/dial\" \"%1")));
}

void TestIniFile::write_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // A hand-edited file of the old platform: CR LF, Windows-1252, comments.
    const QByteArray old("; Einstellungen von Hand\r\n[OPTIONEN]\r\nfarbkonstellation = NaN\r\nUnbekannt=x\r\n"
                         "\r\n[Datenbank-Liste]\r\nDatei1=/srv/B\xFCro/Kunden.WDB\r\n; Ende\r\n");
    QTest::newRow("other spelling updated in place")
        << old << "Optionen"
        << "Farbkonstellation"
        << "1"
        << QByteArray("; Einstellungen von Hand\r\n[OPTIONEN]\r\nFarbkonstellation=1\r\nUnbekannt=x\r\n"
                      "\r\n[Datenbank-Liste]\r\nDatei1=/srv/B\xFCro/Kunden.WDB\r\n; Ende\r\n");
    QTest::newRow("new key after the section's last line")
        << old << "Optionen"
        << "GrafikMauszeiger"
        << "0"
        << QByteArray("; Einstellungen von Hand\r\n[OPTIONEN]\r\nfarbkonstellation = NaN\r\nUnbekannt=x\r\n"
                      "GrafikMauszeiger=0\r\n\r\n[Datenbank-Liste]\r\nDatei1=/srv/B\xFCro/Kunden.WDB\r\n; Ende\r\n");
    QTest::newRow("Windows-1252 kept")
        << old << "Datenbank-Liste"
        << "Datei2" << QStringLiteral("/srv/Büro/Alt.WDB")
        << QByteArray("; Einstellungen von Hand\r\n[OPTIONEN]\r\nfarbkonstellation = NaN\r\nUnbekannt=x\r\n"
                      "\r\n[Datenbank-Liste]\r\nDatei1=/srv/B\xFCro/Kunden.WDB\r\n; Ende\r\n"
                      "Datei2=/srv/B\xFCro/Alt.WDB\r\n");
    QTest::newRow("a character beyond Windows-1252 makes the file UTF-8")
        << QByteArray("[O]\r\nA=B\xFCro\r\n") << "O"
        << "B" << QStringLiteral("Łódź")
        << QByteArray("[O]\r\nA=B\xC3\xBCro\r\nB=\xC5\x81\xC3\xB3"
                      "d\xC5\xBA\r\n");
    QTest::newRow("new section at the end") << QByteArray("[O]\nA=1") << "Datenbank-Liste"
                                            << "Datei1"
                                            << "/a.WDB" << QByteArray("[O]\nA=1\n\n[Datenbank-Liste]\nDatei1=/a.WDB\n");
    QTest::newRow("new file") << QByteArray() << "Optionen"
                              << "GrafikMauszeiger"
                              << "1" << QByteArray("[Optionen]\nGrafikMauszeiger=1\n");
    QTest::newRow("UTF-8 and its mark kept")
        << QByteArray("\xEF\xBB\xBF[O]\nA=\xC3\xBC\n") << "O"
        << "A" << QStringLiteral("ä") << QByteArray("\xEF\xBB\xBF[O]\nA=\xC3\xA4\n");
    QTest::newRow("section with no entries") << QByteArray("[O]\n\n[P]\n") << "o"
                                             << "A"
                                             << "1" << QByteArray("[O]\nA=1\n\n[P]\n");
}

void TestIniFile::write()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vennacor.INI"));
    if (!before.isNull())
        QVERIFY(Write(path, before));
    IniFile ini(path);
    QVERIFY(ini.setValue(section, key, value));
    QVERIFY(ini.save());
    QCOMPARE(Read(path), after);
    QCOMPARE(IniFile(path).value(section, key), std::optional<QString>(value));
    QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("Vennacor.INI")});
}

void TestIniFile::valuesReadBackAsWritten()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vennacor.INI"));
    const QStringList values{QStringLiteral("  blanks  "), QStringLiteral("\"quoted\""), QStringLiteral("'single'"),
                             QStringLiteral("\"half"),     QStringLiteral("a=b;c"),      QString(),
                             QStringLiteral("\t")};
    {
        IniFile ini(path);
        for (int i = 0; i < values.size(); ++i)
            QVERIFY(ini.setValue(u"O", QStringLiteral("K%1").arg(i), values[i]));
        QVERIFY(ini.save());
    }
    const IniFile ini(path);
    for (int i = 0; i < values.size(); ++i)
        QCOMPARE(ini.value(u"O", QStringLiteral("K%1").arg(i)), std::optional<QString>(values[i]));
}

void TestIniFile::unwritableNamesAndValues()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vennacor.INI"));
    QVERIFY(Write(path, "[O]\nA=1\n"));
    IniFile ini(path);
    // Each would break the file's lines or be read back under another name.
    QVERIFY(!ini.setValue(u"O", u"A", QStringLiteral("1\n[P]")));
    QVERIFY(!ini.setValue(u"O", u"A", QStringLiteral("1\r")));
    QVERIFY(!ini.setValue(u"O", u"B=C", QStringLiteral("1")));
    QVERIFY(!ini.setValue(u"O", u";B", QStringLiteral("1")));
    QVERIFY(!ini.setValue(u"O", u" B", QStringLiteral("1")));
    QVERIFY(!ini.setValue(u"O]", u"B", QStringLiteral("1")));
    QVERIFY(!ini.setValue(u"O", u"", QStringLiteral("1")));
    QVERIFY(!ini.isModified());
    QVERIFY(ini.save());
    QCOMPARE(Read(path), QByteArray("[O]\nA=1\n"));
}

void TestIniFile::unchangedFileIsNotRewritten()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vennacor.INI"));
    const QByteArray bytes("[optionen]\r\ngrafikmauszeiger = \"1\"\r\n");
    QVERIFY(Write(path, bytes));
    const QDateTime written = QFileInfo(path).lastModified();
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        QVERIFY(f.setFileTime(written.addSecs(-3600), QFileDevice::FileModificationTime));
    }
    IniFile ini(path);
    QVERIFY(ini.setValue(u"Optionen", u"GrafikMauszeiger", QStringLiteral("1")));
    QVERIFY(!ini.isModified());
    QVERIFY(ini.save());
    QCOMPARE(Read(path), bytes);
    QCOMPARE(QFileInfo(path).lastModified(), written.addSecs(-3600));
}

void TestIniFile::saveKeepsModeAndFollowsLink()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("echt.INI"));
    const QString link = dir.filePath(QStringLiteral("Vennacor.INI"));
    QVERIFY(Write(target, "[O]\nA=1\n"));
    QVERIFY(::chmod(QFile::encodeName(target).constData(), 0640) == 0);
    QVERIFY(QFile::link(target, link));
    IniFile ini(link);
    QVERIFY(ini.setValue(u"O", u"A", QStringLiteral("2")));
    QVERIFY(ini.save());
    QCOMPARE(Read(target), QByteArray("[O]\nA=2\n"));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(ModeOf(target), mode_t(0640));
}

void TestIniFile::failedSaveLeavesFileWhole()
{
    // A file size limit makes the write fail part way, as a full disk would.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vennacor.INI"));
    const QByteArray before = "[O]\nA=1\n" + QByteArray(2000, ';') + "\n";
    QVERIFY(Write(path, before));
    IniFile ini(path);
    QVERIFY(ini.setValue(u"O", u"A", QString(4000, QLatin1Char('x'))));

    struct rlimit old { };
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old;
    limit.rlim_cur = 3000;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
    const bool saved = ini.save();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!saved);
    QCOMPARE(Read(path), before);
    QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("Vennacor.INI")});
    // The document is still there to be saved once the disk has room.
    QVERIFY(ini.save());
    QCOMPARE(IniFile(path).value(u"O", u"A"), std::optional<QString>(QString(4000, QLatin1Char('x'))));
}

void TestIniFile::writeProtectedAndUnreadableFiles()
{
    REQUIRE_WRITE_BITS();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vennacor.INI"));
    const QByteArray bytes("[O]\nA=1\n");

    // A write-protected file stays as it is (in a writable folder).
    QVERIFY(Write(path, bytes));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
    {
        IniFile ini(path);
        QVERIFY(ini.setValue(u"O", u"A", QStringLiteral("2")));
        QVERIFY(!ini.save());
    }
    QCOMPARE(Read(path), bytes);

    // A file that cannot be read is never replaced by what little was known.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0200) == 0);
    {
        IniFile ini(path);
        QVERIFY(!ini.readable());
        QCOMPARE(ini.value(u"O", u"A"), std::nullopt);
        QVERIFY(ini.setValue(u"O", u"B", QStringLiteral("2")));
        QVERIFY(!ini.save());
    }
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
    QCOMPARE(Read(path), bytes);

    // A folder that may not be written: the save fails, the file stays.
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0500) == 0);
    {
        IniFile ini(path);
        QVERIFY(ini.setValue(u"O", u"A", QStringLiteral("2")));
        QVERIFY(!ini.save());
    }
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0700) == 0);
    QCOMPARE(Read(path), bytes);
    QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("Vennacor.INI")});
}

// A settings file far larger than any this program writes: only its start
// is read, up to a whole line, and it is never saved over.
void TestIniFile::oversizedFileReadInPart()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vennacor.INI"));
    QByteArray bytes = "[Optionen]\nA=1\n";
    while (bytes.size() < IniFile::kMaxIniFileBytes - 3)
        bytes += ";\n";
    bytes += "B=22222\nC=3\n"; // B across the limit, C after it
    QVERIFY(Write(path, bytes));
    IniFile ini(path);
    QVERIFY(ini.readable());
    QVERIFY(!ini.whole());
    QCOMPARE(ini.value(u"Optionen", u"A"), QStringLiteral("1"));
    QCOMPARE(ini.value(u"Optionen", u"B"), std::nullopt); // not a part of it
    QCOMPARE(ini.value(u"Optionen", u"C"), std::nullopt);
    QVERIFY(ini.setValue(u"Optionen", u"A", QStringLiteral("2")));
    QVERIFY(!ini.save());
    QCOMPARE(Read(path), bytes);
}

void TestIniFile::profileInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("one") << "1" << 1;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("NaN") << "NaN" << 0;
    QTest::newRow("inf") << "inf" << 0;
    QTest::newRow("leading integer") << " 12abc" << 12;
    QTest::newRow("decimal comma and point") << "1,9" << 1;
    QTest::newRow("fraction only") << ".5" << 0;
    QTest::newRow("negative") << "-1" << -1;
    QTest::newRow("plus") << "\t+3" << 3;
    QTest::newRow("sign then blank") << "- 1" << 0;
    QTest::newRow("no hexadecimal") << "0x10" << 0;
    QTest::newRow("letter first") << "x1" << 0;
    QTest::newRow("too large") << "99999999999999999999" << INT_MAX;
    QTest::newRow("too small") << "-99999999999999999999" << INT_MIN;
}

void TestIniFile::profileInt()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(ProfileInt(text), expected);
}

void TestIniFile::documentWritesOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vennacor.INI"));
    QVERIFY(Write(path, "; von Hand\n[Optionen]\nNetzwerk=0\n"));
    SettingsDocument document(SettingsMode::File, path);
    document.write(QStringLiteral("Optionen"), QStringLiteral("GrafikMauszeiger"), QStringLiteral("1"));
    document.write(QStringLiteral("Datenbank-Liste"), QStringLiteral("Datei1"), QStringLiteral("/a.WDB"));
    // Nothing reaches the file before save(); reads see the writes.
    QCOMPARE(Read(path), QByteArray("; von Hand\n[Optionen]\nNetzwerk=0\n"));
    QCOMPARE(document.read(QStringLiteral("optionen"), QStringLiteral("grafikmauszeiger")), QStringLiteral("1"));
    QVERIFY(document.save());
    QCOMPARE(
        Read(path),
        QByteArray("; von Hand\n[Optionen]\nNetzwerk=0\nGrafikMauszeiger=1\n\n[Datenbank-Liste]\nDatei1=/a.WDB\n"));
}

void TestIniFile::perUserNamesWithoutRegardToCase()
{
    {
        QSettings user = PerUser();
        user.clear();
        user.setValue(QStringLiteral("OPTIONEN/startordner"), QStringLiteral("/srv/daten/"));
        user.sync();
    }
    QCOMPARE(ReadSetting(SettingsMode::Registry, QStringLiteral("Optionen"), QStringLiteral("StartOrdner"), QString(),
                         QString()),
             QStringLiteral("/srv/daten/"));
    // Written under the spelling already stored, not as a second key.
    WriteSetting(SettingsMode::Registry, QStringLiteral("Optionen"), QStringLiteral("StartOrdner"),
                 QStringLiteral("/srv/neu/"), QString());
    WriteSetting(SettingsMode::Registry, QStringLiteral("Optionen"), QStringLiteral("AppInfo"),
                 QStringLiteral("Vennacor"), QString());
    QSettings user = PerUser();
    QCOMPARE(user.allKeys(), (QStringList{QStringLiteral("OPTIONEN/AppInfo"), QStringLiteral("OPTIONEN/startordner")}));
    QCOMPARE(user.value(QStringLiteral("OPTIONEN/startordner")).toString(), QStringLiteral("/srv/neu/"));
    user.clear();
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
