#pragma once
// The Prompter of the program: the real message boxes, input boxes and
// file and folder dialogs.

#include "Prompter.h"

// The real dialogs, owned by the active window of the application.
class QtPrompter final : public Prompter {
public:
    MsgAnswer message(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& title) override;
    bool inputText(const QString& title, const QString& prompt, QString& text) override;
    QString fileDialog(const FileDialogRequest& request) override;
    QString chooseFolder(const QString& title) override;
};
