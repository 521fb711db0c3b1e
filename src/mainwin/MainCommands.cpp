/*
 * Describes the main window's menus and toolbar as data and turns the menu rows into Qt menus.
 * MainMenuRows writes one flat list in which a Menu row opens a level and an EndMenu row closes
 * it; BuildMenus replays that list with a stack of open menus. What an item does is held in its
 * command and arg, which BuildMenus does not interpret: it hands each finished action with its row
 * to the caller's callback. The toolbar table uses the same commands and numbers, so a button and
 * a menu item can ask for the same thing.
 */
#include "MainCommands.h"

#include "AddressRecord.h"
#include "DatabaseList.h"
#include "ExchangeFormats.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <array>

namespace {

using C = MainCommand;
using Kind = MenuRow::Kind;

// Captions are read as UTF-8 because they contain umlauts; object names are plain ASCII, for which
// Latin-1 is enough. The fields are filled by position, here and in the helpers below, so the
// member order of MenuRow matters.
MenuRow Menu(const char* text, const char* name)
{
    return {Kind::Menu, QString::fromUtf8(text), QString::fromLatin1(name)};
}

MenuRow End()
{
    return {Kind::EndMenu};
}

MenuRow Separator(const char* name = "")
{
    return {Kind::Separator, QString(), QString::fromLatin1(name)};
}

// Sets arg to 0; a row that needs another number gets it afterwards, as "M_Druck_3" does.
MenuRow Item(const char* text, const char* name, MainCommand command, QKeySequence shortcut = {},
             EnabledRule enabled = EnabledRule::Always)
{
    return {Kind::Item, QString::fromUtf8(text), QString::fromLatin1(name), shortcut, command, 0, enabled};
}

// One checkable entry of a set, told apart by arg. The flag gives only the starting state:
// BuildMenus forms no action group, so nothing there unchecks the neighbours.
MenuRow Choice(const QString& text, const QString& name, MainCommand command, int arg, bool checked)
{
    MenuRow row{Kind::Item, text, name, {}, command, arg};
    row.checkable = true;
    row.checked = checked;
    return row;
}

QKeySequence Ctrl(Qt::Key key)
{
    return QKeySequence(Qt::CTRL | key);
}

// The formats of one import or export menu, in menu order.
void AddFormats(std::vector<MenuRow>& rows, bool import, ExportMenu menu = ExportMenu::Export)
{
    // Formats are handled by their index in this table, because the index is what the finished row
    // carries as its arg.
    const std::span<const ExchangeFormat> formats = ExchangeFormats();
    std::vector<int> chosen;
    for (int i = 0; i < int(formats.size()); ++i) {
        const ExchangeFormat& f = formats[size_t(i)];
        // The conditional binds weaker than &&, so the menu test applies to exports only; for an
        // import the menu parameter has no effect.
        if (import ? f.reads() : f.writes() && f.exporting.menu == menu)
            chosen.push_back(i);
    }
    const auto item = [&](int i) {
        return import ? formats[size_t(i)].importing.item : formats[size_t(i)].exporting.item;
    };
    // Puts the indices in menu order without touching the table: formats 0, 1 and 2 with the item
    // numbers 5, 2 and 9 give 1, 0, 2. Equal item numbers within one menu would leave their order
    // open.
    std::sort(chosen.begin(), chosen.end(), [&](int a, int b) { return item(a) < item(b); });
    for (int i : chosen) {
        const ExchangeFormat& f = formats[size_t(i)];
        // The last field is the table index, not the place in the menu, so reordering the items
        // leaves each command pointing at its own format.
        rows.push_back({Kind::Item,
                        import ? f.importCaption() : f.exportCaption(),
                        QString::fromLatin1(import ? f.importing.objectName : f.exporting.objectName),
                        {},
                        import ? C::Import : C::Export,
                        i});
    }
}

// The array size must be raised together with a new button: a surplus row does not compile. For
// C::PrintItem the last number selects the print function and must agree with the arg of the
// matching menu row, 3 for "M_Druck_3" and 6 for "M_Druck_6".
const std::array<ToolbarButton, 16> kToolbar = {{
    {"Datenbank neu anlegen", "Datei-Operation: Datenbank neu anlegen", C::NewDatabase, 0},
    {"Datenbank laden", "Datei-Operation: Datenbank laden", C::LoadDatabase, 0},
    {"Datenbank kopieren", "Datei-Operation: Datenbank unter einem anderen Namen sichern", C::CopyDatabase, 0},
    {"Sortieren", "Datei-Operation: Sortieren der Datenbank", C::Sort, 0},
    {"Leere Vorlage", "Datensatz-Operation: Leere Vorlage einfügen", C::InsertRecord, 0},
    {"Adresse kopieren", "Datensatz-Operation: Aktuelle Adresse kopieren", C::CopyRecord, 0},
    {"Adresse löschen", "Datensatz-Operation: Aktuelle Adresse löschen", C::DeleteRecord, 0},
    {"Drucken", "Datensatz-Operation: Drucken der aktuellen Angaben", C::PrintRecord, 0},
    {"Suchen", "Datensatz-Operation: Suchen eines Eintrages", C::Search, 0},
    {"Sonderzeichen", "Einfügen von Sonderzeichen", C::SpecialCharacters, 0},
    {"Übersicht", "Übersicht der Datensätze in Tabellenform", C::Overview, 0},
    // "&Etiketten-Generierung II"; while it is not offered, the button runs item 2.
    {"Etiketten", "Druckfunktion: Etiketten generieren", C::PrintItem, 3},
    {"Serienbrief", "Druckfunktion: Erstellen eines Serienbriefes", C::LetterWindow, 0},
    {"Druckereinrichtung", "Konfiguration des Druckers", C::PrintItem, 6},
    {"Informationen", "Informationen zur Applikation", C::Documentation, 0},
    {"Beenden", "Beenden der Applikation", C::Quit, 0},
}};

} // namespace

// Row order is menu order, and every Menu needs its End, even where the two stand in different
// blocks. The list is built afresh on each call and describes the starting state only.
std::vector<MenuRow> MainMenuRows()
{
    // Two levels are still open after this block, "&Datei" and the database list inside it, so the
    // rows of the following loop land in the inner one.
    std::vector<MenuRow> rows = {
        Menu("&Datei", "M_Datei"),
        Item("Datenbank &neu", "M_DateiNeu", C::NewDatabase),
        Item("Datenbank &laden", "M_DateiLaden", C::LoadDatabase),
        Item("Datenbank &kopieren", "M_DateiKopieren", C::CopyDatabase),
        // Shown once the list holds a path; each item while it holds one.
        Menu("Datenbank-Liste", "M_DatenbankListe"),
    };
    // All places of the list get a row up front, hidden and without text; k counts from 1 and is
    // both the end of the object name and the arg.
    for (int k = 1; k <= DatabaseList::kSize; ++k) {
        MenuRow row{Kind::Item, QString(), QStringLiteral("M_DatenbankListe_%1").arg(k), {}, C::OpenListed, k};
        row.hidden = true;
        rows.push_back(row);
    }
    // The first End closes the database list, so what follows belongs to "&Datei" again. The
    // import menu stays open for AddFormats.
    rows.insert(rows.end(),
                {
                    End(),
                    Separator(),
                    Item("&Reorganisation", "M_Reorganisation", C::Reorganise, {}, EnabledRule::DeletedEntries),
                    Item("&Sortieren", "M_Sortieren", C::Sort, {}, EnabledRule::WithinLimit),
                    Separator(),
                    Menu("&Import", "M_Import"),
                });
    AddFormats(rows, true);
    rows.insert(rows.end(), {End(), Menu("&Export", "M_Export")});
    AddFormats(rows, false, ExportMenu::Export);
    // Opened while "&Export" is still open, which makes it a submenu there; hence the two End rows
    // at the start of the block after the print rows.
    rows.push_back(Menu("Datenbank-Format", "M_ExportDatenbank"));
    AddFormats(rows, false, ExportMenu::DatabaseFormat);
    MenuRow directList{Kind::Item, QString(), QStringLiteral("M_Druck_0"), {}, C::PrintItem, 0};
    // Item 0 is the address list printed directly, shown instead of the
    // report engine's item 1 when the report engine is off.
    directList.hidden = true;
    MenuRow reportLabels = Item("&Etiketten-Generierung II", "M_Druck_3", C::PrintItem, {}, EnabledRule::ReportEngine);
    reportLabels.arg = 3;
    MenuRow report = Item("&Report-Erstellung", "M_Druck_1", C::PrintItem);
    report.arg = 1;
    MenuRow setUp = Item("&Druckereinrichtung", "M_Druck_6", C::PrintItem, Ctrl(Qt::Key_D));
    setUp.arg = 6;
    // The numbers in the "M_Druck_" names are not always an arg: items 2 and 4 have commands of
    // their own, and 5 is a separator.
    rows.insert(rows.end(), {
                                End(),
                                End(),
                                Menu("&Druckfunktionen", "M_Druckfunktionen"),
                                directList,
                                report,
                                Item("&Etiketten-Generierung I", "M_Druck_2", C::LabelPane),
                                reportLabels,
                                Item("&Serienbrief-Funktion", "M_Druck_4", C::LetterWindow),
                                Separator("M_Druck_5"),
                                setUp,
                                End(),
                                Separator(),
                                Item("&Beenden", "M_Beenden", C::Quit),
                                End(),

                                Menu("&Adresse", "M_DSFunktion"),
                                Item("Datensatz &einfügen", "M_DSEinfuegen", C::InsertRecord, Ctrl(Qt::Key_E)),
                                Item("Datensatz &kopieren", "M_DSKopieren", C::CopyRecord, Ctrl(Qt::Key_K)),
                                Item("Datensatz &löschen", "M_DSLoeschen", C::DeleteRecord, Ctrl(Qt::Key_L)),
                                Separator(),
                                Item("Datensatz &ausdrucken", "M_DSDrucken", C::PrintRecord, Ctrl(Qt::Key_A)),
                                Menu("Datensatz e&xportieren", "M_DSExport"),
                                Item("Kopie Zwischenablage", "M_DSZwischenablage", C::CopyToClipboard, Ctrl(Qt::Key_Z)),
                                // Never at hand: shown disabled.
                                Item("Kopie externes Programm", "M_DSExternes", C::None, Ctrl(Qt::Key_P)),
                                End(),
                                Separator(),
                                Item("Datensätze &retten", "M_DSRetten", C::RestoreDeleted, Ctrl(Qt::Key_R),
                                     EnabledRule::DeletedEntries),
                                Item("Angabe &suchen", "M_DSSuchen", C::Search),
                                Item("Sonder&zeichen einfügen", "M_DSSonderzeichen", C::SpecialCharacters),
                                Menu("An&rede-Automatik", "M_AnredeAutomatik"),
                            });
    // The salutation automatic starts on "[Titel] + [Nachname]" every time.
    const std::array<const char*, 4> modes = {"[Titel]", "[Titel] + [Nachname]", "[Vorname]", "deaktiviert"};
    // Names and args count from 1, the array from 0: k = 2 takes modes[1] and is the one checked
    // at the start.
    for (int k = 1; k <= 4; ++k)
        rows.push_back(Choice(QString::fromUtf8(modes[size_t(k - 1)]), QStringLiteral("M_AnredeAuto_%1").arg(k),
                              C::AnredeMode, k, k == 2));
    // The first End closes the salutation submenu; the one after the dial item closes "&Adresse".
    rows.insert(rows.end(), {
                                End(),
                                Separator(),
                                Item("&Übersicht", "M_Uebersicht", C::Overview, Ctrl(Qt::Key_U)),
                                // The keyboard's way to what a double-click on the Telefon box does.
                                Item("Telefon-Nummer &wählen", "M_DSWaehlen", C::Dial, Ctrl(Qt::Key_T)),
                                End(),

                                // One item per segment, a separator and "Liste ausblenden".
                                Menu("&Hilfsliste", "M_HilfsListe"),
                            });
    // Segments count from 0 and the args from 1, so k = 3 shows the caption of segment 2 and
    // starts checked. The caption loses its last character and therefore must not be empty.
    for (int k = 1; k <= kSegmentCount; ++k)
        rows.push_back(Choice(QStringLiteral("Ansicht ") + SegmentCaption(k - 1).chopped(1),
                              QStringLiteral("M_HilfsListeWahl_%1").arg(k), C::HelpList, k, k == 3));
    rows.push_back(Separator());
    // Shares its command with the segment rows, so its number 17 must stay above kSegmentCount;
    // otherwise an arg and an object name would occur twice.
    rows.push_back(
        Choice(QStringLiteral("Liste ausblenden"), QStringLiteral("M_HilfsListeWahl_17"), C::HelpList, 17, false));
    // A switch of its own and not one of a set, so it is made with Item and only marked checkable.
    MenuRow pointers = Item("Grafik-&Mauszeiger", "M_GrafikMauszeiger", C::GraphicPointers);
    pointers.checkable = true;
    rows.insert(
        rows.end(),
        {
            End(),

            Menu("&Optionen", "M_Optionen"),
            pointers,
            Separator("M_OptionenTrenner"),
            Choice(QStringLiteral("Oberfläche in &Rot"), QStringLiteral("M_FarbeRot"), C::SchemeRed, 0, true),
            Choice(QStringLiteral("Oberfläche in &Blau"), QStringLiteral("M_FarbeBlau"), C::SchemeBlue, 0, false),
            End(),

            Menu("&Informationen", "M_Informationen"),
            Item("&Dokumentation", "M_Dokumentation", C::Documentation),
            Item("&System-Informationen", "M_SystemInfo", C::SystemInfo),
            End(),
        });
    return rows;
}

// The rows must be balanced and start with a Menu: items, separators and EndMenu rows use the
// innermost open menu without checking that there is one.
void BuildMenus(QMenuBar* bar, std::span<const MenuRow> rows, const std::function<void(QAction*, const MenuRow&)>& made)
{
    // The innermost open menu is last. The vector only refers to the menus; each belongs to the
    // bar or to the menu it was added to.
    std::vector<QMenu*> open;
    for (const MenuRow& row : rows) {
        switch (row.kind) {
        case Kind::Menu: {
            // With nothing open the menu goes into the bar, as "&Datei" does; "Datenbank-Liste"
            // comes while "&Datei" is open and becomes its submenu.
            QMenu* menu = open.empty() ? bar->addMenu(row.text) : open.back()->addMenu(row.text);
            menu->setObjectName(row.objectName);
            open.push_back(menu);
            break;
        }
        case Kind::EndMenu:
            open.pop_back();
            break;
        case Kind::Separator: {
            QAction* line = open.back()->addSeparator();
            // Only separators that are to be looked up by name carry one, such as
            // "M_OptionenTrenner".
            if (!row.objectName.isEmpty())
                line->setObjectName(row.objectName);
            break;
        }
        case Kind::Item: {
            QAction* a = open.back()->addAction(row.text);
            a->setObjectName(row.objectName);
            if (!row.shortcut.isEmpty())
                a->setShortcut(row.shortcut);
            a->setCheckable(row.checkable);
            a->setChecked(row.checked);
            a->setVisible(!row.hidden);
            // Called last, so a slot connected here is not triggered by the initial setChecked.
            // The enabled rule is not applied above but reaches the callback in the row. That row
            // belongs to the caller's list, so a callback that needs it later must copy it unless
            // the list lives on.
            made(a, row);
            break;
        }
        }
    }
}

// The span refers to a constant table that lives as long as the program, so it may be kept.
std::span<const ToolbarButton> ToolbarButtons()
{
    return kToolbar;
}
