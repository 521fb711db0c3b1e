#pragma once
// A prompter for tests: records every message, question and dialog, and gives
// the answers planned for them in order (Yes / Ok / cancel when none is left).

#include "Prompter.h"

#include <QList>
#include <QQueue>
#include <QString>

struct ShownMessage {
    QString text;
    MsgIcon icon;
    MsgButtons buttons;
    QString title;
};

class ScriptedPrompter final : public Prompter {
public:
    MsgAnswer message(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& title) override;
    bool inputText(const QString& title, const QString& prompt, QString& text) override;
    QString fileDialog(const FileDialogRequest& request) override;
    QString chooseFolder(const QString& title) override;

    // Planned answers, used first in first out.
    QQueue<MsgAnswer> answers;
    QQueue<QString> inputs; // an empty text stands for cancel
    QQueue<QString> chosenFiles; // full paths; empty for cancel
    QQueue<QString> chosenFolders;

    QList<ShownMessage> messages;
    QList<FileDialogRequest> fileRequests;
    QStringList folderTitles;

    QString lastText() const { return messages.isEmpty() ? QString() : messages.last().text; }
    void clear();
};
