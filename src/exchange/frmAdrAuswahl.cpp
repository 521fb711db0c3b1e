#include "frmAdrAuswahl.h"

#include "ExportSelectionPane.h"
#include "SelectionPane.h"
#include "TextExport.h"
#include "WaitCursor.h"
#include "WindowFrame.h"
#include "WindowHelpers.h"

#include <array>

namespace {

using Wert = frmAdrAuswahl::Kontrollwert;

bool IsExportSelection(int value)
{
    return (value >= int(Wert::Overview) && value <= int(Wert::ExportFreeDelimiter)) || value == int(Wert::ExportCsv) ||
           value == int(Wert::ExportDif) || (value >= int(Wert::ExportVCard40) && value <= int(Wert::ExportUtf8Csv));
}

// The delimiter the text box shows for a format (display only: the exports
// keep their own fixed delimiters).
QString DelimiterShown(Wert value)
{
    switch (value) {
    case Wert::ExportWord:
        return QStringLiteral(" ;");
    case Wert::ExportWordPerfect:
        return QStringLiteral(" ,");
    case Wert::ExportAmiPro:
        return QStringLiteral(" ~");
    case Wert::ExportCsv:
        return QStringLiteral(" \",\"");
    case Wert::ExportUtf8Csv:
        return QStringLiteral(" ,");
    default:
        return QStringLiteral(" ");
    }
}

// What the export selection pane shows for a command.
ExportPaneSetup ExportSetupOf(Wert value)
{
    ExportPaneSetup setup;
    setup.overview = value == Wert::Overview;
    setup.freeDelimiter = value == Wert::ExportFreeDelimiter;
    setup.delimiterShown = DelimiterShown(value);
    setup.cumulative = value == Wert::ExportWord;
    setup.everySegment = value == Wert::ExportVCard40 || value == Wert::ExportVCard30 || value == Wert::ExportUtf8Csv;
    setup.asciiOffered = !setup.overview && OffersAsciiChoice(TextExportFormat(int(value)));
    return setup;
}

// The import commands are the import menu's items plus 20.
constexpr int kImportItemOffset = 20;

} // namespace

frmAdrAuswahl::frmAdrAuswahl(const QString& mainCaption, QWidget* parent) : QDialog(parent)
{
    WaitCursor hourglass;
    setObjectName(QStringLiteral("frmAdrAuswahl"));
    setWindowTitle(mainCaption + QStringLiteral(" - Selektierung"));
    setModal(true);
    // A close box that cancels like "Abbruch"; no minimise or maximise.
    SetWindowFrame(this, FrameButton::Close, false);

    import_ = new ImportMappingPane(this);
    import_->setImportedHandler([this](const QString& basePath) {
        if (importHandler_)
            importHandler_(value_, basePath);
    });
    connect(import_, &SelectionPane::finished, this, &frmAdrAuswahl::finish);

    export_ = new ExportSelectionPane(this);
    export_->setStartHandler([this](const ExportChoice& choice, ExportProgress& progress) {
        if (handler_)
            handler_(value_, choice, progress);
    });
    connect(export_, &SelectionPane::finished, this, &frmAdrAuswahl::finish);
}

frmAdrAuswahl::~frmAdrAuswahl() = default;

void frmAdrAuswahl::setLabelPane(HostedPane* pane)
{
    if (labels_ || !pane)
        return;
    labels_ = pane;
    if (pane->parent() != this)
        pane->setParent(this);
    pane->hide();
    connect(pane, &SelectionPane::finished, this, &frmAdrAuswahl::finish);
}

void frmAdrAuswahl::runCommand(int value, const QString& databaseFileName, int liveCount)
{
    if (value == int(Wert::None) || isVisible())
        return;
    SelectionPane* pane = nullptr;
    QWidget* focus = nullptr;
    {
        WaitCursor hourglass;
        if (IsExportSelection(value)) {
            export_->prepare(ExportSetupOf(Wert(value)), databaseFileName, liveCount);
            pane = export_;
        } else if (value == int(Wert::Labels) && labels_) {
            labels_->prepare(databaseFileName, liveCount);
            pane = labels_;
            focus = labels_->firstControl();
        } else {
            // The import field mapping (21 … 32) needs its source: runImport.
            return;
        }
        value_ = value;
        showPane(pane, focus);
    }
    WaitCursorPause waiting;
    exec();
}

void frmAdrAuswahl::runImport(int value, const ImportRequest& request)
{
    const int item = value - kImportItemOffset;
    if (!ImportMappingPane::MapsItem(item) || isVisible() || !request.db || !request.prompter)
        return;
    {
        WaitCursor hourglass;
        value_ = value;
        if (!import_->prepare(item, request)) {
            value_ = 0;
            return;
        }
        showPane(import_, import_->firstControl());
    }
    WaitCursorPause waiting;
    exec();
}

void frmAdrAuswahl::showPane(SelectionPane* pane, QWidget* focus)
{
    for (SelectionPane* each : std::array<SelectionPane*, 3>{import_, export_, labels_})
        if (each)
            each->setVisible(each == pane);
    pane->move(0, 0);
    // The window manager adds the caption bar around the inner area.
    setFixedSize(pane->size());
    CenterWindow(this);
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
}

QString frmAdrAuswahl::importPassword() const
{
    return import_->password();
}

void frmAdrAuswahl::setImportPassword(const QString& part)
{
    import_->setPassword(part);
}

int frmAdrAuswahl::markedPanel() const
{
    return import_->markedPanel();
}

ExportChoice frmAdrAuswahl::currentChoice() const
{
    return export_->currentChoice();
}

bool frmAdrAuswahl::running() const
{
    return import_->isRunning() || export_->isRunning() || (labels_ && labels_->isRunning());
}

void frmAdrAuswahl::finish()
{
    if (running())
        return;
    value_ = 0;
    hide();
}

void frmAdrAuswahl::reject()
{
    // Escape and the close box are "Abbruch".
    finish();
}
