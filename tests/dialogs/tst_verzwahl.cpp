// The folder choice dialog on real folders: what its lists show, how the
// user moves through them, what it gives back, its drive rule and layout.

#include "ModalSteps.h"
#include "ScriptedPrompter.h"
#include "TestFiles.h"
#include "frmVerzWahl.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <functional>

#include <sys/stat.h>

namespace {

const QString kHint = QStringLiteral(
    "Bitte wählen Sie einen Ordner aus und betätigten Sie dann die 'OK'-Schaltfläche!");

// A folder with subfolders and files, hidden ones among them.
struct Fixture {
    QTemporaryDir dir;
    QString root; // with '/'
    Fixture()
    {
        root = QDir(dir.path()).canonicalPath() + QLatin1Char('/');
        for (const char* folder : {"Beta", "alpha", ".hidden", "alpha/innen"})
            QDir().mkpath(root + QLatin1String(folder));
        for (const char* file : {"b.txt", ".versteckt", "A.WDB", "alpha/drin.txt"})
            TestFiles::Write(root + QLatin1String(file), "x");
    }
};

template <typename T> T* Child(QWidget* dialog, const char* name)
{
    return dialog->findChild<T*>(QString::fromLatin1(name));
}

QStringList Files(QWidget* dialog)
{
    QStringList names;
    auto* list = Child<QListWidget>(dialog, "CtrlDateien");
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

QTreeWidgetItem* FolderItem(QWidget* dialog, const QString& name)
{
    auto* tree = Child<QTreeWidget>(dialog, "CtrlVerzeichnisse");
    const QList<QTreeWidgetItem*> found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.last();
}

// Runs ChooseFolderDialog and, once the dialog is up and active, the user's
// steps; whatever the steps leave open is closed so that a failure cannot hang.
QString RunDialog(Prompter& prompter, const std::function<void(QDialog*)>& steps)
{
    QString chosen;
    const bool closed = RunModal([&] { chosen = frmVerzWahl::ChooseFolderDialog(prompter); },
                                 [&steps](QWidget* dialog) { steps(static_cast<QDialog*>(dialog)); }, Is<QDialog>, {},
                                 ModalSteps::ActivateFirst);
    if (!closed && !QTest::currentTestFailed())
        QTest::qFail("the dialog did not come up, or the steps left it open", __FILE__, __LINE__);
    return chosen;
}

class CurrentFolder {
public:
    explicit CurrentFolder(const QString& folder) : old_(QDir::currentPath()) { QDir::setCurrent(folder); }
    ~CurrentFolder() { QDir::setCurrent(old_); }

private:
    QString old_;
};

} // namespace

class TestVerzWahl : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listsShowPathSubfoldersAndFiles();
    void anyCloseButOkGivesEmpty_data();
    void anyCloseButOkGivesEmpty();
    void okAfterOpeningSubfolder_data();
    void okAfterOpeningSubfolder();
    void unreadableDriveReturnsToLastGood();
    void unreadableFolderKeepsLists();
    void layoutAndMinimumSize_data();
    void layoutAndMinimumSize();
    void mountedDrivesAreRealFolders();
};

void TestVerzWahl::listsShowPathSubfoldersAndFiles()
{
    Fixture f;
    frmVerzWahl dialog(nullptr, {QStringLiteral("/")}, f.root);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Ordnerwahl"));
    QCOMPARE(dialog.currentFolder(), f.root);
    QCOMPARE(Child<QComboBox>(&dialog, "CtrlLaufwerke")->currentText(), QStringLiteral("/"));
    QCOMPARE(Child<QPushButton>(&dialog, "BefVerzWahl_0")->text(), QStringLiteral("&OK"));
    QVERIFY(Child<QPushButton>(&dialog, "BefVerzWahl_0")->isDefault());
    QCOMPARE(Child<QPushButton>(&dialog, "BefVerzWahl_1")->text(), QStringLiteral("&Abbruch"));

    // The path from the root down to the current folder, highlighted, and
    // under it the subfolders, case ignored in their order, hidden ones too.
    auto* tree = Child<QTreeWidget>(&dialog, "CtrlVerzeichnisse");
    QTreeWidgetItem* item = tree->topLevelItem(0);
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(item->text(0), QStringLiteral("/"));
    const QStringList parts = f.root.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        QCOMPARE(item->childCount(), 1);
        item = item->child(0);
        QCOMPARE(item->text(0), part);
    }
    QCOMPARE(tree->currentItem(), item);
    QStringList subfolders;
    for (int i = 0; i < item->childCount(); ++i)
        subfolders << item->child(i)->text(0);
    QCOMPARE(subfolders, (QStringList{QStringLiteral(".hidden"), QStringLiteral("alpha"), QStringLiteral("Beta")}));

    QCOMPARE(Files(&dialog),
             (QStringList{QStringLiteral(".versteckt"), QStringLiteral("A.WDB"), QStringLiteral("b.txt")}));
}

void TestVerzWahl::anyCloseButOkGivesEmpty_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("&Abbruch") << QStringLiteral("cancel");
    QTest::newRow("Esc") << QStringLiteral("escape");
    QTest::newRow("window closed") << QStringLiteral("close");
    QTest::newRow("Alt+A") << QStringLiteral("alt");
}

void TestVerzWahl::anyCloseButOkGivesEmpty()
{
    QFETCH(QString, how);
    Fixture f;
    CurrentFolder here(f.root);
    ScriptedPrompter prompter;
    bool ran = false;
    const QString result = RunDialog(prompter, [&](QDialog* dialog) {
        // The hint came before the dialog.
        QCOMPARE(prompter.messages.size(), 1);
        QCOMPARE(prompter.messages[0].text, kHint);
        QCOMPARE(prompter.messages[0].icon, MsgIcon::Information);
        QCOMPARE(static_cast<frmVerzWahl*>(dialog)->currentFolder(), f.root);
        // Move somewhere first: leaving must still give nothing.
        QTreeWidgetItem* alpha = FolderItem(dialog, QStringLiteral("alpha"));
        QVERIFY(alpha);
        Child<QTreeWidget>(dialog, "CtrlVerzeichnisse")->setCurrentItem(alpha);
        QTest::keyClick(Child<QTreeWidget>(dialog, "CtrlVerzeichnisse"), Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        ran = true;
        if (how == QLatin1String("cancel"))
            QTest::mouseClick(Child<QPushButton>(dialog, "BefVerzWahl_1"), Qt::LeftButton);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else if (how == QLatin1String("alt"))
            QTest::keyClick(dialog, Qt::Key_A, Qt::AltModifier);
        else
            dialog->close();
        QTRY_VERIFY(!dialog->isVisible()); // an access key clicks after a moment
    });
    QVERIFY(ran);
    QCOMPARE(result, QString());
}

void TestVerzWahl::okAfterOpeningSubfolder_data()
{
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("double-click") << false;
    QTest::newRow("Enter") << true;
}

void TestVerzWahl::okAfterOpeningSubfolder()
{
    QFETCH(bool, byKeyboard);
    Fixture f;
    CurrentFolder here(f.root);
    ScriptedPrompter prompter;
    const QString result = RunDialog(prompter, [&](QDialog* dialog) {
        auto* tree = Child<QTreeWidget>(dialog, "CtrlVerzeichnisse");
        QTreeWidgetItem* alpha = FolderItem(dialog, QStringLiteral("alpha"));
        QVERIFY(alpha);
        if (byKeyboard) {
            // Highlighting alone opens nothing; Enter opens and keeps the dialog.
            tree->setFocus();
            tree->setCurrentItem(FolderItem(dialog, QStringLiteral(".hidden")));
            QTest::keyClick(tree, Qt::Key_Down);
            QCOMPARE(tree->currentItem(), alpha);
            QCOMPARE(static_cast<frmVerzWahl*>(dialog)->currentFolder(), f.root);
            QTest::keyClick(tree, Qt::Key_Return);
            QVERIFY(dialog->isVisible());
        } else {
            tree->scrollToItem(alpha);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(alpha).center());
            QCOMPARE(static_cast<frmVerzWahl*>(dialog)->currentFolder(), f.root);
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(alpha).center());
        }
        QCOMPARE(static_cast<frmVerzWahl*>(dialog)->currentFolder(), f.root + QStringLiteral("alpha/"));
        QCOMPARE(Files(dialog), QStringList{QStringLiteral("drin.txt")});
        QVERIFY(FolderItem(dialog, QStringLiteral("innen")));
        QVERIFY(!FolderItem(dialog, QStringLiteral("Beta")));
        QTest::mouseClick(Child<QPushButton>(dialog, "BefVerzWahl_0"), Qt::LeftButton);
    });
    QCOMPARE(result, f.root + QStringLiteral("alpha/"));

    // Going up by the path entries: from the subfolder, the entry of the
    // folder above opens that one.
    CurrentFolder inner(f.root + QStringLiteral("alpha/"));
    const QString up = RunDialog(prompter, [&](QDialog* dialog) {
        auto* tree = Child<QTreeWidget>(dialog, "CtrlVerzeichnisse");
        const QString parent = f.root.section(QLatin1Char('/'), -2, -2);
        QCOMPARE(static_cast<frmVerzWahl*>(dialog)->currentFolder(), f.root + QStringLiteral("alpha/"));
        tree->setCurrentItem(FolderItem(dialog, parent));
        QTest::keyClick(tree, Qt::Key_Return);
        QCOMPARE(static_cast<frmVerzWahl*>(dialog)->currentFolder(), f.root);
        QTest::keyClick(dialog, Qt::Key_O, Qt::AltModifier);
        QTRY_VERIFY(!dialog->isVisible());
    });
    QCOMPARE(up, f.root);
}

void TestVerzWahl::unreadableDriveReturnsToLastGood()
{
    Fixture f;
    const QString gone = f.root + QStringLiteral("kein-medium/");
    const QString other = f.root + QStringLiteral("Beta/");
    frmVerzWahl dialog(nullptr, {f.root, gone, other}, f.root + QStringLiteral("alpha/"));
    auto* drives = Child<QComboBox>(&dialog, "CtrlLaufwerke");
    QCOMPARE(drives->currentIndex(), 0);

    // A drive that cannot be read: back to the last good one, lists unchanged.
    drives->setCurrentIndex(1);
    QCOMPARE(drives->currentIndex(), 0);
    QCOMPARE(dialog.currentFolder(), f.root + QStringLiteral("alpha/"));
    QCOMPARE(Files(&dialog), QStringList{QStringLiteral("drin.txt")});

    // A readable one becomes the last good drive.
    drives->setCurrentIndex(2);
    QCOMPARE(dialog.currentFolder(), other);
    drives->setFocus();
    drives->setCurrentIndex(1);
    QCOMPARE(drives->currentIndex(), 2);
    QCOMPARE(dialog.currentFolder(), other);

    // Enter in the drive list applies the drive and closes nothing.
    dialog.show();
    QTest::keyClick(drives, Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.currentFolder(), other);
    QCOMPARE(dialog.chosenFolder(), QString());
}

void TestVerzWahl::unreadableFolderKeepsLists()
{
    REQUIRE_WRITE_BITS();
    Fixture f;
    frmVerzWahl dialog(nullptr, {f.root}, f.root);
    QVERIFY(::chmod(QFile::encodeName(f.root + QStringLiteral("Beta")).constData(), 0) == 0);
    auto* tree = Child<QTreeWidget>(&dialog, "CtrlVerzeichnisse");
    tree->setCurrentItem(FolderItem(&dialog, QStringLiteral("Beta")));
    QTest::keyClick(tree, Qt::Key_Return);
    ::chmod(QFile::encodeName(f.root + QStringLiteral("Beta")).constData(), 0700);
    QCOMPARE(dialog.currentFolder(), f.root);
    QCOMPARE(Files(&dialog).size(), 3);
}

void TestVerzWahl::layoutAndMinimumSize_data()
{
    QTest::addColumn<QSize>("asked");
    QTest::addColumn<QSize>("given");
    const QSize minimum = frmVerzWahl::MinimumClientSize();
    QTest::newRow("design size") << QSize(392, 300) << QSize(392, 300);
    QTest::newRow("large") << QSize(800, 600) << QSize(800, 600);
    QTest::newRow("too small") << QSize(100, 80) << minimum;
    QTest::newRow("too narrow") << QSize(100, 400) << QSize(minimum.width(), 400);
    QTest::newRow("too low") << QSize(500, 200) << QSize(500, minimum.height());
}

void TestVerzWahl::layoutAndMinimumSize()
{
    QFETCH(QSize, asked);
    QFETCH(QSize, given);
    // 4000 twips: the outer width (frame of 2 × 4 pixels) and inner height.
    QCOMPARE(frmVerzWahl::MinimumClientSize(), QSize(267 - 8, 267));

    Fixture f;
    frmVerzWahl dialog(nullptr, {f.root}, f.root);
    dialog.show();
    dialog.resize(asked);
    QCOMPARE(dialog.size(), given);

    const QRect drive = Child<QWidget>(&dialog, "CtrlLaufwerke")->geometry();
    const QRect folders = Child<QWidget>(&dialog, "CtrlVerzeichnisse")->geometry();
    const QRect files = Child<QWidget>(&dialog, "CtrlDateien")->geometry();
    const QRect ok = Child<QWidget>(&dialog, "BefVerzWahl_0")->geometry();
    const QRect cancel = Child<QWidget>(&dialog, "BefVerzWahl_1")->geometry();
    const int m = 9; // 135 twips
    // Two columns of one width: drive list, folder list and "&Abbruch" on
    // the left at the margin, file list and "&OK" on the right.
    QCOMPARE(cancel.left(), m);
    for (const QRect& r : {drive, folders})
        QCOMPARE(r.left(), m);
    QCOMPARE(files.left(), ok.left());
    for (const QRect& r : {drive, folders, files, ok})
        QCOMPARE(r.width(), cancel.width());
    QVERIFY(cancel.right() < ok.left());
    // The right margin: 270 twips of the outer width less the 4-pixel frame.
    QVERIFY(qAbs(given.width() - ok.right() - 1 - 10) <= 1);
    // The buttons share one row a margin above the bottom; the lists end
    // together a margin above them; the folder list starts below the drive list.
    QCOMPARE(ok.top(), cancel.top());
    QCOMPARE(ok.height(), 25);
    QVERIFY(qAbs(given.height() - ok.bottom() - 1 - m) <= 1);
    QCOMPARE(folders.bottom(), files.bottom());
    QVERIFY(qAbs(ok.top() - files.bottom() - 1 - m) <= 1);
    QCOMPARE(drive.top(), m);
    QCOMPARE(files.top(), m);
    QVERIFY(qAbs(folders.top() - drive.bottom() - 1 - m) <= 1);
}

void TestVerzWahl::mountedDrivesAreRealFolders()
{
    const QStringList drives = frmVerzWahl::MountedDrives();
    QVERIFY(drives.contains(QStringLiteral("/")));
    for (const QString& drive : drives) {
        QVERIFY(drive.endsWith(QLatin1Char('/')));
        QVERIFY2(QFileInfo(drive).isDir(), qPrintable(drive));
        for (const char* system : {"/proc/", "/sys/", "/dev/"})
            QVERIFY2(!drive.startsWith(QLatin1String(system)) && drive != QLatin1String(system), qPrintable(drive));
    }
}

QTEST_MAIN(TestVerzWahl)
#include "tst_verzwahl.moc"
