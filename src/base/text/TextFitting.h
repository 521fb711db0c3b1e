#pragma once
// Texts shortened to fit: a caption to the width it is shown in (with any
// measure: the labels measure with their font, the printout with its
// printer's), a path to a number of characters.

#include <QString>

#include <functional>

// Shortens text until it fits width as measured by measure: each pass keeps
// the first ⌊n/3⌋−3 characters (at least 3), "..." and the last ⌊n/2⌋−2;
// stops when it fits or a pass no longer makes it shorter.
QString FitText(const QString& text, int width, const std::function<int(const QString&)>& measure);

// A path shortened to head + "..." + tail when longer than limit characters.
QString ShortenMiddle(const QString& text, int limit, int head, int tail);
