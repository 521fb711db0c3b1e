#pragma once
// The chooser of the report engine's label formats: six sheet formats, each
// a button with a picture of its sheet and a caption, the range of index
// positions to print, and a close button. A format button writes that
// format's template as the run's "~TEMPREP.RPT", has the main window build
// the temporary database when none has been built since the chooser was
// opened or the range changed since the last build, and hands both to the
// report engine, whose preview takes the chooser's place and size.
//
// Controls: PanEtiReport_7 (title), PanEtiReport_8 (hint, also the build's
// progress), BefEtiReport_0 … _5 with the captions PanEtiReport_1 … _6,
// PanEtiReport_10 "Ausgabe", PanEtiReport_11 "von :" TxtEtiVonBis_0,
// PanEtiReport_12 "bis :" TxtEtiVonBis_1, the sheet (FraEtiReportBogen:
// OptEtiReportPapier_0 "A4" / _1 "Letter", TxtEtiReportBeginn "Beginn bei
// Etikett:"), BefEtiReport_6 (close).

#include "LabelLayout.h"

#include <QDialog>
#include <QString>

#include <array>
#include <functional>

class Prompter;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class ReportEngine;

class frmAdrReport final : public QDialog {
    Q_OBJECT
public:
    // The commands the chooser takes.
    enum class Kontrollwert : int { Open = 12 };

    // caption: the main window's caption, the title of the messages.
    frmAdrReport(const QString& caption, Prompter& prompter, ReportEngine& engine, QWidget* parent = nullptr);

    // The temp folder the work files go to (trailing '/').
    void setTempFolder(const QString& folder) { tempFolder_ = folder; }
    // The main window's label data build for the range shown (it reads
    // rangeFrom/rangeTo and shows its progress with setHint); true when the
    // database was built.
    void setDataBuildHandler(std::function<bool()> build) { build_ = std::move(build); }

    // Kontrollwert 12 opens the chooser with the range 1 .. liveCount and
    // waits until it is closed; any other value does nothing.
    void runCommand(int value, int liveCount);

    // The range boxes as the format button corrected them.
    int rangeFrom() const;
    int rangeTo() const;
    void setHint(const QString& text);

    // The six captions, "   2 x 7 Etiketten   105 x 41 mm" ….
    static QString FormatCaption(int k);

    // The sheet the chooser shows ("A4"/"Letter", "Beginn bei Etikett:"),
    // as the settings keep it; setSheetChoice shows one. A format button
    // hands both to the engine (the first label within that sheet's labels).
    LabelSheetChoice sheetChoice() const;
    void setSheetChoice(const LabelSheetChoice& sheet);

    // A format button's work (what a click on BefEtiReport_k does).
    void chooseFormat(int k);

protected:
    void reject() override;

private:
    void failed(const QString& systemText, int number);
    void setFrameStyle();

    QString caption_;
    Prompter& prompter_;
    ReportEngine& engine_;
    QString tempFolder_;
    std::function<bool()> build_;
    int liveCount_ = 0;
    // The command label: holds "12" from opening until the first build.
    bool buildPending_ = false;
    QLabel* title_ = nullptr;
    QLabel* hint_ = nullptr;
    std::array<QPushButton*, 7> buttons_{};
    std::array<QLabel*, 6> captions_{};
    std::array<QLineEdit*, 2> range_{};
    std::array<QRadioButton*, 2> paper_{};
    QLineEdit* firstLabel_ = nullptr;
    // The range boxes' tags: their texts at the last build.
    std::array<QString, 2> tags_;
};
