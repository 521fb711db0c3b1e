/*
 * Builds outcomes as values and plays them back through a Prompter. The factories lead to Ended.
 * The modifiers change the object in place and return it, so calls chain. Show then sends the
 * collected boxes out in list order.
 */
#include "Outcome.h"

#include "FileHelpers.h"

Outcome Outcome::Done(const QString& text, MsgIcon icon, const QString& title)
{
    return Ended(OutcomeKind::Done, text, icon, title);
}

Outcome Outcome::Ended(OutcomeKind kind, const QString& text, MsgIcon icon, const QString& title)
{
    Outcome o;
    o.kind = kind;
    // An empty text leaves the list empty, so its icon and title are dropped.
    if (!text.isEmpty())
        o.say(text, icon, title);
    return o;
}

Outcome& Outcome::say(const QString& text, MsgIcon icon, const QString& title)
{
    messages.append({text, icon, title});
    return *this;
}

Outcome& Outcome::after(const Outcome& earlier)
{
    // Only the boxes are taken over: kind, error, systemText and file stay those of this outcome.
    messages = earlier.messages + messages;
    return *this;
}

Outcome& Outcome::withError(int number, const QString& text)
{
    error = number;
    systemText = text;
    return *this;
}

QString Outcome::text() const
{
    QStringList texts;
    for (const OutcomeMessage& m : messages)
        texts << m.text;
    return Lines(texts);
}

bool Show(Prompter& prompter, const Outcome& outcome)
{
    for (const OutcomeMessage& m : outcome.messages)
        prompter.inform(m.text, m.icon, m.title);
    return outcome.ok();
}

AskFn AskThrough(Prompter& prompter)
{
    // Captured by reference, the prompter must outlive the returned function.
    return [&prompter](const Question& q) {
        const MsgAnswer answer = prompter.message(q.text, q.icon, q.buttons, q.title);
        return answer == MsgAnswer::Yes || answer == MsgAnswer::Ok;
    };
}

AskFn AnswerYes()
{
    return [](const Question&) { return true; };
}

Outcome NoSpaceOutcome()
{
    return Outcome::Failed(MessageText::kNoSpace).withError(ErrNo::DiskFull);
}

Outcome FileNotSavedOutcome(int err)
{
    return Outcome::Failed(Lines({MessageText::kFileNotSaved, SystemErrorText(err)}))
        .withError(ErrorNumberFromErrno(err), SystemMessage(err));
}
