// The main window's start-up and end: the settings loaded and the database
// opened (the one named on the command line, else the default one), a
// database handed over by a later start or chosen from the database list,
// and the close sequence with or without its question.

#include "frmAdrBuch.h"

#include "Dialling.h"
#include "FileHelpers.h"
#include "FileReplacement.h"
#include "HelpWindow.h"
#include "Lifecycle.h"
#include "MessageText.h"
#include "PictureButton.h"
#include "PromptedDialogs.h"
#include "TextFitting.h"
#include "WaitCursor.h"
#include "WindowHelpers.h"
#include "frmAdrAuswahl.h"
#include "LabelParameterPane.h"
#include "frmAdrReport.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QScreen>
#include <QThread>
#include <QTimer>

namespace {

const QString kWindowTitle = kProgramTitle;

// A database named on a command line (absolute path) is opened when its name
// ends in ".WDB" (upper case: the data file is the base path + ".WDB"), it is
// an existing file, its folder is writable and the file can be read. Any
// other path is refused with its reason, followed by the line after (when
// not empty); an unreadable file is reported by the read test itself.
bool AcceptCommandLineDatabase(Prompter& prompter, const QString& path, const QString& after)
{
    QString reason;
    if (!path.endsWith(QStringLiteral(".WDB")))
        reason = MessageText::kWrongExtension;
    else if (!FileExists(path) || QFileInfo(path).isDir())
        reason = QStringLiteral("Datei existiert nicht!");
    else if (TestFolderWritable(path) != 0)
        reason = MessageText::kMediumProtected;
    else
        return TestFileReadable(prompter, path);
    QString text = ShortenMiddle(path, 36, 18, 18) + kCrLf + reason;
    if (!after.isEmpty())
        text += kCrLf + after;
    prompter.inform(text, MsgIcon::Critical);
    return false;
}

} // namespace

void frmAdrBuch::openListed(const QString& path)
{
    SaveIfChanged();
    Show(prompter_, OpenListedDatabase(db_, *this, path));
    countUpdate();
}

void frmAdrBuch::OpenHandedDatabase(const QString& handed)
{
    const QString path = handed; // may be pendingHanded_ itself
    if (ended_ || path.isEmpty())
        return;
    // While an operation or a dialog is under way the database stays; the
    // path waits until the window is free again.
    pendingHanded_ = path;
    if (db_.busy || QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        if (!handedRetry_) {
            handedRetry_ = new QTimer(this);
            handedRetry_->setInterval(250);
            connect(handedRetry_, &QTimer::timeout, this, [this] { OpenHandedDatabase(pendingHanded_); });
        }
        handedRetry_->start();
        return;
    }
    if (handedRetry_)
        handedRetry_->stop();
    pendingHanded_.clear();
    if (AcceptCommandLineDatabase(prompter_, path, QString()))
        openListed(path);
}

void frmAdrBuch::rebuildDatabaseListMenu()
{
    for (int k = 1; k <= DatabaseList::kSize; ++k) {
        QAction* item = databaseListItems_[size_t(k - 1)];
        const QString path = dbList_.item(k);
        // An ampersand in a path is text, not an access key.
        item->setText(QString(path).replace(QLatin1Char('&'), QStringLiteral("&&")));
        item->setVisible(!path.isEmpty());
    }
    databaseListMenu_->menuAction()->setVisible(dbList_.isShown());
}

void frmAdrBuch::lifecycle(const std::function<Outcome()>& operation)
{
    Show(prompter_, operation());
    // Two databases may have the same count but not the same deleted entries.
    countUpdate();
}

// ---------------------------------------------------------------------------
// Start-up and end

bool frmAdrBuch::Start()
{
    setWindowTitle(kWindowTitle);
    helpFile_ = config_.programFolder + ProgramName() + QStringLiteral(".html");

    // The settings decide where the default database lives.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const bool lowColour = config_.lowColour.value_or(!screen || screen->depth() < 8);
    setFileLabel(ProgramName() + QStringLiteral(".WDB"));
    settings_ = LoadSettings(prompter_, config_.programFolder, ProgramName(), lowColour);
    applyPrintMenu();
    db_.basePath = settings_.defaultBasePath();
    db_.dataExtension = QStringLiteral(".WDB");
    setFolderLabel(settings_.dataFolder);
    setGraphicPointers(settings_.graphicPointers);
    if (!dialler_)
        dialler_ = std::make_unique<SystemDialler>(DialCommandSetting(settings_));
    if (lowColour) {
        // Few colours: plain borders instead of shades, and no schemes to choose.
        for (PictureButton* b : buttons_)
            b->setBordered(true);
        for (QFrame* area : picArea_) {
            area->setFrameStyle(QFrame::Box | QFrame::Plain);
            area->setLineWidth(1);
            area->resize(area->width(), area->height() + 3); // 45 twips
        }
        helpList_->resize(helpList_->width() - 3, helpList_->height());
        findChild<QAction*>(QStringLiteral("M_OptionenTrenner"))->setVisible(false);
        actRed_->setVisible(false);
        actBlue_->setVisible(false);
    } else {
        chooseScheme(settings_.blueScheme ? ColourScheme::Blue : ColourScheme::Red);
    }
    for (const QString& path : settings_.databaseListOldestFirst)
        addToDatabaseList(path);

    // A database named on the command line. The data file is the base path
    // + ".WDB", so only a name ending in ".WDB" names one: "K.WDB.WID" would
    // stand for the missing K.WDB.WDB, and the index of a missing data file
    // is deleted below.
    QString line = config_.commandLine.trimmed();
    if (!line.isEmpty() && !line.startsWith(QLatin1Char('/')))
        line = QFileInfo(line).absoluteFilePath();
    if (!line.isEmpty() &&
        AcceptCommandLineDatabase(prompter_, line, QStringLiteral("Die Standard-Datenbank wird geladen."))) {
        const qsizetype slash = line.lastIndexOf(QLatin1Char('/'));
        db_.basePath = line.left(line.size() - 4);
        setFileLabel(line.mid(slash + 1));
        setFolderLabel(line.left(slash + 1));
    } else if (TestFolderWritable(db_.basePath) != 0) {
        prompter_.inform(
            Lines({MessageText::kMediumProtected, QStringLiteral("Applikation kann nicht gestartet werden.")}),
            MsgIcon::Critical);
        return false;
    }

    const QString dataPath = db_.basePath + QStringLiteral(".WDB");
    if (!FileExists(dataPath)) {
        const QString index = db_.indexFilePath();
        if (FileExists(index) && SetFileAttributes(index, kAttrArchive) == 0)
            QFile::remove(index);
    } else {
        if (!TestFileReadable(prompter_, dataPath))
            return false;
        SetFileAttributes(dataPath, kAttrArchive);
    }

    db_.dataFile = db_.OpenDataFile(dataPath);
    if (!db_.dataFile.isOpen()) {
        prompter_.inform(QStringLiteral("Applikation kann nicht gestartet werden."), MsgIcon::Critical);
        return false;
    }
    RemoveLeftovers(db_.basePath);

    // An index that cannot be read has been reported: the database is not
    // worked on in the order of its file.
    if (!db_.LoadIndex()) {
        Database::CloseDataFile(db_.dataFile);
        return false;
    }
    if (db_.liveCount > 0) {
        RefreshHelpList(HelpRefresh::Full);
    } else {
        db_.AddFirstAddress();
    }
    scrollRangeShown(db_.liveCount);
    liveCountShown(db_.liveCount);
    countUpdate();
    db_.ShowRecord();

    tempFolder_ = TempFolder();

    CenterWindow(this);
    show();
    QApplication::processEvents();

    fileInfo_[5]->setText(QStringLiteral(" "));
    db_.RefreshFileStatus();
    return true;
}

bool frmAdrBuch::CloseSequence(bool withQuestion)
{
    if (ended_)
        return true;
    if (withQuestion) {
        if (!AskYesNo(prompter_, QStringLiteral("Möchten Sie die Applikation beenden?")))
            return false;
    } else if (db_.busy) {
        return false;
    }
    {
        WaitCursor hourglass;
        SaveIfChanged();
        // Read-only through the very file that was open, before it is closed.
        const bool marked = db_.CloseDataFileReadOnly();
        db_.WriteIndexFile();
        hide();
        if (!marked)
            SetFileAttributes(db_.dataFilePath(), kAttrReadOnly);
        addToDatabaseList(db_.dataFilePath());
        if (labelPane_)
            settings_.ownLabels = labelPane_->labelSheet();
        if (const frmAdrReport* chooser = reports_->chooser())
            settings_.formatLabels = chooser->sheetChoice();
        SaveSettings(settings_, graphicPointers_, scheme_ == ColourScheme::Blue, dbList_);
        deleteReportWorkFiles();
        if (helpWindow_)
            helpWindow_->close();
    }
    ended_ = true;
    Q_EMIT programEnded();
    return true;
}

void frmAdrBuch::EndSession()
{
    if (ended_ || endRequested_)
        return;
    endRequested_ = true;
    continueEndSession();
}

void frmAdrBuch::continueEndSession()
{
    if (ended_)
        return;
    // The innermost waiting dialog first; the code that opened it goes on as
    // after a cancel, and the next round looks again. That round is due
    // before the dialog is asked to close: its own close may ask something in
    // turn (the letter window, when its template cannot be stored), and the
    // next round dismisses that too.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        QTimer::singleShot(10, this, &frmAdrBuch::continueEndSession);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        return;
    }
    // A dismissed dialog's own event loop may still be on the stack, with
    // the code that opened it waiting to go on: the close sequence runs only
    // from the program's main event loop.
    if (QThread::currentThread()->loopLevel() > 1) {
        QTimer::singleShot(10, this, &frmAdrBuch::continueEndSession);
        return;
    }
    // An operation under way (a record or the index being written) ends first.
    if (!CloseSequence(false))
        QTimer::singleShot(50, this, &frmAdrBuch::continueEndSession);
}

void frmAdrBuch::deleteReportWorkFiles()
{
    if (tempFolder_.isEmpty())
        return;
    for (const char* ext : {".MDB", ".LDB", ".RPT"}) {
        const QString path = tempFolder_ + QStringLiteral("~TEMPREP") + QLatin1String(ext);
        if (FileExists(path) && SetFileAttributes(path, kAttrArchive) == 0)
            QFile::remove(path);
    }
}

void frmAdrBuch::closeEvent(QCloseEvent* event)
{
    if (CloseSequence(false))
        event->accept();
    else
        event->ignore();
}
