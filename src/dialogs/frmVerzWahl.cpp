#include "frmVerzWahl.h"

#include "WaitCursor.h"
#include "WindowFrame.h"

#include "Twips.h"

#include "FileHelpers.h"
#include "Prompter.h"
#include "WindowHelpers.h"

#include <QCollator>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QStyle>
#include <QTreeWidget>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>

namespace {

// The sizeable frame: 4 pixels each side. The layout rules work with the
// outer width and the inner height, as the dialog was designed.
constexpr int kFrameWidth = 8;

// Design values in twips.
constexpr int kDesignWidth = 6000; // outer
constexpr int kDesignInnerHeight = 4500;
constexpr int kMinimumSize = 4000; // outer width and inner height
constexpr int kMargin = 135; // left of "&Abbruch"
constexpr int kDriveTop = 135;
constexpr int kFileTop = 135;
constexpr int kButtonHeight = 375;

const QString kHint = QStringLiteral(
    "Bitte wählen Sie einen Ordner aus und betätigten Sie dann die 'OK'-Schaltfläche!");

QString WithSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

struct Listing {
    QStringList folders;
    QStringList files;
};

// The entries of a folder, or nothing when it cannot be read. Links count
// as what they point to; a link that points nowhere is listed as a file.
std::optional<Listing> ListFolder(const QString& folder)
{
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return std::nullopt;
    Listing listing;
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st { };
            isFolder = ::fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        (isFolder ? listing.folders : listing.files) << QFile::decodeName(name);
    }
    ::closedir(dir);

    // Sorted as the list boxes always were: alphabetically, case ignored.
    QCollator collator(QLocale(QLocale::German, QLocale::Germany));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    auto byName = [&](const QString& a, const QString& b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    };
    std::sort(listing.folders.begin(), listing.folders.end(), byName);
    std::sort(listing.files.begin(), listing.files.end(), byName);
    return listing;
}

bool IsPseudoFileSystem(const QByteArray& type)
{
    static const QList<QByteArray> pseudo = {
        "proc",    "sysfs",   "devtmpfs", "devpts",     "cgroup",    "cgroup2",         "securityfs", "pstore",
        "debugfs", "tracefs", "configfs", "fusectl",    "mqueue",    "hugetlbfs",       "bpf",        "binfmt_misc",
        "autofs",  "nsfs",    "efivarfs", "rpc_pipefs", "selinuxfs", "fuse.gvfsd-fuse", "fuse.portal"};
    return pseudo.contains(type);
}

// Mount points under these hold the system's own file systems, not the user's.
bool IsSystemMountPoint(const QString& root)
{
    if (root.startsWith(QLatin1String("/run/media/")))
        return false;
    for (const char* prefix : {"/proc/", "/sys/", "/dev/", "/run/", "/snap/", "/var/snap/", "/boot/efi/"})
        if (root.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

} // namespace

QStringList frmVerzWahl::MountedDrives()
{
    QStringList drives;
    const QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    for (const QStorageInfo& volume : volumes) {
        if (!volume.isValid())
            continue;
        const QString root = WithSlash(volume.rootPath());
        if (IsPseudoFileSystem(volume.fileSystemType()) || IsSystemMountPoint(root))
            continue;
        if (!QFileInfo(root).isDir() || drives.contains(root))
            continue;
        drives << root;
    }
    std::sort(drives.begin(), drives.end());
    return drives;
}

QSize frmVerzWahl::MinimumClientSize()
{
    return {PxUp(kMinimumSize) - kFrameWidth, PxUp(kMinimumSize)};
}

frmVerzWahl::frmVerzWahl(QWidget* parent, const QStringList& drives, const QString& start) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmVerzWahl"));
    setWindowTitle(QStringLiteral("Ordnerwahl"));
    // Sizeable, without minimise, maximise and system menu.
    SetWindowFrame(this, FrameButton::None, true);
    setSizeGripEnabled(false);

    drives_ = new QComboBox(this);
    drives_->setObjectName(QStringLiteral("CtrlLaufwerke"));
    drives_->setAccessibleName(QStringLiteral("Laufwerke"));
    for (const QString& drive : drives)
        drives_->addItem(style()->standardIcon(QStyle::SP_DriveHDIcon), drive, drive);

    folders_ = new QTreeWidget(this);
    folders_->setObjectName(QStringLiteral("CtrlVerzeichnisse"));
    folders_->setAccessibleName(QStringLiteral("Ordner"));
    folders_->setHeaderHidden(true);
    folders_->setRootIsDecorated(false);
    folders_->setItemsExpandable(false);
    folders_->setIndentation(12);
    folders_->setUniformRowHeights(true);
    // Every level is always open: no branch marks, only the indentation.
    folders_->setStyleSheet(QStringLiteral("QTreeView::branch { image: none; border-image: none; }"));

    files_ = new QListWidget(this);
    files_->setObjectName(QStringLiteral("CtrlDateien"));
    files_->setAccessibleName(QStringLiteral("Dateien"));
    files_->setSelectionMode(QAbstractItemView::SingleSelection);

    // Tab order as laid out: drive, folders, files, then the buttons.
    cancel_ = new QPushButton(QStringLiteral("&Abbruch"), this);
    cancel_->setObjectName(QStringLiteral("BefVerzWahl_1"));
    cancel_->setAutoDefault(false);
    ok_ = new QPushButton(QStringLiteral("&OK"), this);
    ok_->setObjectName(QStringLiteral("BefVerzWahl_0"));
    ok_->setDefault(true);
    setTabOrder(drives_, folders_);
    setTabOrder(folders_, files_);
    setTabOrder(files_, ok_);
    setTabOrder(ok_, cancel_);

    connect(ok_, &QPushButton::clicked, this, [this] {
        chosen_ = folder_;
        accept();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        chosen_.clear();
        reject();
    });
    connect(folders_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { openItem(item); });
    connect(drives_, &QComboBox::currentIndexChanged, this, &frmVerzWahl::applyDrive);

    // Enter in the drive list applies the drive and in the folder list opens
    // the highlighted folder; neither closes the dialog.
    drives_->installEventFilter(this);
    folders_->installEventFilter(this);

    // The first folder: the given one, else the current folder, else the
    // home folder, else the first readable drive.
    QStringList candidates;
    if (!start.isEmpty())
        candidates << WithSlash(start);
    candidates << WithSlash(QDir::currentPath()) << WithSlash(QDir::homePath()) << drives;
    for (const QString& candidate : candidates)
        if (openFolder(candidate))
            break;

    setMinimumSize(MinimumClientSize());
    resize(Px(kDesignWidth) - kFrameWidth, Px(kDesignInnerHeight));
    arrange();
    CenterWindow(this);
}

QString frmVerzWahl::ChooseFolderDialog(Prompter& prompter, QWidget* parent)
{
    frmVerzWahl dialog(parent);
    prompter.inform(kHint, MsgIcon::Information);
    WaitCursorPause waiting;
    dialog.exec();
    return dialog.chosenFolder();
}

void frmVerzWahl::applyDrive(int index)
{
    if (index < 0)
        return;
    const QString root = drives_->itemData(index).toString();
    if (openFolder(root)) {
        lastGoodDrive_ = drives_->currentIndex();
        return;
    }
    // Not ready (gone, no medium, not ours to read): back to the last drive
    // that could be read, without a word.
    const QSignalBlocker blocker(drives_);
    drives_->setCurrentIndex(lastGoodDrive_);
}

void frmVerzWahl::selectDriveOf(const QString& folder)
{
    // The drive whose mount point holds the folder: the longest that leads to it.
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < drives_->count(); ++i) {
        const QString root = drives_->itemData(i).toString();
        if (folder.startsWith(root) && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    if (best < 0)
        return;
    const QSignalBlocker blocker(drives_);
    drives_->setCurrentIndex(best);
    lastGoodDrive_ = best;
}

bool frmVerzWahl::openFolder(const QString& folder)
{
    if (!folder.startsWith(QLatin1Char('/')))
        return false;
    const QString path = WithSlash(QDir::cleanPath(folder));
    const std::optional<Listing> listing = ListFolder(path);
    if (!listing)
        return false;
    folder_ = path;

    // The folder list as the old list box showed it: the path from the root
    // down to the current folder (open), then its subfolders (closed).
    folders_->clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    auto* item = new QTreeWidgetItem(folders_, {QStringLiteral("/")});
    item->setIcon(0, open);
    item->setData(0, Qt::UserRole, QStringLiteral("/"));
    QString walked = QStringLiteral("/");
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        walked += part + QLatin1Char('/');
        item = new QTreeWidgetItem(item, {part});
        item->setIcon(0, open);
        item->setData(0, Qt::UserRole, walked);
    }
    QTreeWidgetItem* current = item;
    for (const QString& name : listing->folders) {
        auto* child = new QTreeWidgetItem(current, {name});
        child->setIcon(0, closed);
        child->setData(0, Qt::UserRole, path + name + QLatin1Char('/'));
    }
    folders_->expandAll();
    folders_->setCurrentItem(current);
    folders_->scrollToItem(current, QAbstractItemView::PositionAtTop);

    files_->clear();
    files_->addItems(listing->files);

    selectDriveOf(path);
    return true;
}

void frmVerzWahl::openItem(QTreeWidgetItem* item)
{
    // A folder that cannot be read leaves the lists as they are.
    if (item)
        openFolder(item->data(0, Qt::UserRole).toString());
}

bool frmVerzWahl::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == drives_ || watched == folders_)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == folders_)
                openItem(folders_->currentItem());
            else
                applyDrive(drives_->currentIndex());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmVerzWahl::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    arrange();
}

void frmVerzWahl::arrange()
{
    // All in twips: W the outer width, H the inner height, m the margin,
    // b the column width.
    const int outer = Twips(width() + kFrameWidth);
    const int inner = Twips(height());
    const int m = kMargin;
    const int b = outer / 2 - 2 * m;
    const int right = outer - b - 2 * m;
    const int driveHeight = Twips(drives_->sizeHint().height());

    const int buttonTop = inner - (kButtonHeight + kDriveTop);
    cancel_->setGeometry(Px(m), Px(buttonTop), Px(b), Px(kButtonHeight));
    ok_->setGeometry(Px(right), Px(buttonTop), Px(b), Px(kButtonHeight));

    drives_->setGeometry(Px(m), Px(kDriveTop), Px(b), Px(driveHeight));

    const int fileHeight = inner - kButtonHeight - 3 * kFileTop;
    files_->setGeometry(Px(right), Px(kFileTop), Px(b), Px(fileHeight));

    // The folder list ends where the file list ends.
    const int folderHeight = fileHeight - driveHeight - kDriveTop;
    const int folderTop = kFileTop + fileHeight - folderHeight;
    folders_->setGeometry(Px(m), Px(folderTop), Px(b), Px(folderHeight));
}
