#pragma once
// The printer drawing surface every printed output of the program draws on.
//
// Units are twips (1440 per inch) throughout. (0, 0) is the top-left corner of
// the printable area; the origin can be moved from there, and every position
// (CurrentX, CurrentY, line ends) is given relative to the current origin.
//
// Text is printed at the current position, its top at CurrentY. A text with
// line breaks (CR LF, LF or CR) prints line under line; every new line starts
// at x = 0 of the current origin. After a print without line break the
// position stands right after the last line's end, on that line; after a
// print with line break it stands at x = 0 below the last line.
//
// Implementations: PainterSurface (QPainter on a printer, a PDF file or the
// print preview) and the recording surface of the tests.

#include <QString>
#include <QStringList>

struct PrintFont {
    QString name = QStringLiteral("Arial");
    double size = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;

    bool operator==(const PrintFont&) const = default;
};

class PrintSurface {
public:
    virtual ~PrintSurface() = default;

    // --- font ----------------------------------------------------------------
    const PrintFont& font() const { return font_; }
    void setFont(const PrintFont& font)
    {
        font_ = font;
        fontChanged();
    }
    void setFontName(const QString& name)
    {
        font_.name = name;
        fontChanged();
    }
    void setFontSize(double points)
    {
        font_.size = points;
        fontChanged();
    }
    void setFontBold(bool on)
    {
        font_.bold = on;
        fontChanged();
    }
    void setFontItalic(bool on)
    {
        font_.italic = on;
        fontChanged();
    }
    void setFontUnderline(bool on)
    {
        font_.underline = on;
        fontChanged();
    }
    void setFontStrikethrough(bool on)
    {
        font_.strikethrough = on;
        fontChanged();
    }

    // --- position and origin (twips) ---------------------------------------------
    double CurrentX() const { return x_; }
    double CurrentY() const { return y_; }
    void setCurrentX(double x) { x_ = x; }
    void setCurrentY(double y) { y_ = y; }
    // Where x = 0 / y = 0 lie, measured from the printable area's top-left
    // corner. Moving the origin leaves CurrentX and CurrentY as numbers.
    double originX() const { return originX_; }
    double originY() const { return originY_; }
    void setOriginX(double x) { originX_ = x; }
    void setOriginY(double y) { originY_ = y; }

    // --- output --------------------------------------------------------------------
    // Prints text at the current position (see above), with or without a
    // final line break. An empty text with a line break is one empty line.
    void print(const QString& text, bool lineBreak = true);
    // A line between two points of the current coordinate system, black.
    void line(double x1, double y1, double x2, double y2);
    // Ends the page; the next output goes to a new one at CurrentY = 0.
    void newPage();
    // Ends the document. Nothing more is drawn after it.
    void endDoc();
    // True once the user or the output asked to stop (a cancelled progress).
    virtual bool cancelled() const { return false; }

    // --- measuring (current font, twips) -------------------------------------------
    // Width of the widest line of text.
    double textWidth(const QString& text) const;
    // Height of text: its number of lines times the line height.
    double textHeight(const QString& text) const;
    virtual double lineHeight() const = 0;

    // --- page ------------------------------------------------------------------------
    virtual double printableWidth() const = 0;
    virtual double printableHeight() const = 0;
    // Pages begun so far (1 after the first output).
    int pageCount() const { return pages_; }

    // Splits a text into its lines at CR LF, LF or CR.
    static QStringList Lines(const QString& text);

protected:
    // One line of text at (x, y) of the printable area (its top at y), in the
    // current font; gives its width (what lineWidth gives for it), measured
    // while drawing it. And a rule between two points of the printable area.
    virtual double drawText(double x, double y, const QString& text) = 0;
    virtual void drawRule(double x1, double y1, double x2, double y2) = 0;
    // Width of one line without breaks.
    virtual double lineWidth(const QString& text) const = 0;
    virtual void fontChanged() { }
    virtual void beginPage() { }
    virtual void endPage() { }
    virtual void finish() { }

    // The absolute position of a point of the current coordinate system.
    double absX(double x) const { return originX_ + x; }
    double absY(double y) const { return originY_ + y; }

private:
    void ensurePage();

    PrintFont font_;
    double x_ = 0;
    double y_ = 0;
    double originX_ = 0;
    double originY_ = 0;
    int pages_ = 0;
    bool ended_ = false;
};
