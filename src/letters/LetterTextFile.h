#pragma once
// The letter window's text files: "&Importieren" reads a text file into the
// body, "&Exportieren" writes the whole letter as one. Both ask for the file
// and report every failure to the user.

#include "LetterTemplate.h"

#include <QString>

class Prompter;
class QPlainTextEdit;

// Asks for a text file and puts its text into the body in place of the
// selection, as far as the body has room (asking first when the file does
// not fit whole).
void ImportTextFile(Prompter& prompter, QPlainTextEdit* body);

// Asks for a file name (offered in folder) and writes the letter there,
// replacing an earlier file whole or leaving it as it was.
void ExportTextFile(Prompter& prompter, const LetterTemplate& letter, const QString& folder);
