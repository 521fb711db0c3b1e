#include "ImportTargets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

// What the description says of a panel without an entry.
const QString kUnassigned = QStringLiteral("nicht zugeordnet");

// What a screen reader learns of a target panel: a button named after its
// segment (Enter and Space press it: it takes the entry selected in the
// list), whose description and value are the assigned entry and which is
// selected while marked.
class TargetPanelAccessible final : public QAccessibleWidget {
public:
    explicit TargetPanelAccessible(ImportTargetPanel* panel) : QAccessibleWidget(panel, QAccessible::Button)
    {
        addControllingSignal(QStringLiteral("assignRequested(int)"));
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override
    {
        if (action == pressAction())
            panel()->press();
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return panel()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = panel()->isMarked();
        return s;
    }

private:
    ImportTargetPanel* panel() const { return static_cast<ImportTargetPanel*>(widget()); }
};

QAccessibleInterface* TargetPanelInterface(const QString& key, QObject* object)
{
    if (key == QLatin1String(ImportTargetPanel::staticMetaObject.className()))
        if (auto* panel = qobject_cast<ImportTargetPanel*>(object))
            return new TargetPanelAccessible(panel);
    return nullptr;
}

} // namespace

ImportTargetPanel::ImportTargetPanel(int position, const QString& segmentName, QWidget* parent)
    : QFrame(parent), position_(position)
{
    static const bool installed = [] {
        QAccessible::installFactory(TargetPanelInterface);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("PanDBKFelder_%1").arg(position));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(segmentName);
    setAccessibleDescription(kUnassigned);
    showLook();
}

QSize ImportTargetPanel::sizeHint() const
{
    // Room for a field name of about twenty characters; longer ones are
    // shortened on screen and read in full by a screen reader.
    const QFontMetrics metrics = fontMetrics();
    return QSize(metrics.horizontalAdvance(QString(20, QLatin1Char('n'))) + 10, metrics.height() + 6);
}

void ImportTargetPanel::setAssignment(int entry, const QString& text)
{
    const int newEntry = entry > 0 ? entry : 0;
    const QString newText = newEntry > 0 ? text : QString();
    if (newEntry == entry_ && newText == text_)
        return;
    entry_ = newEntry;
    text_ = newText;
    setToolTip(text_);
    QString description = kUnassigned;
    if (entry_ > 0)
        description = text_.trimmed().isEmpty() ? QStringLiteral("Quellfeld %1").arg(entry_) : text_;
    setAccessibleDescription(description);
    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
    update();
}

void ImportTargetPanel::setMarked(bool marked)
{
    if (marked_ == marked)
        return;
    marked_ = marked;
    showLook();
    QAccessible::State state;
    state.selected = true;
    QAccessibleStateChangeEvent changed(this, state);
    QAccessible::updateAccessibility(&changed);
}

void ImportTargetPanel::showLook()
{
    // The marked panel in the selection colours, the others as text fields.
    QPalette look = palette();
    const QPalette base = parentWidget() ? parentWidget()->palette() : QPalette();
    look.setColor(QPalette::Window, marked_ ? base.color(QPalette::Highlight) : base.color(QPalette::Base));
    look.setColor(QPalette::WindowText, marked_ ? base.color(QPalette::HighlightedText) : base.color(QPalette::Text));
    setPalette(look);
    update();
}

void ImportTargetPanel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(3, 0, -3, 0);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text_, Qt::ElideRight, area.width()));
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = contentsRect().adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void ImportTargetPanel::press()
{
    Q_EMIT markRequested(position_);
    Q_EMIT assignRequested(position_);
}

void ImportTargetPanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT markRequested(position_);
    QFrame::mousePressEvent(event);
}

void ImportTargetPanel::focusInEvent(QFocusEvent* event)
{
    QFrame::focusInEvent(event);
    Q_EMIT markRequested(position_);
    update();
}

void ImportTargetPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() & ~Qt::KeypadModifier)
        return QFrame::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        press();
        return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        Q_EMIT clearRequested(position_);
        return;
    default:
        QFrame::keyPressEvent(event);
    }
}

void ImportTargetPanel::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(kSourceEntryMime))
        event->acceptProposedAction();
}

void ImportTargetPanel::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(kSourceEntryMime))
        event->acceptProposedAction();
}

void ImportTargetPanel::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasFormat(kSourceEntryMime))
        return;
    event->acceptProposedAction();
    Q_EMIT entryDropped(position_);
}

// ---------------------------------------------------------------------------

ImportSourceList::ImportSourceList(QWidget* parent) : QListWidget(parent)
{
    setObjectName(QStringLiteral("KopffeldListe"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
}

QStringList ImportSourceList::mimeTypes() const
{
    return {kSourceEntryMime};
}

QMimeData* ImportSourceList::mimeData(const QList<QListWidgetItem*>& items) const
{
    if (items.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setData(kSourceEntryMime, QByteArray::number(row(items.first())));
    data->setText(items.first()->text());
    return data;
}

void ImportSourceList::startDrag(Qt::DropActions supportedActions)
{
    QListWidgetItem* item = currentItem();
    if (!item)
        return;
    QMimeData* data = mimeData({item});
    if (!data)
        return;

    // The drag icon: a small card with the entry's text.
    const QFontMetrics metrics = fontMetrics();
    const QString text = metrics.elidedText(item->text(), Qt::ElideRight, 200);
    QPixmap icon(QSize(metrics.horizontalAdvance(text) + 28, metrics.height() + 8) * devicePixelRatioF());
    icon.setDevicePixelRatio(devicePixelRatioF());
    icon.fill(Qt::transparent);
    {
        QPainter painter(&icon);
        const QRectF card(0.5, 0.5, icon.width() / devicePixelRatioF() - 1, icon.height() / devicePixelRatioF() - 1);
        painter.setPen(palette().color(QPalette::Highlight));
        painter.setBrush(palette().color(QPalette::Base));
        painter.drawRect(card);
        painter.setBrush(palette().color(QPalette::Highlight));
        painter.drawRect(QRectF(4, card.height() / 2 - 4, 8, 8));
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(card.adjusted(18, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    }

    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(icon);
    drag->setHotSpot(QPoint(8, icon.height() / int(devicePixelRatioF()) / 2));
    drag->exec(supportedActions & Qt::CopyAction ? Qt::CopyAction : supportedActions, Qt::CopyAction);
}
