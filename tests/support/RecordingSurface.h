#pragma once
// A print surface that records what is drawn, with simple fixed metrics so a
// layout's positions can be stated exactly: a line is 20 twips per point of
// font size high (10 pt: 200), a character 10 twips per point wide (10 pt: 100).
// Positions recorded are absolute (from the printable area's top-left corner).

#include "PrintSurface.h"

#include <QList>
#include <QString>

#include <functional>

// A printer font by name and size, bold and italic as asked.
inline PrintFont Font(const QString& name, double size, bool bold = false, bool italic = false)
{
    PrintFont f;
    f.name = name;
    f.size = size;
    f.bold = bold;
    f.italic = italic;
    return f;
}

class RecordingSurface final : public PrintSurface {
public:
    struct Text {
        double x, y;
        QString text;
        PrintFont font;
        int page;
    };
    struct Rule {
        double x1, y1, x2, y2;
        int page;
    };

    RecordingSurface(double width = 11339, double height = 16272) : width_(width), height_(height) { }

    double lineHeight() const override { return font().size * 20; }
    double printableWidth() const override { return width_; }
    double printableHeight() const override { return height_; }
    bool cancelled() const override { return cancelWhen && cancelWhen(*this); }

    // Asked whenever the layout asks whether to stop.
    std::function<bool(const RecordingSurface&)> cancelWhen;

    QList<Text> texts;
    QList<Rule> rules;
    // Fonts selected, in order (every change of any property).
    QList<PrintFont> fonts;
    bool ended = false;

    // The recorded texts of one page, in drawing order.
    QList<Text> textsOn(int page) const
    {
        QList<Text> out;
        for (const Text& t : texts)
            if (t.page == page)
                out << t;
        return out;
    }
    // The first text recorded that equals s (nullptr when none).
    const Text* find(const QString& s) const
    {
        for (const Text& t : texts)
            if (t.text == s)
                return &t;
        return nullptr;
    }

protected:
    double drawText(double x, double y, const QString& text) override
    {
        texts.append({x, y, text, font(), pageCount()});
        return lineWidth(text);
    }
    void drawRule(double x1, double y1, double x2, double y2) override { rules.append({x1, y1, x2, y2, pageCount()}); }
    double lineWidth(const QString& text) const override { return double(text.size()) * font().size * 10; }
    void fontChanged() override { fonts.append(font()); }
    void finish() override { ended = true; }

private:
    double width_;
    double height_;
};
