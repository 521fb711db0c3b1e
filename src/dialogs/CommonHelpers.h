#pragma once
// Small helpers shared by several windows: the help key and a text put on
// the clipboard (today's date as the program writes it is in DateText.h).

#include "DateText.h"

#include <QString>

// Sends the key F1 to the focused control of the active window (or to the
// active window itself), which opens the program's help. The key is queued,
// as a typed key would be, so it arrives once control returns to the event
// loop. Nothing happens when no window of the program is active.
void ShowHelp();

// Clears the clipboard and puts text on it as plain text. The clipboard
// reports no errors, so what it gives back tells: the reason why it did not
// take the text (for the message after the program's own line), empty when
// it did.
QString SetClipboardText(const QString& text);
