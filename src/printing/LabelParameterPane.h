#pragma once
// The label parameter pane (PanRahmen_2), shown by the selection dialog for
// "&Etiketten-Generierung I": a sheet of labels given by the top margins of
// up to eight rows and the left margins of two columns, the range, the sheet
// (paper, the label to begin with), the font and the output. "Start" hands
// the parameters to the label run; every rule on them is the printing core's
// (LabelLayout, LabelRun).

#include "LabelLayout.h"
#include "LabelRun.h"
#include "SelectionPane.h"

#include <QString>

#include <array>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollBar;

class LabelParameterPane : public HostedPane {
    Q_OBJECT
public:
    // The margins and the bar start at their defaults, the font shown is
    // the printer's font as it is now.
    explicit LabelParameterPane(QWidget* parent = nullptr);

    // The label run "Start" starts: the pane's parameters (the range
    // already corrected; the run may write it back corrected) and the
    // pane's progress. Gives false when the run was refused before any
    // output (a write-protected folder, a sheet without a label): the pane
    // then stays open for the user to mend it.
    using LabelHandler = std::function<bool(LabelParameters& params, const LabelProgress& progress)>;
    void setLabelHandler(LabelHandler handler) { labelHandler_ = std::move(handler); }

    // HostedPane: the range of the live addresses, the file output named
    // after the database.
    void prepare(const QString& databaseFileName, int liveCount) override;
    QWidget* firstControl() const override;

    // The parameters as the boxes show them now.
    LabelParameters labelParameters() const;
    // The sheet the pane shows (paper, "Beginn bei Etikett:"), as the
    // settings keep it; setLabelSheet shows one.
    LabelSheetChoice labelSheet() const;
    void setLabelSheet(const LabelSheetChoice& sheet);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void resetMargins();
    void shiftRows(int position);
    void showFont();
    void chooseFont();
    void start();
    void showProgress(int position, int from, int to);
    bool moveFocus(QWidget* box, int key);

    LabelHandler labelHandler_;
    int liveCount_ = 0;

    QFrame* status_ = nullptr;
    QLabel* caption_ = nullptr;
    QProgressBar* fill_ = nullptr;
    std::array<QGroupBox*, 2> marginFrames_{};
    std::array<QLineEdit*, kLabelRows> topMargins_{};
    QScrollBar* rowShift_ = nullptr;
    // The bar's previous position (its tag).
    int rowShiftTag_ = kRowShiftStart;
    std::array<QLineEdit*, 2> range_{};
    std::array<QLineEdit*, kLabelColumns> leftMargins_{};
    std::array<QLabel*, 2> fontShown_{};
    QPushButton* fontChange_ = nullptr;
    // The font the name and size boxes show: the printer's font when the
    // pane was made or last changed with "Ändern".
    PrintFont font_;
    std::array<QRadioButton*, 4> outputs_{}; // 1 … 3
    std::array<QRadioButton*, 2> paper_{}; // "A4", "Letter"
    QLineEdit* firstLabel_ = nullptr;
    std::array<QPushButton*, 2> buttons_{};
};
