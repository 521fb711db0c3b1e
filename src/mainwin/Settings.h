#pragma once
// Where the settings and the default database live, and the few settings the
// program keeps: the appearance options, the database list, the report
// engine switch and the network configuration.
//
// The program settings file (program folder + "Vennacor.INI") holds the
// installation keys, which the program never writes:
//   [Optionen] Druckvorschau=0|1, Netzwerk=0|1, Registry=0|1, StartOrdner=<folder>
// The user keys live in the user settings file (file mode) or in the per-user
// settings of the application "Vennacor" (registry mode):
//   [Optionen] GrafikMauszeiger=0|1, Farbkonstellation=0|1, AppInfo=<any>
//   [Datenbank-Liste] Datei1 … Datei9 = full data file paths, most recent first
//   [Etiketten] Papier=A4|Letter, Beginn=<label> — the label pane's sheet
//   [Etiketten-Formate] Papier=A4|Letter, Beginn=<label> — the format chooser's
// (the two label sections are written once they differ from A4 and 1).

#include "FileHelpers.h"
#include "LabelLayout.h"
#include "Prompter.h"
#include "SettingsStore.h"

#include <QString>
#include <QStringList>

class Prompter;
class DatabaseList;

struct SettingsState {
    QString programFolder; // with '/'
    QString programName; // "Vennacor"
    QString programIni; // programFolder + programName + ".INI"
    QString settingsFolder; // holds the user settings file
    // Holds the default database: the settings folder, except in a per-user
    // setup (network mode without a start folder), where it is the program's
    // folder in the user's data folder ($XDG_DATA_HOME/Vennacor/), unless a
    // default database from before is still in the settings folder.
    QString dataFolder;
    QString userIni; // settingsFolder + programName + ".INI"
    // The store mode for SaveSettings.
    SettingsMode mode = SettingsMode::File;
    bool lowColour = false;
    bool reportEngine = false; // Druckvorschau
    bool graphicPointers = false; // GrafikMauszeiger
    bool blueScheme = false; // Farbkonstellation
    // The database list as read, oldest first (Datei9 … Datei1), existing files only.
    QStringList databaseListOldestFirst;
    // The sheets of the label pane and of the format chooser: as read, and
    // as the windows leave them for SaveSettings.
    LabelSheetChoice ownLabels;
    LabelSheetChoice formatLabels;

    // basePath of the default database: dataFolder + programName.
    QString defaultBasePath() const { return dataFolder + programName; }
};

// Reads the installation keys and the user keys; runs the first-start
// dialogue of the network mode with per-user settings when no start folder is known.
SettingsState LoadSettings(Prompter& prompter, const QString& programFolder, const QString& programName,
                           bool lowColour);

// Writes the user keys back, all of them in one write of the store (the
// file's other lines and comments kept).
void SaveSettings(const SettingsState& state, bool graphicPointers, bool blueScheme, const DatabaseList& list);
