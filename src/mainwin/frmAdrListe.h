#pragma once
// The overview "- Übersicht": a range of addresses as a table, one address per
// row and one chosen segment per column, shown modally from inside the main
// window's command while the selection dialog waits in its "Weiter". The
// table is a snapshot: filled once per opening, it only displays. It can be
// copied to the clipboard, shown in one of two fonts and fitted to its contents.

#include "OverviewTable.h"

#include <QDialog>
#include <QString>

#include <array>
#include <functional>

class OverviewModel;
class Prompter;
class QAction;
class QTableView;

// The overview's message when the clipboard did not take the text
// (SetClipboardText gives the reason).
QString ClipboardFailureText(const QString& reason);

// What the overview needs from the windows around it.
struct OverviewContext {
    QString mainCaption; // the main window's caption
    QWidget* parent = nullptr; // the main window
    std::function<void()> hideSelection; // hides the selection dialog once the grid is filled
    std::function<void()> showHelp; // the program's help (F1, command 1)
};

class frmAdrListe : public QDialog {
    Q_OBJECT
public:
    // The commands of the overview window.
    enum class Kontrollwert : int { None = 0, Help = 1 };

    frmAdrListe(Prompter& prompter, const OverviewContext& context);
    ~frmAdrListe() override;

    // The main window's overview command: fills the table from the pane's
    // choice with the progress on the pane, hides the selection dialog and
    // shows the overview modally; returns when it has been closed. False,
    // and nothing shown, when no column is chosen.
    static bool ShowOverview(Database& db, Prompter& prompter, const ExportChoice& choice, ExportProgress& progress,
                             const OverviewContext& context);

    // Shows the table in the grid (header row, position column, cells); the
    // first cell becomes the current one.
    void setTable(OverviewTable table);
    // 1 opens the help; any other value does nothing.
    void dispatch(int value);

    QTableView* grid() const { return grid_; }
    const OverviewModel& model() const { return *model_; }
    // The marked cells in the grid's clip format: TAB between the cells of a
    // row, CR between rows.
    QString clipText() const;

    // Menu commands.
    void copyToClipboard();
    void chooseFont(int item);
    void fitColumns();

private:
    void fitRowHeight();

    Prompter& prompter_;
    OverviewContext context_;
    OverviewModel* model_ = nullptr;
    QTableView* grid_ = nullptr;
    std::array<QAction*, 2> fontItems_{};
    int fontItem_ = 0;
};
