#include "PictureButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {

// What a screen reader sees of a picture button: a push button with the
// press action; faint (no command at hand) it is disabled.
class PictureButtonAccessible final : public QAccessibleWidget {
public:
    explicit PictureButtonAccessible(PictureButton* button) : QAccessibleWidget(button, QAccessible::Button) { }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.disabled = !button()->isAvailable();
        return s;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    PictureButton* button() const { return static_cast<PictureButton*>(widget()); }
};

QAccessibleInterface* PictureButtonFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("PictureButton"))
        if (auto* button = qobject_cast<PictureButton*>(object))
            return new PictureButtonAccessible(button);
    return nullptr;
}

} // namespace

PictureButton::PictureButton(QWidget* parent) : QWidget(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(PictureButtonFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setFixedSize(kToolbarPictureSize, kToolbarPictureSize);
}

void PictureButton::setPictures(const QPixmap& face, const QPixmap& pressed)
{
    face_ = face;
    pressed_ = pressed;
    update();
}

void PictureButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPixmap& pic = down_ && !pressed_.isNull() ? pressed_ : face_;
    const QPoint at((width() - pic.width()) / 2, (height() - pic.height()) / 2);
    if (available_) {
        p.drawPixmap(at, pic);
    } else {
        // A command not at hand: the face drawn faint.
        p.setOpacity(0.35);
        p.drawPixmap(at, pic);
        p.setOpacity(1);
    }
    if (bordered_) {
        p.setPen(Qt::black);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void PictureButton::setBordered(bool bordered)
{
    bordered_ = bordered;
    update();
}

void PictureButton::setAvailable(bool available)
{
    available_ = available;
    update();
}

void PictureButton::click()
{
    if (available_)
        Q_EMIT clicked();
}

void PictureButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && available_) {
        down_ = true;
        update();
    }
}

void PictureButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton) {
        Q_EMIT rightClicked(e->globalPosition().toPoint());
        return;
    }
    if (e->button() != Qt::LeftButton || !down_)
        return;
    down_ = false;
    update();
    if (rect().contains(e->position().toPoint()))
        Q_EMIT clicked();
}

void PictureButton::mouseMoveEvent(QMouseEvent*)
{
    Q_EMIT hovered();
}

void PictureButton::enterEvent(QEnterEvent*)
{
    Q_EMIT hovered();
}

OfficeTip::OfficeTip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PanOffice"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void OfficeTip::popUp(const QString& tipText, const QRect& button, int durationMs)
{
    const QString text = QLatin1Char(' ') + tipText + QStringLiteral("  ");
    if (isVisible() || tag_ == text)
        return;
    tag_ = text;
    const QFontMetrics fm(font());
    const int w = fm.horizontalAdvance(text) + 2;
    const int h = fm.height() + 4;
    int x = button.left() + int(button.width() / 1.1);
    const int y = button.top() + int(button.height() / 1.1);
    if (parentWidget() && x + w > parentWidget()->width())
        x = parentWidget()->width() - w;
    setGeometry(x, y, w, h);
    setAccessibleName(tipText);
    raise();
    show();
    repaint();
    Q_EMIT shown(text);

    // Stay for a moment; the window takes no input meanwhile but keeps drawing.
    QEventLoop wait;
    QTimer::singleShot(durationMs, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);

    hide();
    if (parentWidget())
        parentWidget()->update();
}

void OfficeTip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(255, 255, 225));
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.drawText(rect().adjusted(1, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, tag_);
}
