#pragma once
// The main window's commands as tables: the menu bar, row by row in menu
// order (captions with their access keys, shortcuts, object names, the
// command each item runs and when it is enabled), and the sixteen toolbar
// buttons with the menu command each runs. The formats of the import and
// export menus come from the exchange formats' table. One loop turns the
// rows into menus and actions.

#include <QKeySequence>
#include <QString>

#include <functional>
#include <span>
#include <vector>

class QAction;
class QMenuBar;

// What a menu item or toolbar button runs; arg says which one of a kind.
enum class MainCommand {
    None, // never at hand: shown disabled
    NewDatabase,
    LoadDatabase,
    CopyDatabase,
    OpenListed, // arg: the database list's item 1 … 9
    Reorganise,
    Sort,
    Import, // arg: the format's row in ExchangeFormats()
    Export, // arg: the format's row in ExchangeFormats()
    PrintItem, // arg: the print menu's item 0 … 6
    LabelPane,
    LetterWindow,
    Quit,
    InsertRecord,
    CopyRecord,
    DeleteRecord,
    PrintRecord,
    CopyToClipboard,
    RestoreDeleted,
    Search,
    SpecialCharacters,
    AnredeMode, // arg: 1 … 4
    Overview,
    Dial,
    HelpList, // arg: item 1 … 15 (a segment) or 17 (hide the list)
    GraphicPointers,
    SchemeRed,
    SchemeBlue,
    Documentation,
    SystemInfo,
};

// When an item is enabled, beyond having a command.
enum class EnabledRule {
    Always,
    DeletedEntries, // deleted addresses exist and the count is within the limit
    WithinLimit, // the count is within the limit
    ReportEngine, // the report engine is on (disabled until the settings say so)
};

struct MenuRow {
    enum class Kind { Menu, EndMenu, Item, Separator } kind;
    QString text;
    QString objectName;
    QKeySequence shortcut;
    MainCommand command = MainCommand::None;
    int arg = 0;
    EnabledRule enabled = EnabledRule::Always;
    bool checkable = false;
    bool checked = false;
    bool hidden = false;
};

// Every row of the menu bar in order; a Menu row opens a menu (on the bar
// or inside the open one), its EndMenu closes it.
std::vector<MenuRow> MainMenuRows();

// Builds the rows into the bar; made is told of every item's action.
void BuildMenus(QMenuBar* bar, std::span<const MenuRow> rows,
                const std::function<void(QAction*, const MenuRow&)>& made);

struct ToolbarButton {
    const char* tooltip;
    const char* status;
    MainCommand command;
    int arg;
};
// The sixteen buttons, left to right.
std::span<const ToolbarButton> ToolbarButtons();
