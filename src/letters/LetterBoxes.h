#pragma once
// The segment boxes of the letter window: a multi-line segment is a
// QPlainTextEdit, a one-line one a QLineEdit. These operations work on
// either kind, with the segment's text in the template's form (lines ending
// with CR LF) on the outside. And the characters the number boxes take.

#include <QString>

class QKeyEvent;
class QPlainTextEdit;
class QWidget;

// The box as a multi-line box; null for a one-line box.
QPlainTextEdit* MultiLineBox(QWidget* box);

// A box's own text in the template's form (CR LF) and back.
QString ToSegment(const QString& boxText);
QString ToBox(const QString& segmentText);

QString BoxText(QWidget* box);
void SetBoxText(QWidget* box, const QString& segmentText);
QString SelectedText(QWidget* box);
bool HasSelection(QWidget* box);
// Replaces the selection (or inserts at the cursor).
void ReplaceSelection(QWidget* box, const QString& segmentText);
void SelectAll(QWidget* box);
bool CanUndo(QWidget* box);
void Undo(QWidget* box);

// A box's text length in the template's form: a line break counts two.
int SegmentLength(const QString& boxText);
// A multi-line box keeps at most max characters (line breaks counting two):
// what goes beyond is taken away before the cursor, where it was typed or
// pasted.
void Limit(QPlainTextEdit* box, int max);

// Whether a distance box takes the key: digits, comma, period, Backspace,
// and the keys that are no typed characters (movement, shortcuts, Tab,
// Shift+Tab and Esc, which leave the box).
bool DistanceKey(const QKeyEvent* key);
// Whether a range box takes the key: digits, Backspace and, as above, the
// keys that are no typed characters.
bool RangeKey(const QKeyEvent* key);
