#pragma once
// The commands other windows send to the main window, with their numbers.
// The selection dialog accepts the same numbers for its panes and sends the
// value back when "Weiter" starts the command.

enum class Kontrollwert : int {
    None = 0,
    Overview = 1, // fill the overview table
    ExportWord = 2, // "Serienbrief-Format &MS-Word"
    ExportWordPerfect = 3, // "Serienbrief-Format &WordPerfect" (delimited mode 1)
    ExportAmiPro = 4, // "Serienbrief-Format Ami &Pro" (mode 3)
    ExportTable = 5, // "Dokument-&Tabellen-Format" (mode 2)
    ExportFreeDelimiter = 6, // "&Frei definierte Trennzeichen" (mode 4)
    ExportCsv = 8, // "&CSV-Format" (mode 6)
    ExportDif = 9, // "&DIF-Format" (mode 5)
    Labels = 12, // label parameters ("&Etiketten-Generierung I") and the label run
    ReportLabels = 13, // report-engine labels: the label chooser's data build
    // The import pane's field mapping: the import menu's item + 20.
    ImportWord = 21, // MS-Word merge data
    ImportAccess = 22,
    ImportDbase3 = 23,
    ImportDbase4 = 24,
    ImportDbase5 = 25,
    ImportFox20 = 26,
    ImportFox25 = 27,
    ImportFox26 = 28,
    ImportFox30 = 29,
    ImportParadox3 = 30,
    ImportParadox4 = 31,
    ImportParadox5 = 32,
    ImportUtf8Csv = 35, // a UTF-8 CSV file whose header is mapped on the pane
    ExportVCard40 = 40, // "vCard &4.0 (Adressbücher)"
    ExportVCard30 = 41, // "vCard &3.0 (ältere Telefone)"
    ExportUtf8Csv = 42, // "CSV-Format &UTF-8 (Tabellen)"
    RecordChanged = 100, // marks the current address changed, runs nothing
};
