#pragma once
// The letter template store SERBRIEF.MDB in the program's data folder, a
// database of the program's own engine (DefaultDbEngine) holding one table
// "Serienbriefvorlagen" with one record.
//
// Table layout, columns addressed by position (all text and memo columns of
// variable length and accepting the empty text):
//
//   pos  column         type    size  holds
//   0    Brieftitel     text    100   the title (window caption)
//   1    Absender       text    255   segment 0, sender address
//   2    Zusatztext     text    255   segment 1, additional block
//   3-6  Kurzzeichen1-4 text    20    segments 2-5, reference values
//   7    BetrifftFeld   text    100   segment 6, subject
//   8    Anredefeld     text    30    segment 7, salutation opening
//   9    BriefInhalt    memo          segment 8, body
//   10   KurzZeichen    yes/no        the reference-label switch
//   11-20 Rand1-Rand10  text    5     distances 0-9 as typed ("01,70")
//
// The database is created in the version 2.0 format with the locale text
// ";LANGID=0x0409;CP=1252;COUNTRY=0". While the letter window is closed the
// file is read-only (attribute 33); opening the window makes it writable
// again (32).

#include "DbEngine.h"
#include "LetterTemplate.h"
#include "Outcome.h"

#include <QList>
#include <QString>

inline const QString kTemplateTable = QStringLiteral("Serienbriefvorlagen");

// The 21 columns in their order.
QList<FieldDef> TemplateStoreFields();
// dataFolder (with its trailing '/') + "SERBRIEF" + ".MDB".
QString TemplateStorePath(const QString& dataFolder);

// Creates the store with its table and one empty record. A folder that
// cannot be written to is refused with "Das Speichermedium <drive> ist
// schreibgeschützt!" / "Es kann keine Datenbank angelegt werden."; an engine
// that cannot be loaded with "Für das Erzeugen einer MS-Access-Datenbank" /
// "wird die Datei <library> benötigt..."; any other failure with "Fehler Nr.
// N beim Erzeugen einer Datenbank!" / the engine's text (all critical). A
// store that already exists is opened exclusively instead and completed
// (its table defined when missing, a record added when it has none; an
// existing record is kept). Done when the store is ready; the message is
// the outcome's (Protected for the folder).
[[nodiscard]] Outcome CreateTemplateStore(const QString& path, DbEngine& engine = DefaultDbEngine());

// Reads the first record, opened shared and read-only: the title (or
// DefaultTitle(today) when it is empty), the nine segments (unmarked), the
// switch, the ten distances (set last, so segment 0 ends up marked). A
// missing value reads as the empty text; a missing switch keeps its state.
// A store that cannot be read leaves the template as it was; no message.
DbError LoadTemplate(const QString& path, LetterTemplate& letter, const QString& today,
                     DbEngine& engine = DefaultDbEngine());

// Writes the first record in one transaction, opened exclusively: the title
// and the ten distances always, the marked segments only, the switch; the
// marks are cleared once the transaction is committed. A failure or a killed
// program leaves the previous template whole. A value longer than its
// column is fitted (FitToColumn, FitDistance) so the rest is saved. A failed
// save is a failure ("Die Briefvorlage kann nicht gespeichert werden!", the
// path, the engine's text; critical; the engine's number and text as its
// error) and keeps the marks.
[[nodiscard]] Outcome SaveTemplate(const QString& path, LetterTemplate& letter, DbEngine& engine = DefaultDbEngine());

// A text cut to at most size characters (a character outside the BMP counts
// as one and is never split).
QString FitToColumn(const QString& text, int size);
// A distance for its 5-character column: unchanged when it fits; else a
// readable number rewritten as its value with as many of the two decimals
// as fit, two integer digits at least ("001,70" → "01,70", "0012,5" →
// "12,50", "123,40" → "123,4"); anything else cut to 5 characters.
QString FitDistance(const QString& text);

// The window's start-up and close.
struct OpenedTemplate {
    QString path;
    LetterTemplate letter;
    bool created = false; // the store was new: the defaults are shown
    // The creation's ending; its failure's message for the window to show.
    Outcome ending;
};
// The store of dataFolder: an existing one is made writable (32) and
// loaded; otherwise it is created and the new-store defaults are taken
// (also when creation failed, its message in the outcome).
OpenedTemplate OpenTemplateStore(const QString& dataFolder, const QString& today, DbEngine& engine = DefaultDbEngine());
// The window's close: the template is saved as SaveTemplate saves it, then
// the store is made read-only (33). A save that fails leaves the store
// writable and asks ask with CloseFailedText (Yes/No, critical): "Ja" keeps the
// window open with the letter, "Nein" (also a box closed without an answer,
// as at the end of the session) lets it close unsaved. True when the window
// may close.
bool CloseTemplateStore(const QString& path, LetterTemplate& letter, const AskFn& ask,
                        DbEngine& engine = DefaultDbEngine());

// The messages (exact texts).
QString StoreWriteProtectedText(const QString& drive);
QString EngineMissingText(const QString& libraryFile);
QString CreateFailedText(const DbError& error);
QString SaveFailedText(const QString& path, const DbError& error);
// SaveFailedText, an empty line, "Möchten Sie den Brief weiter bearbeiten?"
// and "Mit "Nein" wird das Fenster ohne Speichern geschlossen."
QString CloseFailedText(const QString& path, const DbError& error);
