#pragma once
// The checks and dialogs the program puts to the user through the Prompter:
// a file that cannot be read, a link that is refused (each also as an
// Outcome for the core's operations), the yes/no question, the folder
// browser and the open and save dialogs. None keeps state.

#include "Outcome.h"
#include "Prompter.h"

#include <QString>

// Opens path for reading and closes it again; on failure shows
// "<path>\r\nwird bereits bearbeitet!" or "<path>\r\nkann nicht eingelesen werden!"
// (paths over 36 characters as 18 + "..." + 18) and gives false.
bool TestFileReadable(Prompter& prompter, const QString& path);
// The same check as an outcome: InUse or Failed with that message, error
// number PermissionDenied for a file in use.
Outcome CheckFileReadable(const QString& path);

// "Achtung!" / path / "ist eine Verknüpfung eines anderen Benutzers!" /
// "Die Datei wird nicht verändert." (critical icon).
void ShowForeignLinkRefused(Prompter& prompter, const QString& path);
QString ForeignLinkRefusedText(const QString& path);
// Refuses (with that message) a foreign link at path; true when path may be used.
bool AcceptTarget(Prompter& prompter, const QString& path);
// The same check as an outcome: Failed with that message for a foreign link.
Outcome CheckTarget(const QString& path);

// "Meldung" question with Yes and No; true for Yes.
bool AskYesNo(Prompter& prompter, const QString& prompt);

// Folder browser; the chosen folder with trailing '/', empty when cancelled.
QString ChooseFolder(Prompter& prompter, const QString& title);

// Result of the open and save dialogs.
struct FileChoice {
    QString fileName;
    QString folder; // with trailing '/'
    bool cancelled = true;
};
// description "Datenbank", extension ".WDB"; empty title gives the default.
// The save dialog refuses a folder that is not writable ("Fehler" message,
// cancelled) and gives the name without a leading period, first letter upper
// case, unless that would name another existing file than the one chosen.
FileChoice OpenFileDialog(Prompter& prompter, const QString& description, const QString& extension,
                          const QString& title);
FileChoice SaveFileDialog(Prompter& prompter, const QString& name, const QString& folder, const QString& description,
                          const QString& extension, const QString& title);
