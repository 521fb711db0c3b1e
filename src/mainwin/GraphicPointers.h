#pragma once
// The graphic mouse pointers ("Grafik-&Mauszeiger"): a pointing hand over the
// toolbar buttons and an arrow with a list sign over the help list, drawn in code.

#include <QCursor>

enum class GraphicPointer { HelpList = 2, Toolbar = 3 };

QCursor MakeGraphicPointer(GraphicPointer which);
