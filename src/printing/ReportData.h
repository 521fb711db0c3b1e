#pragma once
// The temporary database the report engine prints from, "~TEMPREP.MDB" in
// the private temp folder, and the template of the current run beside it,
// "~TEMPREP.RPT".
//
// The database (engine seam, format 2.0, the general locale text) holds one
// table of text fields of variable length that take the empty text:
//
//   table        field        size   content
//   Etiketten    Empfaenger   184    recipient lines (LabelRecipientText)
//   Etiketten    Anschrift    124    street and town lines (LabelAddressText)
//   Adressen     Anschrift    247    company, street and town lines (ReportAddressText)
//   Adressen     Person       205    name and telephone lines (ReportPersonText)
//
// Lines inside a field are separated by CR alone; only the break SplitAnrede
// puts after a form of address is CR LF. The two "Anschrift" fields are one
// character wider than the 123 and 246 characters the layout was drawn up
// with: with every segment full the text is that one character longer, and
// it is stored whole.
//
// A build replaces the file: an existing one is checked for being in use
// and removed first. A build that fails rolls its transaction back and
// removes the file it created, so no half-built database is left for a
// later run to print.

#include "Outcome.h"

#include <QString>

#include <functional>

struct AddressRecord;
class Database;

constexpr int kRecipientFieldSize = 184;
constexpr int kLabelAddressFieldSize = 124;
constexpr int kReportAddressFieldSize = 247;
constexpr int kPersonFieldSize = 205;
// Below this many free bytes no temporary database is built.
constexpr double kReportMinimumFreeSpace = 65600;
// The first name is left off a label's name line when the title, first name
// and last name (each with its following blank) add up to more than this.
constexpr int kLabelNameLimit = 37;

// "Empfaenger": the company lines (CR between them; a single CR when there is
// none); without a company, a form of address at the start of the title on a
// line of its own (SplitAnrede), and then no company CR either; then the
// title, first name and last name, each with one blank after it but the
// last; the first name left off over kLabelNameLimit; the company and the
// name joined by CR.
QString LabelRecipientText(const AddressRecord& record);
// "Anschrift" of a label: Postfach or else Straße, CR, then CR, Plz with a
// blank, Ort (an empty line between street and town, or one at the start
// when there is neither); CR and Land when given.
QString LabelAddressText(const AddressRecord& record);
// "Anschrift" of the report: the given ones of Firma 1..3, Postfach, Straße,
// the postcode line ("Plz Ort", or Ort) and Land, joined by CR.
QString ReportAddressText(const AddressRecord& record);
// "Person": Titel, Vorname, Nachname, an empty line, "Tel.: " Telefon,
// "Fax: " Telefax, "Notiz: " Notiz; always seven lines, joined by CR.
QString ReportPersonText(const AddressRecord& record);

// tempFolder + "~TEMPREP" + extension (".MDB", ".LDB", ".RPT").
QString ReportWorkFile(const QString& tempFolder, const QString& extension);

// Texts of the progress shown while a build runs.
enum class ReportBuildKind { Labels, Report };

struct ReportBuildEnv {
    Database& db;
    // The temp folder, with its trailing '/'.
    QString tempFolder;
    // Progress texts ("Einlesen der Daten..."): the chooser's hint panel for
    // the labels, the status line for the report.
    std::function<void(const QString&)> status;
};

// The label data build: the addresses at index positions from..to as rows of
// "Etiketten". Stops with a message (critical icon) when the database's
// drive has less free space than kReportMinimumFreeSpace (the figure the
// status line shows), with the in-use message when an existing file is in
// use, and with the database engine's failure. Done when the database was
// built.
[[nodiscard]] Outcome BuildLabelDatabase(const ReportBuildEnv& env, int from, int to);
// The report build: every live address, in browse order, as rows of
// "Adressen". The free space tested is that of the temp folder's drive,
// which must be writable (Protected otherwise).
[[nodiscard]] Outcome BuildReportDatabase(const ReportBuildEnv& env);

// Writes piece as the template of the run, tempFolder + "~TEMPREP.RPT",
// replacing an earlier one (its attributes cleared first). 0 or an errno.
int WriteReportTemplateFile(const QString& tempFolder, const QByteArray& piece);

// The messages (exact texts).
// "Das Speichermedium <drive> ist schreibgeschützt!" / "Die Daten können nicht exportiert werden."
QString ReportWriteProtectedText(const QString& drive);
// "Der Exportvorgang benötigt mindestens" / "64kB freien Speicher auf <drive>"
QString ReportFreeSpaceText(const QString& drive);
// 648: "Für die Anfertigung von Etiketten wird" (the report: "Für die
// Erstellung eines Reports wird") / "die Datei <library> benötigt..."; any
// other: "Fehler Nr. <n>!" / the engine's text.
QString ReportEngineFailedText(ReportBuildKind kind, int number, const QString& text);
// "Fehler beim Erstellen von Etiketten!" / the system's text, a blank, the number.
QString LabelOutputFailedText(const QString& systemText, int number);
