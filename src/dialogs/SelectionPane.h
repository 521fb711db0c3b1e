#pragma once
// The panes of the selection dialog and what they share across subsystems.
// The dialog shows one pane at a time, sized to it; a pane says when it is
// done (its run has ended, or "Abbruch"), and while a run started on it goes
// on the dialog stays open. A pane of another subsystem (the label
// parameters of printing) is handed to the dialog as a HostedPane, so the
// dialog needs none of that subsystem's windows.
//
// The controls the panes are built of (caption panels, number boxes, plain
// labels) are made here once for all of them.

#include <QFrame>
#include <QString>

#include <array>

class QGroupBox;
class QProgressBar;
class QLabel;
class QLineEdit;

class QLabel;
class QLineEdit;

class SelectionPane : public QFrame {
    Q_OBJECT
public:
    // name: the pane's own name ("PanRahmen_0" … "_2"). The pane starts hidden.
    explicit SelectionPane(const QString& name, QWidget* parent = nullptr);

    // A run started on the pane is under way: Escape, the close box and
    // "Abbruch" wait for it.
    bool isRunning() const { return running_; }

Q_SIGNALS:
    // The pane is done: the dialog hides.
    void finished();

protected:
    void setRunning(bool running) { running_ = running; }

private:
    bool running_ = false;
};

// A pane that the dialog shows for a command of another subsystem.
class HostedPane : public SelectionPane {
    Q_OBJECT
public:
    using SelectionPane::SelectionPane;

    // Prepares the pane for its command on the open database:
    // databaseFileName is the data file's name without folder
    // ("KUNDEN.WDB"), liveCount the number of live addresses.
    virtual void prepare(const QString& databaseFileName, int liveCount) = 0;
    // The control that has the focus when the pane has been shown.
    virtual QWidget* firstControl() const = 0;
};

// A caption panel: sunken, the text on the right, fixed in height.
QLabel* CaptionPanel(QWidget* parent, const QString& name, const QString& text);
// A label of plain text (never read as rich text).
QLabel* PlainLabel(QWidget* parent, const QString& name, const QString& text);
// A range box: up to five digits, "1" to start with, right-aligned; only
// digits go in, Backspace, Delete and the cursor keys work as ever.
QLineEdit* NumberBox(QWidget* parent, const QString& name);
// The fill bar of a pane's status panel: 0 … 100 %, centred, hidden until
// a run shows it; "Fortschritt" for screen readers.
QProgressBar* FillBar(QWidget* parent, const QString& name);
// The range frame of a pane: "Export von:" and "bis:", each caption the
// buddy of its number box (so it names the box for screen readers), side by
// side. captionName and boxName hold one "%1" for the number of each pair:
// captions firstCaption and firstCaption + 1, boxes 0 and 1.
QGroupBox* RangeFrame(QWidget* parent, const QString& frameName, const QString& captionName, int firstCaption,
                      const QString& boxName, std::array<QLineEdit*, 2>& boxes);
