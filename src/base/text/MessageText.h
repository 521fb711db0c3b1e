#pragma once
// The texts the program shows in more than one place, and the way a
// message's lines are joined. Message texts join their lines with CR LF (one
// message, the in-use note, uses a single CR); the message box and the batch
// turn them into line breaks of their own.

#include <QString>
#include <QStringList>

#include <initializer_list>

// Line break inside message texts.
inline const QString kCrLf = QStringLiteral("\r\n");

// The program's title: the caption of the main window and the default title
// of a message box.
inline const QString kProgramTitle = QStringLiteral("Vennacor");

// The lines of a message joined by CR LF.
inline QString Lines(std::initializer_list<QString> lines)
{
    return QStringList(lines).join(kCrLf);
}
inline QString Lines(const QStringList& lines)
{
    return lines.join(kCrLf);
}

namespace MessageText {
// "Das Speichermedium ist schreibgeschützt!"
inline const QString kMediumProtected = QStringLiteral("Das Speichermedium ist schreibgeschützt!");
// "Das Speichermedium <drive> ist schreibgeschützt!", the drive named.
inline QString MediumProtectedOn(const QString& drive)
{
    return QStringLiteral("Das Speichermedium ") + drive + QStringLiteral(" ist schreibgeschützt!");
}
// "Achtung!", the first line of a warning.
inline const QString kAttention = QStringLiteral("Achtung!");
// "Die Datei ist schon vorhanden!" / "Möchten Sie diese überschreiben?"
inline const QString kOverwriteQuestion = Lines(
    {QStringLiteral("Die Datei ist schon vorhanden!"), QStringLiteral("Möchten Sie diese überschreiben?")});
// "Das Speichermedium <drive> ist schreibgeschützt!" / "Die Daten können
// nicht exportiert werden.": a table export or the report's work database
// on a protected medium.
inline QString ExportProtectedOn(const QString& drive)
{
    return Lines({MediumProtectedOn(drive), QStringLiteral("Die Daten können nicht exportiert werden.")});
}
// "Der Exportvorgang benötigt mindestens" / "64kB freien Speicher auf <drive>"
inline QString ExportSpaceNeededOn(const QString& drive)
{
    return Lines(
        {QStringLiteral("Der Exportvorgang benötigt mindestens"), QStringLiteral("64kB freien Speicher auf ") + drive});
}
// The last line of a conversion that cannot begin.
inline const QString kCannotConvert = QStringLiteral("Daten können nicht konvertiert werden.");
// The first line of a conversion that failed on its way.
inline const QString kConvertFailed = QStringLiteral("Fehler beim Konvertieren!");
// "Der Speicherplatz ist nicht ausreichend!"
inline const QString kNoSpace = QStringLiteral("Der Speicherplatz ist nicht ausreichend!");
// "Nichtzuläßige Datei-Endung!", the second line after "Achtung!"
inline const QString kWrongExtension = QStringLiteral("Nichtzuläßige Datei-Endung!");
// The first line when a file the user asked for cannot be written.
inline const QString kFileNotSaved = QStringLiteral("Die gewünschte Datei kann nicht gespeichert werden!");
// The status line while a whole file is written: "Speichern der Datei <name>".
inline QString SavingFileStatus(const QString& name)
{
    return QStringLiteral("Speichern der Datei ") + name;
}
// The title of a Yes/No question.
inline const QString kQuestionTitle = QStringLiteral("Meldung");
} // namespace MessageText
