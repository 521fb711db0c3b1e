#pragma once
// The report engine seam: a run hands it the temporary database and the
// template file of the run, and it shows the printed template in its
// preview window, titled and placed as asked; the user prints from there.
// The program's own engine is the renderer of ReportTemplate.h in a print
// preview (PreviewReportEngine, windows); tests record the runs.

#include "PrintGeometry.h"

#include <QRect>
#include <QString>

struct ReportEngineRun {
    QString dataFile; // the database ("…/~TEMPREP.MDB")
    QString reportFile; // the template ("…/~TEMPREP.RPT")
    QString title; // the preview window's title
    QRect window; // its left, top, width and height, in pixels
    // The preview's one further setting: 1 opens it showing whole pages.
    int previewOption = 1;
    // The label sheet's paper and the cell of the first sheet the first
    // label goes to (the chooser's choice; the report: A4 and 1).
    Paper paper = Paper::A4;
    int firstLabel = 1;
};

struct ReportEngineError {
    int number = 0; // 0: the run was shown
    QString text;
    explicit operator bool() const { return number != 0; }
};

class ReportEngine {
public:
    virtual ~ReportEngine() = default;
    // Shows the run; returns once its window is closed.
    virtual ReportEngineError start(const ReportEngineRun& run) = 0;
};
