#pragma once
// The password prompt of the database imports and the password part of a
// connect text ("PWD=secret;"). The answer lives in memory only: it is never
// written to a file, a setting or a log.

#include <QString>

#include <functional>

class Prompter;

// The first line of the prompt: "Die Datenbank ist durch ein Kennwort
// geschützt!", also what a protected source says where no one can be asked.
QString PasswordProtectedText();

// The input box "Kennwort-Schutz" with the prompt "Die Datenbank ist durch ein
// Kennwort geschützt!" / "Bitte geben Sie das Kennwort an:" and an empty
// preset. Gives the answer trimmed on both sides, empty for cancel.
QString AskPassword(Prompter& prompter);

// The same prompt, for a connect text: the empty text for an empty answer
// or cancel, else "PWD=" + answer + ";".
QString AskDatabasePassword(Prompter& prompter);

// Asks for the password of a protected source: the password part of the
// answer as AskDatabasePassword gives it, empty when none was given.
using PasswordAsk = std::function<QString()>;
// The prompt above, put to the user through the prompter.
PasswordAsk AskPasswordThrough(Prompter& prompter);

// "PWD=" + password + ";", or the empty text for an empty password.
QString PasswordPart(const QString& password);
// The password a password part carries (the empty text when none).
QString PasswordOfPart(const QString& passwordPart);
