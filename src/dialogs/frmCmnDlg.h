#pragma once
// The shared dialog window: one modal window that serves as several small
// dialogs, each a pane of its own. Exactly one pane is visible while the
// window is shown; the window takes that pane's size and is centred.
//
// The window is made once at start-up and lives, hidden between uses, until
// the program ends, so every pane keeps its content from the last use: the
// chosen special character, the last search term and the selection list.
//
// The window has no close box. A pane ends through its buttons only; Esc and
// a close request from the window manager count as the visible pane's
// cancel button.

#include "GermanCollation.h"

#include <QChar>
#include <QDialog>
#include <QString>

#include <QFont>

#include <array>
#include <functional>
#include <optional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class frmCmnDlg : public QDialog {
    Q_OBJECT

public:
    // The panes, one per dialog. FilePrint is the print-font pane.
    enum class Pane { Sonderzeichen, Query, FilePrint, AuswahlListe };

    // The special-character list: codes 162 to 253 of Windows-1252.
    static constexpr int kFirstSpecialChar = 162;
    static constexpr int kLastSpecialChar = 253;
    static constexpr int kSpecialCharCount = kLastSpecialChar - kFirstSpecialChar + 1;

    explicit frmCmnDlg(QWidget* parent = nullptr);

    // "Sonderzeichen": the character chosen with "&OK", nullopt otherwise.
    // Opens on the character chosen last time (the first one, "¢", at first).
    std::optional<QChar> ChooseSpecialChar();

    // "Suchen": the term confirmed with "Suchen" (possibly empty), nullopt
    // when cancelled. An empty term proposes the term of the last use.
    std::optional<QString> AskSearchTerm(const QString& term);

    // A choice from the selection list with the caption title and the
    // heading above the list. Confirmed ("&Weiter", a double-click or Enter
    // in the list): the selected entry, the first one when none is selected;
    // its attached number with a leading space (" 5") when that is greater
    // than 0, otherwise its text. nullopt for "&Abbruch" and for an empty list.
    std::optional<QString> ChooseFromList(const QString& title, const QString& heading);

    // "Drucken": the print-font pane before a single address is printed. It
    // shows the printer's font as font() gives it (the name drawn in that
    // font, the size in whole points); "&Ändern..." calls change with this
    // window as owner and shows the font again. True only for "&OK"; the
    // other button, Esc and closing cancel.
    bool AskPrintFont(const std::function<QFont()>& font, const std::function<void(QWidget*)>& change);

    // Filling the selection list before ChooseFromList. The list keeps its
    // entries in the German alphabetical order, case-insensitive; entries that
    // compare equal keep the order in which they were added.
    void ClearList();
    void AddListEntry(const QString& text, int number = 0);

    // The pane's frame; nullptr for a pane that has none.
    QFrame* paneFrame(Pane pane) const;
    // The pane currently shown, if the window is shown.
    std::optional<Pane> visiblePane() const { return visible_; }

    // The entry line of the special-character list for code.
    static QString SpecialCharEntry(int code);

public Q_SLOTS:
    // Esc and the window manager's close: the visible pane's cancel button.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildSonderzeichen();
    void buildQuery();
    void buildAuswahlListe();
    void buildFilePrint();
    void showPrintFont();
    QFrame* makePane(Pane pane, const char* name);
    QPushButton* makeButton(QWidget* pane, const char* name, const QString& caption);

    // Fits the window to the pane, centres it, shows the pane with focus on
    // focus and runs the window modally until a button hides it; hides the
    // pane again afterwards.
    void ShowPane(Pane pane, QWidget* focus);
    // Ends the modal run; answer is the result of the confirming button,
    // nullopt for a cancel.
    void Finish(std::optional<QString> answer);

    bool filterSpecialCharKey(QKeyEvent* event);
    void showCurrentChoice();
    void confirmList();

    std::array<QFrame*, 4> panes_{};
    std::optional<Pane> visible_;
    // The result of the last use: the tag of the confirming button.
    std::optional<QString> answer_;

    QComboBox* specialChars_ = nullptr;
    QPushButton* specialOk_ = nullptr;
    QPushButton* specialCancel_ = nullptr;

    QLabel* queryPrompt_ = nullptr;
    QLineEdit* queryText_ = nullptr;
    QPushButton* queryConfirm_ = nullptr;
    QPushButton* queryCancel_ = nullptr;

    QLabel* fontSample_ = nullptr; // BezSchriftWahl(0)
    QLabel* fontSize_ = nullptr; // BezSchriftWahl(1)
    QPushButton* printOk_ = nullptr;
    QPushButton* printCancel_ = nullptr;
    QPushButton* printChange_ = nullptr;
    std::function<QFont()> printFont_;
    std::function<void(QWidget*)> changePrintFont_;

    QLabel* choice_ = nullptr;
    QLabel* heading_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* listNext_ = nullptr;
    QPushButton* listCancel_ = nullptr;
    GermanCollation listOrder_;
};
