// Dialling the Telefon number: what is handed to the service, the message for
// each answer, and the system dialler's two ways — a dial command from the
// settings (a real script in a temp folder) and the "tel:" link.

#include "Dialling.h"
#include "ScriptedPrompter.h"
#include "Settings.h"
#include "TestFiles.h"

#include <QDesktopServices>
#include <QDir>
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
        TestFiles::Write(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                     output.toUtf8() + ".part\"\nmv \"" + output.toUtf8() + ".part\" \"" +
                                     output.toUtf8() + "\"\n");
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
    void telLink();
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

    QTest::newRow("outer spaces go") << "  0123 / 45-67   " << "0123 / 45-67";
    QTest::newRow("empty is still dialled") << "" << "";
    QTest::newRow("only spaces") << "    " << "";
    QTest::newRow("other white space stays") << "\t+49 89 1234\t" << "\t+49 89 1234\t";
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

    QTest::newRow("placeholder") << "--call %1 --now" << "--call\n0123 / 45-67\n--now\n";
    QTest::newRow("appended") << "-n" << "-n\n0123 / 45-67\n";
    QTest::newRow("quoted word") << "\"dial to\" tel:%1" << "dial to\ntel:0123 / 45-67\n";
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

void TestDialling::telLink()
{
    LinkReceiver receiver;
    QDesktopServices::setUrlHandler(QStringLiteral("tel"), &receiver, "open");
    SystemDialler dialler;
    const int result = dialler.dial(QStringLiteral("0123 / 45-67"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("tel"));

    QCOMPARE(result, DialResult::Done);
    QCOMPARE(receiver.links.size(), 1);
    QCOMPARE(receiver.links[0].scheme(), QStringLiteral("tel"));
    QCOMPARE(receiver.links[0].path(), QStringLiteral("0123 / 45-67"));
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
