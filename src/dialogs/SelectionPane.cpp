#include "SelectionPane.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

SelectionPane::SelectionPane(const QString& name, QWidget* parent) : QFrame(parent)
{
    setObjectName(name);
    hide();
}

QLabel* CaptionPanel(QWidget* parent, const QString& name, const QString& text)
{
    auto* panel = new QLabel(text, parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    panel->setMargin(2);
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return panel;
}

QLabel* PlainLabel(QWidget* parent, const QString& name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLineEdit* NumberBox(QWidget* parent, const QString& name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->setMaxLength(5);
    box->setText(QStringLiteral("1"));
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    return box;
}

QGroupBox* RangeFrame(QWidget* parent, const QString& frameName, const QString& captionName, int firstCaption,
                      const QString& boxName, std::array<QLineEdit*, 2>& boxes)
{
    auto* range = new QGroupBox(parent);
    range->setObjectName(frameName);
    auto* rangeRow = new QHBoxLayout(range);
    const std::array<QString, 2> rangeCaptions = {QStringLiteral("Export von:"), QStringLiteral("bis:")};
    for (int i = 0; i < 2; ++i) {
        QLabel* caption = CaptionPanel(range, captionName.arg(firstCaption + i), rangeCaptions[size_t(i)]);
        boxes[size_t(i)] = NumberBox(range, boxName.arg(i));
        caption->setBuddy(boxes[size_t(i)]);
        rangeRow->addWidget(caption);
        rangeRow->addWidget(boxes[size_t(i)]);
    }
    return range;
}

QProgressBar* FillBar(QWidget* parent, const QString& name)
{
    auto* fill = new QProgressBar(parent);
    fill->setObjectName(name);
    fill->setAccessibleName(QStringLiteral("Fortschritt"));
    fill->setRange(0, 100);
    fill->setValue(0);
    fill->setAlignment(Qt::AlignCenter);
    fill->hide();
    return fill;
}
