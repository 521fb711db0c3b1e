#pragma once
// The one seam through which the program talks to the user in dialogs:
// message boxes, questions, input boxes and the open/save/folder dialogs.
// The program uses QtPrompter; tests hand in a scripted prompter that records
// what was shown and gives planned answers.

#include "MessageText.h"

#include <QString>
#include <QStringList>

enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgButtons { Ok, YesNo, OkCancel };
enum class MsgAnswer { Ok, Cancel, Yes, No };

struct FileFilter {
    QString description; // "Datenbank (*.WDB)"
    QString pattern; // "*.WDB"
};

struct FileDialogRequest {
    enum class Mode { Open, Save };
    Mode mode = Mode::Open;
    QString title;
    QString initialName; // pre-filled file name (save dialog)
    QString initialFolder;
    QString defaultSuffix; // without the period: "WDB"
    QList<FileFilter> filters; // the first one is selected
};

class Prompter {
public:
    virtual ~Prompter() = default;

    // A message box; gives the button pressed.
    virtual MsgAnswer message(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& title) = 0;
    // An input box; gives false when cancelled.
    virtual bool inputText(const QString& title, const QString& prompt, QString& text) = 0;
    // Open/save dialog; gives the chosen full path, empty when cancelled.
    // The save dialog asks itself before an existing file is overwritten.
    virtual QString fileDialog(const FileDialogRequest& request) = 0;
    // Folder browser; gives the chosen folder, empty when cancelled.
    virtual QString chooseFolder(const QString& title) = 0;

    // Shorthands used everywhere.
    void inform(const QString& text, MsgIcon icon, const QString& title = kProgramTitle)
    {
        message(text, icon, MsgButtons::Ok, title);
    }
};
