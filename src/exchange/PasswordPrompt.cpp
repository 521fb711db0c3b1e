#include "PasswordPrompt.h"

#include "DbEngine.h"
#include "FileHelpers.h"
#include "Prompter.h"

QString PasswordProtectedText()
{
    return QStringLiteral("Die Datenbank ist durch ein Kennwort geschützt!");
}

QString AskPassword(Prompter& prompter)
{
    QString text;
    const bool answered = prompter.inputText(
        QStringLiteral("Kennwort-Schutz"),
        PasswordProtectedText() + kCrLf + QStringLiteral("Bitte geben Sie das Kennwort an:"), text);
    QString answer = answered ? text.trimmed() : QString();
    text.fill(QLatin1Char('\0'));
    return answer;
}

QString AskDatabasePassword(Prompter& prompter)
{
    QString answer = AskPassword(prompter);
    const QString part = PasswordPart(answer);
    answer.fill(QLatin1Char('\0'));
    return part;
}

PasswordAsk AskPasswordThrough(Prompter& prompter)
{
    return [&prompter] { return AskDatabasePassword(prompter); };
}

QString PasswordPart(const QString& password)
{
    if (password.isEmpty())
        return QString();
    return QStringLiteral("PWD=") + password + QLatin1Char(';');
}

QString PasswordOfPart(const QString& passwordPart)
{
    return ConnectInfo::parse(QLatin1Char(';') + passwordPart).password;
}
