#include "HelpWindow.h"

#include "WindowHelpers.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>

namespace {

const QString kNotFound = QStringLiteral("Der Suchbegriff konnte nicht gefunden werden!");

// A plain top-level widget is a "client" area to a screen reader; the help
// window is a window of its own.
QAccessibleInterface* HelpWindowFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("HelpWindow"))
        if (auto* window = qobject_cast<HelpWindow*>(object))
            return new QAccessibleWidget(window, QAccessible::Window);
    return nullptr;
}

// Tab and Shift+Tab go from link to link without a signal of their own.
class HelpBrowser final : public QTextBrowser {
public:
    HelpBrowser(QWidget* parent, std::function<void()> moved) : QTextBrowser(parent), moved_(std::move(moved)) { }

protected:
    bool focusNextPrevChild(bool next) override
    {
        const bool handled = QTextBrowser::focusNextPrevChild(next);
        moved_();
        return handled;
    }

private:
    std::function<void()> moved_;
};

} // namespace

HelpWindow::HelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), browser_(new HelpBrowser(this, [this] { linkChosen(); })),
      findBox_(new QLineEdit(this)), findResult_(new QLabel(this))
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(HelpWindowFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Vennacor - Dokumentation"));
    resize(640, 520);

    browser_->setObjectName(QStringLiteral("HelpBrowser"));
    browser_->setAccessibleName(QStringLiteral("Dokumentation"));
    browser_->setOpenLinks(true);
    browser_->setOpenExternalLinks(false);
    // The text wraps at the window's width; tables of percentage width can
    // otherwise leave a needless horizontal scroll bar of a few pixels.
    browser_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(browser_, &QTextBrowser::selectionChanged, this, &HelpWindow::linkChosen);

    // The find row: box, both directions, the outcome; Ctrl+F goes to the box.
    auto* findLabel = new QLabel(QStringLiteral("Such&begriff:"), this);
    findLabel->setObjectName(QStringLiteral("HelpFindLabel"));
    findLabel->setBuddy(findBox_);
    findBox_->setObjectName(QStringLiteral("HelpFind"));
    findBox_->setAccessibleName(QStringLiteral("Suchbegriff"));
    auto* nextButton = new QPushButton(QStringLiteral("&Weitersuchen"), this);
    nextButton->setObjectName(QStringLiteral("HelpFindNext"));
    auto* backButton = new QPushButton(QStringLiteral("&Rückwärts"), this);
    backButton->setObjectName(QStringLiteral("HelpFindBack"));
    // The buttons search without taking the focus from the box.
    nextButton->setAutoDefault(false);
    backButton->setAutoDefault(false);
    findResult_->setObjectName(QStringLiteral("HelpFindResult"));
    findBox_->setMinimumWidth(200);
    connect(findBox_, &QLineEdit::returnPressed, this, [this] { findNext(true); });
    connect(nextButton, &QPushButton::clicked, this, [this] { findNext(true); });
    connect(backButton, &QPushButton::clicked, this, [this] { findNext(false); });
    connect(findBox_, &QLineEdit::textEdited, this, [this] { showFindResult(QString()); });

    auto* closeButton = new QPushButton(QStringLiteral("&Schließen"), this);
    closeButton->setObjectName(QStringLiteral("HelpClose"));
    closeButton->setAutoDefault(false);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

    auto* row = new QHBoxLayout;
    row->addWidget(findLabel);
    row->addWidget(findBox_, 2);
    row->addWidget(nextButton);
    row->addWidget(backButton);
    row->addStretch();
    row->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(browser_);
    // The outcome of a search shows above the find row while there is one.
    layout->addWidget(findResult_);
    findResult_->hide();
    layout->addLayout(row);

    // Tab order: the text (Tab goes from link to link in it, then on), the
    // find row, the close button.
    setTabOrder(browser_, findBox_);
    setTabOrder(findBox_, nextButton);
    setTabOrder(nextButton, backButton);
    setTabOrder(backButton, closeButton);

    auto shortcut = [this](const QKeySequence& keys, auto run) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, run);
    };
    shortcut(QKeySequence(Qt::Key_Escape), [this] { close(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        findBox_->setFocus(Qt::ShortcutFocusReason);
        findBox_->selectAll();
    });
    shortcut(QKeySequence(Qt::Key_F3), [this] { findNext(true); });
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { findNext(false); });
}

bool HelpWindow::showFile(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    file.close();
    const QString folder = QFileInfo(path).absolutePath();
    browser_->setSearchPaths({folder});
    browser_->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()), QTextDocument::HtmlResource);
    return true;
}

bool HelpWindow::findNext(bool forward)
{
    const QString term = findBox_->text();
    if (term.isEmpty())
        return false;
    QTextDocument* doc = browser_->document();
    const QTextDocument::FindFlags flags = forward ? QTextDocument::FindFlags() : QTextDocument::FindBackward;
    QTextCursor found = doc->find(term, browser_->textCursor(), flags);
    if (found.isNull()) {
        QTextCursor fromEnd(doc);
        fromEnd.movePosition(forward ? QTextCursor::Start : QTextCursor::End);
        found = doc->find(term, fromEnd, flags);
    }
    if (found.isNull()) {
        showFindResult(kNotFound);
        return false;
    }
    browser_->setTextCursor(found);
    browser_->ensureCursorVisible();
    showFindResult(QString());
    // The paragraph of the match, so a reader hears what was found.
    AnnounceDescription(findBox_, found.block().text().simplified());
    return true;
}

void HelpWindow::showFindResult(const QString& text)
{
    findResult_->setText(text);
    findResult_->setVisible(!text.isEmpty());
    AnnounceDescription(findBox_, text);
}

void HelpWindow::linkChosen()
{
    // Tab selects a link's text; its format holds the link.
    const QTextCursor cursor = browser_->textCursor();
    QString description;
    if (cursor.hasSelection()) {
        QTextCursor first(browser_->document());
        first.setPosition(cursor.selectionStart() + 1);
        if (first.charFormat().isAnchor())
            description = QStringLiteral("Verweis: ") + cursor.selectedText().simplified();
    }
    AnnounceDescription(browser_, description);
}
