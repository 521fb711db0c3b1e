#pragma once
// The two kinds of control of the import pane that plain widgets do not
// give: the target panel that takes a source entry (by a drop, a click and
// the list's keys, or from the keyboard on the panel itself) and the source
// list whose entries are dragged onto the panels.
//
// A target panel is a button for screen readers, named after its segment,
// and carries the entry assigned to it in its accessible description,
// announced when it changes. It takes the focus by Tab and by a click, and either marks it.

#include <QFrame>
#include <QListWidget>
#include <QString>

// The drag of a source entry: the entry's number in the source list, as text.
inline const QString kSourceEntryMime = QStringLiteral("application/x-vennacor-source-entry");

class ImportTargetPanel : public QFrame {
    Q_OBJECT
public:
    // position: 1 … 15, the segment at that screen position; segmentName
    // names it for screen readers ("Titel", "Firma 2").
    ImportTargetPanel(int position, const QString& segmentName, QWidget* parent = nullptr);

    int position() const { return position_; }
    // The entry assigned (1, 2, …), 0 when none: the panel's tag.
    int entry() const { return entry_; }
    // The text shown: the assigned entry's text, empty when none.
    QString text() const { return text_; }
    // entry 0 empties the panel.
    void setAssignment(int entry, const QString& text);

    bool isMarked() const { return marked_; }
    // The panel's button action (Enter, Space, a screen reader's press):
    // it is marked and takes the entry selected in the list.
    void press();
    void setMarked(bool marked);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // A click, or the focus coming to the panel: the panel wants the mark.
    void markRequested(int position);
    // A source entry was dropped on the panel.
    void entryDropped(int position);
    // Enter or Space on the panel: it takes the entry selected in the list.
    void assignRequested(int position);
    // Delete or Backspace on the panel: its assignment is removed.
    void clearRequested(int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void showLook();

    int position_;
    int entry_ = 0;
    QString text_;
    bool marked_ = false;
};

// The source list: its entries are dragged with a picture of the entry, and
// the drag carries the entry's number (kSourceEntryMime).
class ImportSourceList : public QListWidget {
    Q_OBJECT
public:
    explicit ImportSourceList(QWidget* parent = nullptr);

protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
    void startDrag(Qt::DropActions supportedActions) override;
};
