/*
 * Logs each request before taking the next planned answer from the queue for its kind, so a call
 * that ends in cancel or a default answer still leaves its record.
 */
#include "ScriptedPrompter.h"

MsgAnswer ScriptedPrompter::message(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& title)
{
    messages.append({text, icon, buttons, title});
    if (!answers.isEmpty())
        return answers.dequeue();
    return buttons == MsgButtons::YesNo ? MsgAnswer::Yes : MsgAnswer::Ok;
}

bool ScriptedPrompter::inputText(const QString& title, const QString& prompt, QString& text)
{
    messages.append({prompt, MsgIcon::None, MsgButtons::OkCancel, title});
    if (inputs.isEmpty())
        return false;
    const QString answer = inputs.dequeue();
    // A planned empty text is used up like any other, but text keeps the value the caller gave it.
    if (answer.isEmpty())
        return false;
    text = answer;
    return true;
}

QString ScriptedPrompter::fileDialog(const FileDialogRequest& request)
{
    fileRequests.append(request);
    return chosenFiles.isEmpty() ? QString() : chosenFiles.dequeue();
}

QString ScriptedPrompter::chooseFolder(const QString& title)
{
    folderTitles.append(title);
    return chosenFolders.isEmpty() ? QString() : chosenFolders.dequeue();
}

// Drops unused planned answers along with the records, so a test queues its answers after this
// call.
void ScriptedPrompter::clear()
{
    answers.clear();
    inputs.clear();
    chosenFiles.clear();
    chosenFolders.clear();
    messages.clear();
    fileRequests.clear();
    folderTitles.clear();
}
