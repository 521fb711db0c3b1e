#pragma once
// The folder choice "Ordnerwahl": a drive list (the mounted file systems),
// a folder list (the current folder's path and its subfolders) and a file
// list (the current folder's files, hidden ones included). "&OK" gives the
// current folder, anything else the empty text.

#include "Prompter.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class frmVerzWahl : public QDialog {
    Q_OBJECT

public:
    // drives: mount points with trailing '/'; start: the folder shown first.
    explicit frmVerzWahl(QWidget* parent = nullptr, const QStringList& drives = MountedDrives(),
                         const QString& start = QString());

    // Shows the dialog modally after the hint to choose a folder; gives the
    // chosen folder with trailing '/', or empty when not closed by "&OK".
    static QString ChooseFolderDialog(Prompter& prompter, QWidget* parent = nullptr);

    // Mount points of the mounted file systems that hold files (no kernel
    // or device pseudo file systems), sorted, each with trailing '/'.
    static QStringList MountedDrives();

    // The folder the lists show, with trailing '/'.
    QString currentFolder() const { return folder_; }
    // The result: set by "&OK" only.
    QString chosenFolder() const { return chosen_; }

    // Smallest size in pixels: 4000 twips of outer width, 4000 of inner height.
    static QSize MinimumClientSize();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyDrive(int index);
    bool openFolder(const QString& folder);
    void openItem(QTreeWidgetItem* item);
    void fillFolders();
    void fillFiles();
    void selectDriveOf(const QString& folder);
    void arrange();

    QComboBox* drives_ = nullptr;
    QTreeWidget* folders_ = nullptr;
    QListWidget* files_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QString folder_;
    QString chosen_;
    int lastGoodDrive_ = -1;
};
