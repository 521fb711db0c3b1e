#pragma once
// The import pane of the selection dialog (PanRahmen_0): it maps the fields
// of a source (merge data, a UTF-8 CSV file or a database table) onto the
// fifteen segments; "Start" converts the source into a new database, which
// the main window opens while the pane is still on screen.
//
// The source is named by its import menu item: 1 merge data, 2 … 12 a
// database table (SourceTypeOfItem), 15 a UTF-8 CSV file.

#include "SelectionPane.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <map>

class Database;
class ImportSourceList;
class ImportTargetPanel;
class Prompter;
class QKeyEvent;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

// Where an import's source is.
struct ImportRequest {
    // The folder (with '/') and the file name; for MS-Access the
    // database file's path and the table's name.
    QString location;
    QString name;
    // The title line: "Import von " and the source's name.
    QString title;
    // The open database (never changed by a run) and the messages.
    Database* db = nullptr;
    Prompter* prompter = nullptr;
    // The main window's caption, the title of the table messages.
    QString caption;
};

class ImportMappingPane : public SelectionPane {
    Q_OBJECT
public:
    // The target panels (screen positions 1 … 15) and the frames they sit
    // in (one per segment label; Firma 1 … 3 share one).
    static constexpr int kTargets = 15;
    static constexpr int kFrames = 13;
    // The import menu items of the sources read as text.
    static constexpr int kMergeDataItem = 1;
    static constexpr int kUtf8CsvItem = 15;

    explicit ImportMappingPane(QWidget* parent = nullptr);

    // A run has written the new database: the base path (folder and base
    // name) of the new data file. Called while the pane is on screen.
    using ImportedHandler = std::function<void(const QString& basePath)>;
    void setImportedHandler(ImportedHandler handler) { imported_ = std::move(handler); }

    // Whether the pane maps the source of an import menu item.
    static bool MapsItem(int item);

    // Prepares the pane for the source of the import menu item. A table
    // whose field names cannot be read (the failure has been shown, or the
    // password was not given) gives false: the pane is not to be shown.
    bool prepare(int item, const ImportRequest& request);
    // The control that has the focus when the pane has been shown.
    QWidget* firstControl() const;

    // The password part of the connect text ("PWD=…;" or empty) found for a
    // database import; kept in memory while the program runs and used again
    // by the next one.
    QString password() const { return password_; }
    void setPassword(const QString& part) { password_ = part; }

    // The marked target panel (1 … 15), 0 when none.
    int markedPanel() const { return marked_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void markPanel(int position);
    void assignEntry(int position, int entry);
    void assignSelected(int position);
    bool sourceListKey(QKeyEvent* key);
    void start();
    void readFields();
    void showPreview();
    void showProposal();
    void acceptProposal();
    void showProgress(const QString& text);

    ImportedHandler imported_;
    int item_ = 0;
    ImportRequest request_;
    QString password_;
    int marked_ = 0;
    std::array<QLabel*, 2> title_{};
    std::array<QFrame*, kFrames> frames_{};
    std::array<ImportTargetPanel*, kTargets + 1> targets_{}; // 1 … 15
    ImportSourceList* sources_ = nullptr;
    std::array<QRadioButton*, 3> charset_{}; // ANSI, ASCII, UTF-8
    QListWidget* preview_ = nullptr;
    QPushButton* proposalButton_ = nullptr;
    // The source's field names and its first rows, as the pane shows them.
    QStringList fields_;
    QList<QStringList> previewRows_;
    std::array<int, kTargets + 1> proposal_{};
    // The mapping last started for each kind of source (the menu item):
    // the field name assigned to each panel, empty for none.
    std::map<int, std::array<QString, kTargets + 1>> lastMappings_;
    std::array<QLabel*, 2> info_{};
    std::array<QPushButton*, 2> buttons_{};
    // When the progress text was last drawn.
    QElapsedTimer painted_;
};
