// The system information dialog: the formatting of its values and the
// dialog as the user opens and closes it.

#include "ModalSteps.h"
#include "frmSysInfo.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QTest>

namespace {

QString Text(QWidget* dialog, const char* name)
{
    auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

const QStringList kCaptions = {QStringLiteral("Windows-Version:"),
                               QString(),
                               QStringLiteral("Prozessor-Typ:"),
                               QString(),
                               QStringLiteral("Gesamter physikal. Speicher:"),
                               QStringLiteral("Freier physikal. Speicher:"),
                               QStringLiteral("Größe Auslagerungsdatei:"),
                               QString(),
                               QStringLiteral("Proz. belegter Arbeitsspeicher:"),
                               QString(),
                               QStringLiteral("Aktuelles Verzeichnis:"),
                               QStringLiteral("Windows-Verzeichnis:"),
                               QStringLiteral("Windows-System-Verzeichnis:")};

} // namespace

class TestSysInfo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void kilobytes_data();
    void kilobytes();
    void folderText_data();
    void folderText();
    void memoryLoad_data();
    void memoryLoad();
    void systemText_data();
    void systemText();
    void processorAndMeminfo();
    void versionLine();
    void unscramble_data();
    void unscramble();
    void noticeLinesAreReadable();
    void valueLines();
    void dialogShowsTableAndClosesOnOk_data();
    void dialogShowsTableAndClosesOnOk();
};

void TestSysInfo::kilobytes_data()
{
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << quint64(0) << QStringLiteral("0 KB");
    QTest::newRow("less than 1 KB") << quint64(1023) << QStringLiteral("0 KB");
    QTest::newRow("1 KB") << quint64(1024) << QStringLiteral("1 KB");
    QTest::newRow("part of a KB dropped") << quint64(2047) << QStringLiteral("1 KB");
    QTest::newRow("999 KB") << quint64(999 * 1024) << QStringLiteral("999 KB");
    QTest::newRow("first group") << quint64(1000 * 1024) << QStringLiteral("1.000 KB");
    QTest::newRow("24 GB") << quint64(24680692) * 1024 << QStringLiteral("24.680.692 KB");
    QTest::newRow("beyond nine digits") << (quint64(1) << 50) << QStringLiteral("1.099.511.627.776 KB");
}

void TestSysInfo::kilobytes()
{
    QFETCH(quint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(SysInfo::KilobytesText(bytes), text);
}

void TestSysInfo::folderText_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    const QString p35 = QStringLiteral("/home/Anna/Daten/Kunden/Archiv/1999"); // 35 characters
    const QString p36 = QStringLiteral("/home/Anna/Daten/Kunden/Archiv/19999");
    QTest::newRow("35 characters whole") << p35 << p35.toLower();
    QTest::newRow("36 characters shortened") << p36 << QStringLiteral("/home/anna/daten...den/archiv/19999");
    QTest::newRow("short") << QStringLiteral("/TMP") << QStringLiteral("/tmp");
    QTest::newRow("umlauts") << QStringLiteral("/home/JÜRGEN") << QStringLiteral("/home/jürgen");
    QTest::newRow("failed query") << QString() << QString();
}

void TestSysInfo::folderText()
{
    QFETCH(QString, path);
    QFETCH(QString, text);
    QCOMPARE(SysInfo::FolderText(path), text);
}

void TestSysInfo::memoryLoad_data()
{
    QTest::addColumn<quint64>("total");
    QTest::addColumn<quint64>("available");
    QTest::addColumn<QString>("text");
    QTest::newRow("a quarter free") << quint64(400) << quint64(100) << QStringLiteral("75%");
    QTest::newRow("all free") << quint64(400) << quint64(400) << QStringLiteral("0%");
    QTest::newRow("none free") << quint64(400) << quint64(0) << QStringLiteral("100%");
    QTest::newRow("whole per cent") << quint64(3) << quint64(1) << QStringLiteral("66%");
    QTest::newRow("more free than total") << quint64(400) << quint64(500) << QStringLiteral("0%");
    QTest::newRow("large, no overflow") << (quint64(1) << 50) << (quint64(1) << 49) << QStringLiteral("50%");
    QTest::newRow("no total") << quint64(0) << quint64(0) << QString();
}

void TestSysInfo::memoryLoad()
{
    QFETCH(quint64, total);
    QFETCH(quint64, available);
    QFETCH(QString, text);
    QCOMPARE(SysInfo::MemoryLoadText(total, available), text);
}

void TestSysInfo::systemText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("release");
    QTest::addColumn<QString>("text");
    QTest::newRow("Debian") << QStringLiteral("Debian GNU/Linux 12 (bookworm)") << QStringLiteral("6.1.0-18-amd64")
                            << QStringLiteral("Debian GNU/Linux 12  6.01");
    QTest::newRow("two-digit minor") << QStringLiteral("Ubuntu 22.04.4 LTS") << QStringLiteral("5.15.0-97-generic")
                                     << QStringLiteral("Ubuntu 22.04.4 LTS  5.15");
    QTest::newRow("no distribution") << QString() << QStringLiteral("6.8.0") << QStringLiteral("Linux  6.08");
    QTest::newRow("release unreadable") << QStringLiteral("Debian") << QStringLiteral("unknown") << QString();
    QTest::newRow("no release") << QStringLiteral("Debian") << QString() << QString();
}

void TestSysInfo::systemText()
{
    QFETCH(QString, name);
    QFETCH(QString, release);
    QFETCH(QString, text);
    QCOMPARE(SysInfo::SystemText(name, release), text);
}

void TestSysInfo::processorAndMeminfo()
{
    const QString cpuinfo = QStringLiteral("processor\t: 0\nvendor_id\t: GenuineIntel\n"
                                           "model name\t: Intel(R) Core(TM)  i5-8250U CPU @ 1.60GHz\n"
                                           "processor\t: 1\nmodel name\t: other\n");
    QCOMPARE(SysInfo::ProcessorText(cpuinfo, QStringLiteral("x86_64")),
             QStringLiteral("Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz"));
    // Processors whose cpuinfo names no model, or cpuinfo not readable.
    QCOMPARE(SysInfo::ProcessorText(QStringLiteral("processor\t: 0\nBogoMIPS\t: 48.00\n"), QStringLiteral("arm64")),
             QStringLiteral("arm64"));
    QCOMPARE(SysInfo::ProcessorText(QStringLiteral("model name\t:   \n"), QStringLiteral("arm64")),
             QStringLiteral("arm64"));
    QCOMPARE(SysInfo::ProcessorText(QString(), QString()), QString());

    const QString meminfo = QStringLiteral("MemTotal:       24680692 kB\nMemFree:        22080440 kB\n"
                                           "MemAvailable:   24222604 kB\nHugePages_Total:       0\n");
    QCOMPARE(SysInfo::MeminfoBytes(meminfo, QStringLiteral("MemAvailable")),
             std::optional<quint64>(24222604ull * 1024));
    QCOMPARE(SysInfo::MeminfoBytes(meminfo, QStringLiteral("MemFree")), std::optional<quint64>(22080440ull * 1024));
    QCOMPARE(SysInfo::MeminfoBytes(meminfo, QStringLiteral("HugePages_Total")), std::optional<quint64>(0));
    QCOMPARE(SysInfo::MeminfoBytes(meminfo, QStringLiteral("Mem")), std::nullopt);
    QCOMPARE(SysInfo::MeminfoBytes(QStringLiteral("MemAvailable: lots kB\n"), QStringLiteral("MemAvailable")),
             std::nullopt);
}

void TestSysInfo::versionLine()
{
    QCOMPARE(SysInfo::VersionLine(2, 7, 64), QStringLiteral("Version 2.7 [64 Bit]"));
    QCOMPARE(SysInfo::VersionLine(2, 7, 32), QStringLiteral("Version 2.7 [32 Bit]"));
}

void TestSysInfo::unscramble_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("plain");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("raised by position") << QStringLiteral("@@@") << QStringLiteral("ABC");
    QTest::newRow("umlaut") << QString(QChar(0xFC - 1)) << QStringLiteral("ü");
    // A blank far into the text is kept below zero, modulo 2^16.
    QTest::newRow("low codes") << QStringLiteral("@") + QString(QChar(char16_t(0x20 - 2))) << QStringLiteral("A ");
    QTest::newRow("wrapped below zero") << QString(QChar(0xFFFF)) + QChar(0xFFFE) << QString(2, QChar(0));
}

void TestSysInfo::unscramble()
{
    QFETCH(QString, stored);
    QFETCH(QString, plain);
    QCOMPARE(SysInfo::Unscramble(stored), plain);
}

void TestSysInfo::noticeLinesAreReadable()
{
    const std::array<QString, 2> notices = SysInfo::NoticeLines();
    QVERIFY(notices[0].contains(QStringLiteral("Vennacor")));
    for (const QString& line : notices) {
        QVERIFY(line.size() > 10);
        for (const QChar c : line)
            QVERIFY2(c.isPrint(), qPrintable(line));
    }
}

void TestSysInfo::valueLines()
{
    // A fact that could not be had leaves its line empty, the others stand.
    SysInfo::Facts none;
    QCOMPARE(SysInfo::ValueLines(none), QStringList(13, QString()));

    SysInfo::Facts facts;
    facts.system = QStringLiteral("Debian GNU/Linux 12  6.01");
    facts.processor = QStringLiteral("AMD EPYC");
    facts.totalPhysical = quint64(8000) * 1024;
    facts.freePhysical = quint64(2000) * 1024;
    facts.swapInUse = 512;
    facts.currentFolder = QStringLiteral("/home/Anna/Daten/Kunden/Archiv/19999/");
    facts.configFolder = QStringLiteral("/home/Anna/.config/");
    facts.systemFolder = QStringLiteral("/usr/lib/x86_64-linux-gnu");
    const QStringList expected = {QStringLiteral("Debian GNU/Linux 12  6.01"),
                                  QString(),
                                  QStringLiteral("AMD EPYC"),
                                  QString(),
                                  QStringLiteral("8.000 KB"),
                                  QStringLiteral("2.000 KB"),
                                  QStringLiteral("0 KB"),
                                  QString(),
                                  QStringLiteral("75%"),
                                  QString(),
                                  QStringLiteral("/home/anna/daten...den/archiv/19999"),
                                  QStringLiteral("/home/anna/.config"),
                                  QStringLiteral("/usr/lib/x86_64-linux-gnu")};
    QCOMPARE(SysInfo::ValueLines(facts), expected);

    // No load without both memory figures.
    facts.freePhysical.reset();
    QCOMPARE(SysInfo::ValueLines(facts)[8], QString());
    QCOMPARE(SysInfo::ValueLines(facts)[5], QString());
}

void TestSysInfo::dialogShowsTableAndClosesOnOk_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("&OK") << false;
    QTest::newRow("Esc") << true;
}

void TestSysInfo::dialogShowsTableAndClosesOnOk()
{
    QFETCH(bool, escape);
    bool seen = false;
    const bool closed = RunModal([] { frmSysInfo::ShowSystemInfo(); },
                                 [&](QWidget* dialog) {
                                     QCOMPARE(dialog->objectName(), QStringLiteral("frmSysInfo"));
                                     QCOMPARE(dialog->windowTitle(), QStringLiteral("System-Informationen"));
                                     QCOMPARE(Text(dialog, "BezSysInfo_0"), kCaptions.join(QLatin1Char('\n')));
                                     QCOMPARE(Text(dialog, "BezSysInfo_1").count(QLatin1Char('\n')), 12);
                                     QCOMPARE(Text(dialog, "BezSysInfo_2"), QStringLiteral("Vennacor"));
                                     QCOMPARE(Text(dialog, "BezSysInfo_3"), QStringLiteral("Vennacor"));
                                     QCOMPARE(Text(dialog, "BezSysInfo_4"), QStringLiteral("Version %1.%2 [%3 Bit]")
                                                                                .arg(VENNACOR_VERSION_MAJOR)
                                                                                .arg(VENNACOR_VERSION_MINOR)
                                                                                .arg(QSysInfo::WordSize));
                                     QCOMPARE(Text(dialog, "BezSysInfo_5"), SysInfo::NoticeLines()[0]);
                                     QCOMPARE(Text(dialog, "BezSysInfo_6"), SysInfo::NoticeLines()[1]);
                                     auto* strip = dialog->findChild<QLabel*>(QStringLiteral("ImgSysInfo"));
                                     QVERIFY(strip && !strip->pixmap().isNull());
                                     // The values start where the captions end, on the same lines.
                                     auto* captions = dialog->findChild<QLabel*>(QStringLiteral("BezSysInfo_0"));
                                     auto* values = dialog->findChild<QLabel*>(QStringLiteral("BezSysInfo_1"));
                                     QCOMPARE(captions->y(), values->y());
                                     QVERIFY(captions->geometry().right() < values->x());
                                     QVERIFY(values->geometry().right() < dialog->width());
                                     QVERIFY(strip->geometry().right() < captions->x());

                                     auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("BefEnde"));
                                     QVERIFY(ok);
                                     QCOMPARE(ok->text(), QStringLiteral("&OK"));
                                     seen = true;
                                     if (escape)
                                         QTest::keyClick(dialog, Qt::Key_Escape);
                                     else
                                         QTest::mouseClick(ok, Qt::LeftButton);
                                     QVERIFY(!dialog->isVisible());
                                 });
    QVERIFY(closed);
    QVERIFY(seen);
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestSysInfo)
#include "tst_sysinfo.moc"
