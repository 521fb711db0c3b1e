#pragma once
// The export selection pane of the selection dialog (PanRahmen_1): the
// segments, the range, the delimiter and the character set of a text export,
// or the columns and range of the overview table. "Weiter" corrects the range
// and hands the choice to the command, which runs while the pane stays on
// screen and shows its progress in the title line and the fill bar.

#include "ExportChoice.h"
#include "SelectionPane.h"

#include <QString>

#include <array>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

// What the pane shows for one command.
struct ExportPaneSetup {
    // The overview's columns and range: the file name alone as the title,
    // the overview's hints, no character set.
    bool overview = false;
    // The delimiter is typed (the free delimiter); otherwise the box shows
    // delimiterShown, the format's own, for information only.
    bool freeDelimiter = false;
    QString delimiterShown;
    // The MS-Word merge export's "Anschrift und Anrede" field is offered.
    bool cumulative = false;
    // vCard and UTF-8 CSV carry every segment: the boxes are not asked.
    bool everySegment = false;
    // The DOS code page can be chosen.
    bool asciiOffered = true;
};

class ExportSelectionPane : public SelectionPane, public ExportProgress {
    Q_OBJECT
public:
    explicit ExportSelectionPane(QWidget* parent = nullptr);

    // "Weiter": the choice with the range corrected, and the pane's title
    // line and fill bar for the command's progress.
    using StartHandler = std::function<void(const ExportChoice& choice, ExportProgress& progress)>;
    void setStartHandler(StartHandler handler) { start_ = std::move(handler); }

    // Prepares the pane for a command on the open database
    // (databaseFileName without folder, liveCount its live addresses).
    void prepare(const ExportPaneSetup& setup, const QString& databaseFileName, int liveCount);
    // The choice as the pane shows it now (the range as typed, uncorrected).
    ExportChoice currentChoice() const;

    // ExportProgress: the title line and the fill bar.
    void setTitle(const QString& title) override;
    void setPercent(int percent) override;

    // The caption of segment box i (0 … 12).
    static QString BoxCaption(int box);

private:
    void start();
    void setHintsVisible(bool visible);

    StartHandler start_;
    int liveCount_ = 0;

    QLabel* title_ = nullptr;
    QFrame* status_ = nullptr;
    std::array<QLabel*, 3> hints_{};
    QProgressBar* fill_ = nullptr;
    std::array<QGroupBox*, 3> frames_{};
    std::array<QCheckBox*, kExportBoxCount> boxes_{};
    QCheckBox* cumulative_ = nullptr;
    std::array<QLineEdit*, 2> range_{};
    QLineEdit* delimiter_ = nullptr;
    QGroupBox* charset_ = nullptr;
    QRadioButton* ansi_ = nullptr;
    QRadioButton* ascii_ = nullptr;
    std::array<QPushButton*, 2> buttons_{};
};
