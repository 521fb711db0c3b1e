#include "Dialling.h"

#include "AddressRecord.h"

#include "FileHelpers.h"
#include "Prompter.h"
#include "Settings.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace {

const QString kSection = QStringLiteral("Optionen");
const QString kDialCommandKey = QStringLiteral("Waehlbefehl");

// Only the space character goes: slashes, hyphens and inner spaces belong to
// the number as written.

} // namespace

SystemDialler::SystemDialler(const QString& dialCommand)
    : command_(dialCommand.trimmed())
{
}

int SystemDialler::dial(const QString& number)
{
    if (!command_.isEmpty()) {
        QStringList arguments = QProcess::splitCommand(command_);
        if (!arguments.isEmpty()) {
            const QString program = arguments.takeFirst();
            bool placed = false;
            for (QString& argument : arguments) {
                if (argument.contains(QLatin1String("%1"))) {
                    argument.replace(QLatin1String("%1"), number);
                    placed = true;
                }
            }
            if (!placed)
                arguments << number;
            return QProcess::startDetached(program, arguments) ? DialResult::Done : DialResult::NoApplication;
        }
    }

    const QUrl link(QStringLiteral("tel:") + number);
    if (!link.isValid())
        return DialResult::InvalidNumber;
    return QDesktopServices::openUrl(link) ? DialResult::Done : DialResult::ServiceMissing;
}

QString DialCommandSetting(const SettingsState& settings)
{
    QString command = ReadSetting(settings.mode, kSection, kDialCommandKey, QString(), settings.userIni).trimmed();
    if (command.isEmpty() && !settings.programIni.isEmpty())
        command = ReadSetting(SettingsMode::File, kSection, kDialCommandKey, QString(), settings.programIni).trimmed();
    return command;
}

QString DialErrorText(int result)
{
    QString reason;
    switch (result) {
    case DialResult::Done:
    case DialResult::ServiceMissing:
        return QString();
    case DialResult::NoApplication:
        reason = QStringLiteral("Es konnte keine Applikation zur Anwahl gestartet werden!");
        break;
    case DialResult::QueueFull:
        reason = QStringLiteral("Die Funktion zur Anwahl ist ausgelastet!");
        break;
    case DialResult::InvalidNumber:
        reason = QStringLiteral("Die Telefon-Nummer war nicht korrekt!");
        break;
    default:
        reason = QStringLiteral("Unbekannter Fehler...");
        break;
    }
    return QStringLiteral("Fehler beim Wählen der Nummer: ") + reason;
}

void DialNumber(Prompter& prompter, Dialler& dialler, const QString& telefonText)
{
    const QString text = DialErrorText(dialler.dial(TrimBlanks(telefonText)));
    if (!text.isEmpty())
        prompter.inform(text, MsgIcon::Critical);
}
