/*
 * Lets callers treat a QPlainTextEdit and a QLineEdit alike: the operations on a QWidget try the
 * multi-line cast first and otherwise use the line edit. Multi-line text leaves through ToSegment
 * and enters through ToBox, so callers see CR LF while the box holds single line breaks. Limit
 * trims by the same measure, two per break, and the key tests serve event filters of number boxes.
 */
#include "LetterBoxes.h"

#include "MessageText.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Null for any other widget, and the callers below use the result unchecked, so w must be one of
// the two box kinds.
QLineEdit* Single(QWidget* w)
{
    return qobject_cast<QLineEdit*>(w);
}

// Keys that move on or close rather than type: a box with an input filter
// passes them on.
bool LeavingKey(const QKeyEvent* key)
{
    const int k = key->key();
    return k == Qt::Key_Tab || k == Qt::Key_Backtab || k == Qt::Key_Escape;
}

} // namespace

QPlainTextEdit* MultiLineBox(QWidget* box)
{
    return qobject_cast<QPlainTextEdit*>(box);
}

QString ToSegment(const QString& boxText)
{
    QString t = boxText;
    // QTextCursor::selectedText separates lines with U+2029, toPlainText with a line feed; this
    // step makes them equal before CR LF goes in. Text already holding CR LF must not come here,
    // since its CR would be doubled.
    t.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    t.replace(QLatin1Char('\n'), kCrLf);
    return t;
}
QString ToBox(const QString& segmentText)
{
    QString t = segmentText;
    t.replace(kCrLf, QStringLiteral("\n"));
    return t;
}

QString BoxText(QWidget* w)
{
    if (auto* m = MultiLineBox(w))
        return ToSegment(m->toPlainText());
    return Single(w)->text();
}
void SetBoxText(QWidget* w, const QString& segmentText)
{
    if (auto* m = MultiLineBox(w))
        m->setPlainText(ToBox(segmentText));
    else
        Single(w)->setText(segmentText);
}
QString SelectedText(QWidget* w)
{
    if (auto* m = MultiLineBox(w))
        return ToSegment(m->textCursor().selectedText());
    return Single(w)->selectedText();
}
bool HasSelection(QWidget* w)
{
    if (auto* m = MultiLineBox(w))
        return m->textCursor().hasSelection();
    return Single(w)->hasSelectedText();
}
void ReplaceSelection(QWidget* w, const QString& segmentText)
{
    // textCursor() returns a copy, but its edit acts on the box's document.
    if (auto* m = MultiLineBox(w))
        m->textCursor().insertText(ToBox(segmentText));
    else
        Single(w)->insert(segmentText);
}
void SelectAll(QWidget* w)
{
    if (auto* m = MultiLineBox(w))
        m->selectAll();
    else
        Single(w)->selectAll();
}
bool CanUndo(QWidget* w)
{
    if (auto* m = MultiLineBox(w))
        return m->document()->isUndoAvailable();
    return Single(w)->isUndoAvailable();
}
void Undo(QWidget* w)
{
    if (auto* m = MultiLineBox(w))
        m->undo();
    else
        Single(w)->undo();
}
int SegmentLength(const QString& boxText)
{
    return int(boxText.size() + boxText.count(QLatin1Char('\n')));
}

// With max 10, 12 characters and the cursor at 8, start walks back to 6 and characters 6 and 7 go.
// With the cursor at 1 only one can go there, and the last character is cut as well.
void Limit(QPlainTextEdit* box, int max)
{
    const QString text = box->toPlainText();
    int excess = SegmentLength(text) - max;
    if (excess <= 0)
        return;
    QTextCursor c = box->textCursor();
    int end = c.position();
    int start = end;
    while (excess > 0 && start > 0) {
        --start;
        excess -= text.at(start) == QLatin1Char('\n') ? 2 : 1;
    }
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    if (excess > 0) { // the cursor stood too far ahead: cut the end
        const QString rest = box->toPlainText();
        QString kept;
        int length = 0;
        for (QChar ch : rest) {
            const int n = ch == QLatin1Char('\n') ? 2 : 1;
            // A line break that needs two when one is left ends the copy, so the text may end one
            // short of max.
            if (length + n > max)
                break;
            length += n;
            kept += ch;
        }
        box->setPlainText(kept);
    }
}

bool DistanceKey(const QKeyEvent* key)
{
    // These keys carry a control character as their text, so they must pass by key code before the
    // text is tested.
    if (key->key() == Qt::Key_Backspace || LeavingKey(key))
        return true;
    const QString t = key->text();
    if (t.isEmpty() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return true; // movement and shortcuts are no typed characters
    return t.size() == 1 && (t.at(0).isDigit() || t == QLatin1String(",") || t == QLatin1String("."));
}
bool RangeKey(const QKeyEvent* key)
{
    if (key->key() == Qt::Key_Backspace || LeavingKey(key))
        return true;
    const QString t = key->text();
    if (t.isEmpty() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return true;
    return t.size() == 1 && t.at(0) >= QLatin1Char('0') && t.at(0) <= QLatin1Char('9');
}
