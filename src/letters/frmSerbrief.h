#pragma once
// The form-letter window: one letter template in nine segment boxes laid out
// like a business letter, edited with the toolbar and three menus, and printed
// as a test letter or a mail merge over a range of the main window's
// addresses. Opening loads the template from SERBRIEF.MDB in the data folder,
// "&Beenden" writes it back; in between the template lives in the boxes and
// in letter().

#include "LetterRun.h"
#include "LetterTemplate.h"

#include <QDialog>
#include <QString>

#include <array>
#include <functional>

class Database;
class Prompter;
class QAbstractButton;
class QAction;
class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class LetterDistanceView;
class frmCmnDlg;

// What the window needs from the program around it.
struct LetterWindowContext {
    QWidget* parent = nullptr;
    QString dataFolder; // with '/': holds SERBRIEF.MDB
    Database* db = nullptr; // the open database (mail merge)
    int addressCount = 0; // the main window's number of addresses
    frmCmnDlg* commonDialog = nullptr; // special characters and the search prompt
    QString pdfFolder; // offered for a PDF file (the database's folder)
    QString today; // "dd.mm.yyyy"; empty: TodayText()
    std::function<void()> showHelp; // the program's help (F1 and the help button)
};

class frmSerbrief : public QDialog {
    Q_OBJECT
public:
    frmSerbrief(Prompter& prompter, const LetterWindowContext& context);
    ~frmSerbrief() override;

    // Opens the window on the store of context.dataFolder, modally, until
    // "&Beenden"; the template is then stored.
    static void ShowLetterWindow(Prompter& prompter, const LetterWindowContext& context);

    const LetterTemplate& letter() const { return letter_; }
    QString storePath() const { return storePath_; }
    // The segment (0 to 8) that had the focus last; every edit command acts on it.
    int focusedSegment() const { return focused_; }

    // The status hint "# text #".
    static QString HintText(const QString& text);
    // The body's fill hint: " n%" (n = length × 100 / 61440, rounded), or the
    // segment hint when n is 0.
    static QString FillText(int bodyLength);

    // Body capacity (60 kB).
    static constexpr int kBodyCapacity = kSegmentMaxLength[SegBody];

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus(class QVBoxLayout* layout);
    void buildToolbar(class QVBoxLayout* layout);
    QWidget* buildLetterPage();
    void showTemplate();
    void segmentEdited(int i);
    void setHint(const QString& text);
    // The segment whose box is watched (or, byTextArea, its text area), -1
    // for none.
    int segmentOf(const QObject* watched, bool byTextArea = false) const;

    // The concerns of the event filter: the status hint of the control under
    // the mouse, the characters the range boxes take and the keys that move
    // from segment to segment (true: the key is taken).
    void showHoverHint(const QObject* watched);
    bool keyTaken(const QObject* watched, const QKeyEvent* key);
    bool moveBetweenSegments(int segment, int key);
    // Scrolls the letter view to the focused box: a box just entered as a
    // whole (or from its top), and its cursor.
    void followFocus(QWidget* focused, bool entered);

    // Commands.
    void finish();
    void newLetter();
    void titleInput();
    void printLetter(LetterRunMode mode);
    void toggleDistanceView();
    void prepareEditMenu();
    void editCommand(int item);
    void undo();
    void copy();
    void search();
    void sortLines();
    void specialCharacter();
    void importText();
    void exportText();

    Prompter& prompter_;
    void showHelp() const
    {
        if (context_.showHelp)
            context_.showHelp();
    }

    LetterWindowContext context_;
    QString today_;
    QString storePath_;
    LetterTemplate letter_;
    bool showing_ = false; // the boxes are being filled from letter_
    bool finished_ = false;
    int focused_ = 0;

    std::array<QWidget*, kLetterSegments> segments_{};
    LetterDistanceView* distanceView_ = nullptr;
    std::array<QLineEdit*, 2> range_{};
    std::array<QToolButton*, 9> toolbar_{};
    QCheckBox* switch_ = nullptr;
    QLabel* status_ = nullptr;
    QStackedWidget* views_ = nullptr;
    QScrollArea* letterView_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QMetaObject::Connection focusFollower_;
    std::array<QAction*, 12> editItems_{};
};
