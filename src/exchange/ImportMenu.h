#pragma once
// The "&Import" menu's run: the source chosen in the file dialog and
// checked, the open database put in order, then the source converted
// directly (the own ASCII format, vCard, a UTF-8 CSV file whose header names
// the segments) or mapped on the import pane (merge data, the database
// tables, any other UTF-8 CSV file). A new database an import writes is
// opened as the main window's database.

#include <QString>

#include <functional>

class Database;
class LifecycleView;
class Prompter;
class frmAdrAuswahl;
class frmCmnDlg;
struct ExchangeFormat;

struct ImportMenuContext {
    Database& db;
    LifecycleView& view;
    Prompter& prompter;
    // The main window's caption: the title of the table messages.
    QString caption;
    // The shared list dialog: the choice of an Access file's table.
    frmCmnDlg& listDialog;
    // The selection dialog, made on its first use.
    std::function<frmAdrAuswahl&()> selectionDialog;
    // Saves a changed current address with its help list entry.
    std::function<void()> saveIfChanged;
    // The status line.
    std::function<void(const QString&)> status;
};

// Runs the import of a format the import menu offers.
void ImportFromMenu(const ImportMenuContext& context, const ExchangeFormat& format);
