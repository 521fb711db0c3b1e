// Dialling the Telefon number: what is handed to the service (the number as
// it is written, a leading "-" refused), the message for each answer, and the
// system dialler's two ways — a dial command from the settings (a real script
// in a temp folder) and the "tel:" link.

#include "Dialling.h"
#include "ScriptedPrompter.h"
#include "Settings.h"
#include "SettingsStore.h"
#include "TestFiles.h"

#include <QDesktopServices>
#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

struct FakeDialler final : Dialler {
    int result = DialResult::Done;
    QStringList numbers;
    int dial(const QString& number) override
    {
        numbers << number;
        return result;
    }
};

// Receives the "tel:" links the desktop would open.
class LinkReceiver : public QObject {
    Q_OBJECT
public:
    QList<QUrl> links;
public Q_SLOTS:
    void open(const QUrl& url) { links << url; }
};

// A dial command that writes its arguments, one a line, into a file.
struct DialScript {
    QTemporaryDir dir;
    QString script = dir.path() + QStringLiteral("/waehlen.sh");
    QString output = dir.path() + QStringLiteral("/args.txt");
    DialScript()
    {
        TestFiles::Write(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + output.toUtf8() +
                                     ".part\"\nmv \"" + output.toUtf8() + ".part\" \"" + output.toUtf8() + "\"\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

} // namespace

class TestDialling : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void resultMessages_data();
    void resultMessages();
    void numberHandedOn_data();
    void numberHandedOn();
    void dialCommand_data();
    void dialCommand();
    void dialCommandMissing();
    void refusedNumbers_data();
    void refusedNumbers();
    void numbersAsWritten_data();
    void numbersAsWritten();
    void commandWithPlaceholderInText_data();
    void commandWithPlaceholderInText();
    void dialCommandFromTheFileKeepsQuotesAndCommas();
    void dialCommandSetting();
};

void TestDialling::resultMessages_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");

    const QString head = QStringLiteral("Fehler beim Wählen der Nummer: ");
    QTest::newRow("done") << DialResult::Done << QString();
    QTest::newRow("no service") << DialResult::ServiceMissing << QString();
    QTest::newRow("-2") << -2 << head + "Es konnte keine Applikation zur Anwahl gestartet werden!";
    QTest::newRow("-3") << -3 << head + "Die Funktion zur Anwahl ist ausgelastet!";
    QTest::newRow("-4") << -4 << head + "Die Telefon-Nummer war nicht korrekt!";
    QTest::newRow("-1") << -1 << head + "Unbekannter Fehler...";
    QTest::newRow("-17") << -17 << head + "Unbekannter Fehler...";
}

void TestDialling::resultMessages()
{
    QFETCH(int, result);
    QFETCH(QString, message);

    ScriptedPrompter prompter;
    FakeDialler dialler;
    dialler.result = result;
    DialNumber(prompter, dialler, QStringLiteral("0123 45"));
    QCOMPARE(dialler.numbers.size(), 1);
    if (message.isEmpty()) {
        QVERIFY(prompter.messages.isEmpty());
    } else {
        QCOMPARE(prompter.messages.size(), 1);
        QCOMPARE(prompter.lastText(), message);
        QCOMPARE(prompter.messages.last().icon, MsgIcon::Critical);
        QCOMPARE(prompter.messages.last().buttons, MsgButtons::Ok);
    }
}

void TestDialling::numberHandedOn_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("number");

    QTest::newRow("outer spaces go") << "  0123 / 45-67   "
                                     << "0123 / 45-67";
    QTest::newRow("empty is still dialled") << ""
                                            << "";
    QTest::newRow("only spaces") << "    "
                                 << "";
    QTest::newRow("every character a number has") << " +49 (0)89 / 12-34 "
                                                  << "+49 (0)89 / 12-34";
    QTest::newRow("caller ID suppressed") << "*31#0301234"
                                          << "*31#0301234";
    QTest::newRow("dots") << "030.123456"
                          << "030.123456";
    QTest::newRow("letters") << " 0800 FLOWERS"
                             << "0800 FLOWERS";
    QTest::newRow("commas for pauses") << "0228,,12"
                                       << "0228,,12";
    QTest::newRow("a hyphen inside") << "0228-12"
                                     << "0228-12";
}

void TestDialling::numberHandedOn()
{
    QFETCH(QString, text);
    QFETCH(QString, number);
    ScriptedPrompter prompter;
    FakeDialler dialler;
    DialNumber(prompter, dialler, text);
    QCOMPARE(dialler.numbers, QStringList{number});
}

void TestDialling::dialCommand_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("written");

    QTest::newRow("placeholder") << "--call %1 --now"
                                 << "--call\n0123 / 45-67\n--now\n";
    QTest::newRow("appended") << "-n"
                              << "-n\n0123 / 45-67\n";
    QTest::newRow("quoted word") << "\"dial to\" %1"
                                 << "dial to\n0123 / 45-67\n";
    QTest::newRow("comma and quotes") << "\"a, b\" \"\"\"c\"\"\" %1 %1"
                                      << "a, b\n\"c\"\n0123 / 45-67\n0123 / 45-67\n";
}

void TestDialling::dialCommand()
{
    QFETCH(QString, arguments);
    QFETCH(QString, written);

    DialScript s;
    SystemDialler dialler(QLatin1Char('"') + s.script + QStringLiteral("\" ") + arguments);
    QCOMPARE(dialler.dial(QStringLiteral("0123 / 45-67")), DialResult::Done);
    QTRY_VERIFY(QFile::exists(s.output));
    QCOMPARE(QString::fromUtf8(TestFiles::Read(s.output)), written);
}

void TestDialling::dialCommandMissing()
{
    QTemporaryDir dir;
    SystemDialler dialler(dir.path() + QStringLiteral("/kein-programm %1"));
    ScriptedPrompter prompter;
    DialNumber(prompter, dialler, QStringLiteral("0123"));
    QCOMPARE(prompter.lastText(),
             QStringLiteral("Fehler beim Wählen der Nummer: Es konnte keine Applikation zur Anwahl gestartet werden!"));
}

void TestDialling::refusedNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("an option") << "--help";
    QTest::newRow("a negative number") << "-0301234";
    QTest::newRow("after blanks") << "   -v 0301234";
}

void TestDialling::refusedNumbers()
{
    QFETCH(QString, text);
    ScriptedPrompter prompter;
    FakeDialler dialler;
    DialNumber(prompter, dialler, text);
    QVERIFY(dialler.numbers.isEmpty());
    QCOMPARE(prompter.messages.size(), 1);
    QCOMPARE(prompter.lastText(), QStringLiteral("Fehler beim Wählen der Nummer: Die Telefon-Nummer darf nicht mit "
                                                 "einem Bindestrich (-) beginnen!"));
    QCOMPARE(prompter.messages.last().icon, MsgIcon::Critical);
    // The system dialler refuses it too, whoever calls it, and starts nothing.
    DialScript s;
    QCOMPARE(SystemDialler(QLatin1Char('"') + s.script + QStringLiteral("\" %1")).dial(text.trimmed()),
             DialResult::InvalidNumber);
    QCOMPARE(SystemDialler().dial(text.trimmed()), DialResult::InvalidNumber);
    QTest::qWait(100);
    QVERIFY(!QFile::exists(s.output));
}

void TestDialling::numbersAsWritten_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QByteArray>("link");
    QTest::newRow("blanks and slash") << "0123 / 45-67" << QByteArray("tel:0123%20/%2045-67");
    QTest::newRow("caller ID suppressed") << "*31#0301234" << QByteArray("tel:*31%230301234");
    QTest::newRow("dots") << "030.123456" << QByteArray("tel:030.123456");
    QTest::newRow("letters") << "0800 FLOWERS" << QByteArray("tel:0800%20FLOWERS");
    QTest::newRow("pauses") << "0228,,12" << QByteArray("tel:0228,,12");
    QTest::newRow("query and percent") << "0228?12%3" << QByteArray("tel:0228%3F12%253");
    QTest::newRow("umlaut") << QStringLiteral("0800 MÜLLER") << QByteArray("tel:0800%20M%C3%9CLLER");
    QTest::newRow("shell characters") << "1;touch x $(id) `id` | mail"
                                      << QByteArray("tel:1;touch%20x%20%24(id)%20%60id%60%20%7C%20mail");
}

// The number reaches the dial program as one argument, exactly as written,
// and the desktop as a link that gives it back whole.
void TestDialling::numbersAsWritten()
{
    QFETCH(QString, number);
    QFETCH(QByteArray, link);

    DialScript s;
    // A shell started for the number would work in the program's folder.
    const QString marker = s.dir.path() + QStringLiteral("/x");
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(s.dir.path()));
    const auto back = qScopeGuard([&before] { QDir::setCurrent(before); });
    ScriptedPrompter prompter;
    SystemDialler command(QLatin1Char('"') + s.script + QStringLiteral("\" %1"));
    DialNumber(prompter, command, number);
    QVERIFY(prompter.messages.isEmpty());
    QTRY_VERIFY(QFile::exists(s.output));
    QCOMPARE(QString::fromUtf8(TestFiles::Read(s.output)), number + QLatin1Char('\n'));
    QVERIFY(!QFile::exists(marker));

    QCOMPARE(TelLink(number).toEncoded(), link);
    QCOMPARE(TelLink(number).path(QUrl::FullyDecoded), number);
    LinkReceiver receiver;
    QDesktopServices::setUrlHandler(QStringLiteral("tel"), &receiver, "open");
    SystemDialler desktop;
    DialNumber(prompter, desktop, QLatin1Char(' ') + number + QLatin1Char(' '));
    QDesktopServices::unsetUrlHandler(QStringLiteral("tel"));
    QVERIFY(prompter.messages.isEmpty());
    QCOMPARE(receiver.links.size(), 1);
    QCOMPARE(receiver.links[0].toEncoded(), link);
    QCOMPARE(receiver.links[0].fragment(), QString());
    QCOMPARE(receiver.links[0].path(QUrl::FullyDecoded), number);
}

void TestDialling::commandWithPlaceholderInText_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("shell text") << "sh -c \"echo %1 >> LOG\"";
    QTest::newRow("inside a word") << "SCRIPT tel:%1";
    QTest::newRow("in the program") << "SCRIPT%1";
}

void TestDialling::commandWithPlaceholderInText()
{
    QFETCH(QString, command);
    DialScript s;
    const QString log = s.dir.path() + QStringLiteral("/log");
    command.replace(QStringLiteral("LOG"), log).replace(QStringLiteral("SCRIPT"), s.script);
    SystemDialler dialler(command);
    ScriptedPrompter prompter;
    DialNumber(prompter, dialler, QStringLiteral("0123"));
    QCOMPARE(prompter.lastText(),
             QStringLiteral("Fehler beim Wählen der Nummer: Es konnte keine Applikation zur Anwahl gestartet werden!"));

    // Nothing was started: the same script run properly is the only output.
    SystemDialler proper(QLatin1Char('"') + s.script + QStringLiteral("\" %1"));
    QCOMPARE(proper.dial(QStringLiteral("0456")), DialResult::Done);
    QTRY_VERIFY(QFile::exists(s.output));
    QCOMPARE(TestFiles::Read(s.output), QByteArray("0456\n"));
    QVERIFY(!QFile::exists(log));
}

void TestDialling::dialCommandFromTheFileKeepsQuotesAndCommas()
{
    // The dial program lies in a folder with a blank and a comma in its name.
    DialScript s;
    const QString folder = s.dir.path() + QStringLiteral("/Wähl, Programm");
    QVERIFY(QDir().mkpath(folder));
    const QString script = folder + QStringLiteral("/dial");
    QVERIFY(QFile::copy(s.script, script));
    SettingsState state;
    state.mode = SettingsMode::File;
    state.userIni = s.dir.path() + QStringLiteral("/Vennacor.INI");
    QVERIFY(TestFiles::Write(state.userIni, "[OPTIONEN]\r\nwaehlbefehl = \"" + QFile::encodeName(script) +
                                                "\" \"--an, sofort\" %1\r\n"));
    const QString command = DialCommandSetting(state);
    QCOMPARE(command, QLatin1Char('"') + script + QStringLiteral("\" \"--an, sofort\" %1"));
    QCOMPARE(SystemDialler(command).dial(QStringLiteral("0123 / 45-67")), DialResult::Done);
    QTRY_VERIFY(QFile::exists(s.output));
    QCOMPARE(QString::fromUtf8(TestFiles::Read(s.output)), QStringLiteral("--an, sofort\n0123 / 45-67\n"));
}

void TestDialling::dialCommandSetting()
{
    QTemporaryDir dir;
    SettingsState state;
    state.mode = SettingsMode::File;
    state.programIni = dir.path() + QStringLiteral("/Vennacor.INI");
    state.userIni = dir.path() + QStringLiteral("/user/Vennacor.INI");
    QCOMPARE(DialCommandSetting(state), QString());

    TestFiles::Write(state.programIni, "[Optionen]\r\nWaehlbefehl=linphonecsh dial %1\r\n");
    QCOMPARE(DialCommandSetting(state), QStringLiteral("linphonecsh dial %1"));

    QDir().mkpath(dir.path() + QStringLiteral("/user"));
    TestFiles::Write(state.userIni, "[Optionen]\r\nWaehlbefehl=/usr/bin/my-dialer\r\n");
    QCOMPARE(DialCommandSetting(state), QStringLiteral("/usr/bin/my-dialer"));
}

QTEST_MAIN(TestDialling)
#include "tst_dialling.moc"
