#pragma once
// The commands another window sends to the main window, with their numbers.

enum class Kontrollwert : int {
    None = 0,
    Overview = 1, // fill the overview table
    ExportWord = 2, // merge data for MS-Word
    ExportMode1 = 3, // text export, mode 1
    ExportMode3 = 4, // mode 3
    ExportMode2 = 5, // mode 2
    ExportMode4 = 6, // mode 4
    Unused7 = 7,
    ExportMode6 = 8, // mode 6
    ExportMode5 = 9, // mode 5
    Unused10 = 10,
    Unused11 = 11,
    Labels = 12, // label printing
    ReportLabels = 13, // report-engine labels
    ImportedFirst = 21, // 21 … 32: open the database an import has written
    ImportedLast = 32,
    ImportedUtf8Csv = 35, // a UTF-8 CSV file mapped on the import pane (menu item 15 + 20)
    ExportVCard40 = 40, // vCard 4.0
    ExportVCard30 = 41, // vCard 3.0
    ExportUtf8Csv = 42, // CSV in UTF-8
    RecordChanged = 100, // marks the current address changed, runs nothing
};
