#include "Dialling.h"

#include "AddressRecord.h"

#include "FileHelpers.h"
#include "Prompter.h"
#include "Settings.h"
#include "SettingsStore.h"

#include <QDesktopServices>
#include <QProcess>

#include <algorithm>

namespace {

const QString kSection = QStringLiteral("Optionen");
const QString kDialCommandKey = QStringLiteral("Waehlbefehl");

const QString kPlaceholder = QStringLiteral("%1");

} // namespace

const QString kNumberRefusedText = QStringLiteral(
    "Fehler beim Wählen der Nummer: Die Telefon-Nummer darf nicht mit einem Bindestrich (-) beginnen!");

bool LooksLikeAnOption(QStringView number)
{
    return number.startsWith(QLatin1Char('-'));
}

QUrl TelLink(const QString& number)
{
    return QUrl::fromEncoded("tel:" + QUrl::toPercentEncoding(number, "+-.()/,*;=~_"), QUrl::StrictMode);
}

SystemDialler::SystemDialler(const QString& dialCommand)
{
    const QString command = dialCommand.trimmed();
    if (command.isEmpty())
        return;
    hasCommand_ = true;
    QStringList words = QProcess::splitCommand(command);
    if (words.isEmpty() || words.first().isEmpty() || words.first().contains(kPlaceholder))
        return;
    program_ = words.takeFirst();
    for (const QString& word : std::as_const(words)) {
        if (word == kPlaceholder)
            placeholder_ = true;
        else if (word.contains(kPlaceholder))
            return; // the number would be part of a longer text
    }
    arguments_ = words;
    commandUsable_ = true;
}

int SystemDialler::dial(const QString& number)
{
    if (LooksLikeAnOption(number))
        return DialResult::InvalidNumber;
    if (hasCommand_) {
        if (!commandUsable_)
            return DialResult::NoApplication;
        QStringList arguments = arguments_;
        if (placeholder_)
            std::replace(arguments.begin(), arguments.end(), kPlaceholder, number);
        else
            arguments << number;
        return QProcess::startDetached(program_, arguments) ? DialResult::Done : DialResult::NoApplication;
    }

    return QDesktopServices::openUrl(TelLink(number)) ? DialResult::Done : DialResult::ServiceMissing;
}

QString DialCommandSetting(const SettingsState& settings)
{
    QString command =
        SettingsDocument(settings.mode, settings.userIni).readAsWritten(kSection, kDialCommandKey).trimmed();
    if (command.isEmpty() && !settings.programIni.isEmpty())
        command = SettingsDocument(SettingsMode::File, settings.programIni)
                      .readAsWritten(kSection, kDialCommandKey)
                      .trimmed();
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
    const QString number = TrimBlanks(telefonText);
    if (LooksLikeAnOption(number)) {
        prompter.inform(kNumberRefusedText, MsgIcon::Critical);
        return;
    }
    const QString text = DialErrorText(dialler.dial(number));
    if (!text.isEmpty())
        prompter.inform(text, MsgIcon::Critical);
}
