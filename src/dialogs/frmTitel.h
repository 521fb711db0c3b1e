#pragma once
// The title window shown while the main window starts: borderless, not in
// the task bar, a rounded rectangle of 7455 × 3525 twips (497 × 235 pixels)
// with a background of dark red bands fading to black, the program's title
// in yellow with a drop shadow and the version in dark red.

#include "Prompter.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <memory>

class QLabel;
class SingleInstance;

class frmTitel : public QWidget {
    Q_OBJECT

public:
    // 7455 × 3525 twips at 15 twips per pixel.
    static constexpr int kWidth = 497;
    static constexpr int kHeight = 235;
    static constexpr int kBands = 70;

    explicit frmTitel(QWidget* parent = nullptr);

    // The load steps: when another instance runs (it has been asked to come
    // to the front, and to open openPath when one is given), shows "Vennacor
    // ist schon aktiv!" and gives null; this instance must then end.
    // Otherwise the window, centred, shown and painted once. The main window
    // unloads it when its start-up is done.
    static std::unique_ptr<frmTitel> Load(Prompter& prompter, SingleInstance& instance,
                                          const QString& instanceName = kProgramTitle,
                                          const QString& openPath = QString());

    // Colour of background band k (1..kBands): red 128 - 2(k - 1), green and
    // blue 0; a band whose red would fall below 0 stays black.
    static QColor BandColor(int band);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<QLabel*, 3> labels_{};
};
