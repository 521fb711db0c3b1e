#pragma once
// The toolbar's picture buttons and the pale yellow tooltip panel beside them.
// A button is exactly as large as its face, which fills it. It takes no
// focus (a click leaves the focus in the segment box it works on), but a
// screen reader sees a push button named by its tooltip text, described by
// its status text, that it can press.

#include "ToolbarPictures.h"

#include <QPixmap>
#include <QWidget>

class PictureButton : public QWidget {
    Q_OBJECT
public:
    explicit PictureButton(QWidget* parent = nullptr);
    void setPictures(const QPixmap& face, const QPixmap& pressed);
    // A button whose command is not at hand is drawn faint and does not click;
    // it still shows its texts when the mouse passes over it.
    void setAvailable(bool available);
    bool isAvailable() const { return available_; }
    // Runs the button's command as a click does (a screen reader's press).
    void click();
    // A single-line border around the face (displays of few colours).
    void setBordered(bool bordered);
    QSize sizeHint() const override { return {kToolbarPictureSize, kToolbarPictureSize}; }

Q_SIGNALS:
    void clicked();
    void rightClicked(const QPoint& globalPos);
    void hovered();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;

private:
    QPixmap face_;
    QPixmap pressed_;
    bool down_ = false;
    bool available_ = true;
    bool bordered_ = false;
};

// The tooltip panel: shows a text once per entry of a button for a short time.
class OfficeTip : public QWidget {
    Q_OBJECT
public:
    explicit OfficeTip(QWidget* parent = nullptr);
    // Shows text next to the button area for durationMs, during which the
    // window takes no input; nothing happens while the panel is visible or
    // when text equals the text shown last.
    void popUp(const QString& tipText, const QRect& buttonGeometry, int durationMs);
    const QString& lastText() const { return tag_; }

Q_SIGNALS:
    void shown(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString tag_;
};
