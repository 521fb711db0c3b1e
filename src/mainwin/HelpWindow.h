#pragma once
// The window of "&Dokumentation": shows the program's HTML help file.

#include <QWidget>

class QTextBrowser;

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows the HTML file at `path`; gives false, and leaves the window as it
    // was, when the file is missing or cannot be read.
    bool showFile(const QString& path);

    QTextBrowser* browser() const { return m_browser; }

private:
    QTextBrowser* m_browser;
};
