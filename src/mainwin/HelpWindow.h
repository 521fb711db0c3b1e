#pragma once
// The window of "&Dokumentation": shows the program's HTML help file, with a
// find row under the text and the close button beside it.
//
// For a screen reader the window is a frame named by its title, the text is
// named "Dokumentation", and what the keyboard reaches is told where the
// focus is: a link chosen with Tab becomes the text's description ("Verweis:"
// and the link's text), and the outcome of a search the find box's (the
// paragraph of the match, or that nothing was found).

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTextBrowser;

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows the HTML file at `path`; gives false, and leaves the window as it
    // was, when the file is missing or cannot be read.
    bool showFile(const QString& path);

    QTextBrowser* browser() const { return browser_; }

    // Looks for the find box's text after (forward) or before the selection
    // of the text, once more from the other end when it is not found there;
    // a match is selected. False when the text holds it nowhere.
    bool findNext(bool forward = true);

private:
    void linkChosen();
    // The outcome of a search under the text and in the find box's description.
    void showFindResult(const QString& text);

    QTextBrowser* browser_;
    QLineEdit* findBox_;
    QLabel* findResult_;
};
