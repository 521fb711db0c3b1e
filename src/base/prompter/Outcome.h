#pragma once
// How an operation of the core ended, as a value: exports, imports, print
// runs and the database's lifecycle give an Outcome instead of showing
// boxes themselves. A window shows it through its Prompter (Show), so the
// user sees exactly the boxes of the operation in their order; the batch
// turns it into its exit status and prints its lines.
//
// Questions an operation must ask on its way (replace an existing file?
// start the run?) go through one callback, AskFn: the window's asks the
// user through the prompter, the batch's answers by its documented rule.

#include "MessageText.h"
#include "Prompter.h"

#include <QList>
#include <QString>

#include <functional>

// The kind of an ending, the part of an outcome the batch's exit status
// comes from.
enum class OutcomeKind {
    Done, // finished as asked
    Declined, // stopped by an answer or a choice, or nothing to do
    Protected, // the target's folder or medium may not be written
    InUse, // a file is held by another program
    Incomplete, // finished with part of the data; a message says what is missing
    Failed, // any other failure; a message says why
    Missing, // the file to work on is not there
    Invalid, // the request itself is wrong (an unknown option, a malformed value)
};

// One box as the window shows it.
struct OutcomeMessage {
    QString text;
    MsgIcon icon = MsgIcon::Information;
    QString title = kProgramTitle;
    bool operator==(const OutcomeMessage&) const = default;
};

struct Outcome {
    OutcomeKind kind = OutcomeKind::Done;
    // The program's error number (ErrNo), 0 when none, and the system's text.
    int error = 0;
    QString systemText;
    // The boxes to show, in order; information of a success included.
    QList<OutcomeMessage> messages;
    // The file the operation wrote, empty when none.
    QString file;

    bool ok() const { return kind == OutcomeKind::Done; }
    explicit operator bool() const { return ok(); }

    // A success, and an ending of any other kind, with one box or none.
    static Outcome Done(const QString& text = QString(), MsgIcon icon = MsgIcon::Information,
                        const QString& title = kProgramTitle);
    static Outcome Ended(OutcomeKind kind, const QString& text = QString(), MsgIcon icon = MsgIcon::Critical,
                         const QString& title = kProgramTitle);
    static Outcome Failed(const QString& text, MsgIcon icon = MsgIcon::Critical, const QString& title = kProgramTitle)
    {
        return Ended(OutcomeKind::Failed, text, icon, title);
    }

    // Another box after those already there.
    Outcome& say(const QString& text, MsgIcon icon, const QString& title = kProgramTitle);
    // The boxes of an earlier step of the same operation shown before these.
    Outcome& after(const Outcome& earlier);
    // The error number and system text.
    Outcome& withError(int number, const QString& text = QString());
    // The whole text of the boxes, one after another.
    QString text() const;
};

// kNoSpace, error 61 (the disk is full).
Outcome NoSpaceOutcome();
// kFileNotSaved with the system's text of err, and err's error number.
Outcome FileNotSavedOutcome(int err);

// Shows the boxes of an outcome in order; true when it is a success.
bool Show(Prompter& prompter, const Outcome& outcome);

// A question of the core: the box that asks it.
struct Question {
    QString text;
    MsgIcon icon = MsgIcon::Question;
    MsgButtons buttons = MsgButtons::YesNo;
    QString title = MessageText::kQuestionTitle;
};
// Gives true for Yes (or Ok).
using AskFn = std::function<bool(const Question&)>;
// Asks the user through the prompter.
AskFn AskThrough(Prompter& prompter);
// Asks nobody: every question is answered Yes (or Ok).
AskFn AnswerYes();
