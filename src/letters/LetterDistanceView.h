#pragma once
// The letter window's "Seite einrichten" view (PanSeitenrand): a sketch of
// the page with its areas and, beside it, the ten distance boxes that place
// them ("cm Abstand oben", "links", "unten"). The boxes take digits, comma
// and period only; a double click puts a box back to its factory distance.

#include "LetterTemplate.h"

#include <QFrame>
#include <QString>

#include <array>

class QLineEdit;

class LetterDistanceView : public QFrame {
    Q_OBJECT
public:
    explicit LetterDistanceView(QWidget* parent = nullptr);

    // Shows the template's distances (no distanceEdited for them).
    void showDistances(const LetterTemplate& letter);
    // The box that has the focus when the view is shown.
    QLineEdit* firstBox() const { return boxes_[0]; }

Q_SIGNALS:
    // The text of distance box k has been changed.
    void distanceEdited(int k, const QString& text);
    // A double click has put distance box k back to its factory distance.
    void factoryDistanceRestored(int k);
    // "&Zurück zum Brief".
    void backRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int boxOf(const QObject* watched) const;

    std::array<QLineEdit*, kLetterDistances> boxes_{};
    bool showing_ = false;
};
