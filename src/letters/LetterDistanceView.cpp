/*
 * Builds a page sketch and ten distance boxes beside it, and turns what the user does in them into
 * signals. Edits leave as distanceEdited with the box's index, except while showDistances fills
 * the boxes. The view filters the boxes' events, refusing unsuitable keys and restoring a factory
 * distance on a double click. One index k ties together a box, its template distance, its factory
 * value and its caption.
 */
#include "LetterDistanceView.h"

#include "LetterBoxes.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

LetterDistanceView::LetterDistanceView(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("PanSeitenrand"));
    auto* sheet = new QFrame(this);
    sheet->setObjectName(QStringLiteral("PanSeite"));
    sheet->setFrameStyle(QFrame::Box | QFrame::Plain);
    sheet->setGeometry(20, 10, 230, 300);
    struct Area {
        const char* caption;
        QRect rect;
    };
    // Rectangles are relative to the sheet frame, not to the view.
    const std::array<Area, 8> areas = {{
        {"Absender-Adresse", {20, 14, 100, 26}},
        {"Firmenname / Datum", {130, 8, 90, 26}},
        {"Empfänger-Adresse", {20, 54, 100, 36}},
        {"Kurzzeichen-Zeile", {20, 112, 190, 16}},
        {"Betreff-Zuordnung", {20, 134, 190, 16}},
        {"Anrede", {20, 156, 100, 14}},
        {"Brieftext", {20, 174, 190, 110}},
        {"Bundsteg", {2, 130, 16, 100}},
    }};
    for (const Area& a : areas) {
        auto* l = new QLabel(QString::fromUtf8(a.caption), sheet);
        l->setFrameStyle(QFrame::Box | QFrame::Plain);
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        l->setGeometry(a.rect);
        QFont f = l->font();
        f.setPointSizeF(7);
        l->setFont(f);
    }
    // The boxes beside their captions, each named by the area it places.
    const std::array<const char*, kLetterDistances> placed = {
        "Absender-Adresse", "Firmenname / Datum", "Empfänger-Adresse", "Kurzzeichen-Zeile",  "Betreff-Zuordnung",
        "Anrede",           "Brieftext",          "Bundsteg",          "Firmenname / Datum", "Brieftext"};
    // Boxes 0 to 6 form the left column and 7 to 9 the right one, where rows and object names
    // count from 0 again. Box 8, for example, is TxtLinkerRand_1 at x 450, y 48.
    for (int k = 0; k < kLetterDistances; ++k) {
        const bool top = k < 7;
        const QString caption = top ? QStringLiteral("cm Abstand oben")
                                    : (k == BottomBody ? QStringLiteral("cm Abstand unten")
                                                       : QStringLiteral("cm Abstand links"));
        auto* box = new QLineEdit(this);
        box->setObjectName(top ? QStringLiteral("TxtObererRand_%1").arg(k)
                               : QStringLiteral("TxtLinkerRand_%1").arg(k - 7));
        box->setMaxLength(kDistanceBoxLength);
        const int column = top ? 0 : 1;
        const int line = top ? k : k - 7;
        box->setGeometry(270 + column * 180, 14 + line * 34, 52, 22);
        auto* label = new QLabel(caption, this);
        label->setGeometry(326 + column * 180, 14 + line * 34, 120, 22);
        label->setBuddy(box);
        // The visible captions repeat, so the area is put in front to tell the boxes apart, as in
        // "Absender-Adresse: cm Abstand oben".
        box->setAccessibleName(QString::fromUtf8(placed[size_t(k)]) + QStringLiteral(": ") + caption);
        box->installEventFilter(this);
        // k is captured by value because the connection outlives the loop pass.
        connect(box, &QLineEdit::textChanged, this, [this, k](const QString& text) {
            if (!showing_)
                Q_EMIT distanceEdited(k, text);
        });
        boxes_[size_t(k)] = box;
    }
    auto* back = new QPushButton(QStringLiteral("&Zurück zum Brief"), this);
    back->setObjectName(QStringLiteral("BefSeitenrand"));
    back->setGeometry(270, 14 + 7 * 34 + 10, 160, 28);
    connect(back, &QPushButton::clicked, this, &LetterDistanceView::backRequested);
}

void LetterDistanceView::showDistances(const LetterTemplate& letter)
{
    // setText emits textChanged at once, inside the loop; the flag must stay set until the last
    // box is filled, or loading a template would be reported as user edits.
    showing_ = true;
    for (int k = 0; k < kLetterDistances; ++k)
        boxes_[size_t(k)]->setText(letter.distance(k));
    showing_ = false;
}

int LetterDistanceView::boxOf(const QObject* watched) const
{
    // Compares pointers only; -1 stands for an object that is no distance box.
    const auto found = std::find(boxes_.begin(), boxes_.end(), watched);
    return found == boxes_.end() ? -1 : int(found - boxes_.begin());
}

bool LetterDistanceView::eventFilter(QObject* watched, QEvent* event)
{
    const int k = boxOf(watched);
    if (k < 0)
        return QFrame::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonDblClick) {
        // showing_ is false here, so a changed text also sends distanceEdited, before
        // factoryDistanceRestored. Returning true keeps the double click from the box, which would
        // otherwise select text.
        boxes_[size_t(k)]->setText(kFactoryDistances[size_t(k)]);
        Q_EMIT factoryDistanceRestored(k);
        return true;
    }
    // A box takes the characters of a distance only.
    if (event->type() == QEvent::KeyPress)
        return !DistanceKey(static_cast<QKeyEvent*>(event));
    return false;
}
