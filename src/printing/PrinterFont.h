#pragma once
// The printer's font: one font for the whole run of the program, as a
// printer keeps the font it was last given. The print-font pane and the
// label pane show and change it; a print job starts with it selected and
// leaves the font it ended with (the list printing ends in Arial 10 pt, so a
// later record print starts from that). It needs no printer: with none
// installed it is kept all the same.

#include "PrintSurface.h"

#include <QString>

#include <optional>

// The program-wide printer font (Arial 10 pt at start).
PrintFont& PrinterFont();

// A point size as the printer takes it: a whole number of points, an exact
// half to the even neighbour (10.5 gives 10, 11.5 gives 12), at least 1.
int WholePoints(double points);

// A point size as typed into a size box: digits with at most one decimal
// mark, a comma or a point ("10,5", "10.5", "12"); blanks around it are
// ignored. Anything else (group separators, signs, letters, nothing) gives
// nullopt.
std::optional<double> TypedPointSize(const QString& text);

// The style of a font as letters: "f" bold, "i" italic, "s" strikethrough,
// "u" underline, in this order.
QString StyleLetters(const PrintFont& font);
// Sets bold, italic, strikethrough and underline each exactly when its
// letter is in letters (in any order).
void ApplyStyleLetters(PrintFont& font, const QString& letters);
