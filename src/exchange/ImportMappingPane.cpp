#include "ImportMappingPane.h"

#include "AddressRecord.h"
#include "Database.h"
#include "ImportRun.h"
#include "ImportTargets.h"
#include "SourceTables.h"
#include "WaitCursor.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

constexpr int kMergeData = ImportMappingPane::kMergeDataItem;
constexpr int kUtf8Csv = ImportMappingPane::kUtf8CsvItem;
constexpr int kImportTargets = ImportMappingPane::kTargets;
constexpr int kImportFrames = ImportMappingPane::kFrames;

// The preview: the first values of the selected source field.
constexpr int kPreviewRows = 3;
const QString kPreviewCaption = QStringLiteral("Vo&rschau:");
const QString kPreviewEmpty = QStringLiteral("(leer)");
// The mapping the field names suggest.
const QString kProposalCaption = QStringLiteral("&Vorschlag übernehmen");

const QString kImportHint = QStringLiteral(
    "Zuordnen: Markieren eines Listen-Eintrages per Maus-Click, ziehen und loslassen über Feld");

// The segment (display order) whose caption names segment label k: Firma 2
// and Firma 3 have none, they share the frame of Firma 1.
int FrameSegment(int frame)
{
    return frame <= int(AdrSeg::Firma1) ? frame : frame + 2;
}

// The frame a target panel (screen position 1 … 15) sits in.
int FrameOfPanel(int position)
{
    const int seg = position - 1;
    if (seg <= int(AdrSeg::Firma1))
        return seg;
    if (seg <= int(AdrSeg::Firma3))
        return int(AdrSeg::Firma1);
    return seg - 2;
}

// The caption of a segment label: the main window's caption without its
// colon, "Postleitzahl" for Plz.
QString SegmentLabelCaption(int seg)
{
    if (seg == int(AdrSeg::Plz))
        return QStringLiteral("Postleitzahl");
    return SegmentCaption(seg).chopped(1);
}

void ShowFrameMarked(QFrame* frame, bool marked)
{
    QPalette look = frame->palette();
    const QPalette base = frame->parentWidget()->palette();
    look.setColor(QPalette::WindowText, marked ? base.color(QPalette::Highlight) : base.color(QPalette::WindowText));
    frame->setPalette(look);
    frame->setFrameStyle(marked ? QFrame::Box | QFrame::Plain : QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(marked ? 2 : 1);
    // The caption keeps the ordinary text colour.
    for (QLabel* caption : frame->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        QPalette text = caption->palette();
        text.setColor(QPalette::WindowText, base.color(QPalette::WindowText));
        caption->setPalette(text);
        QFont font = caption->font();
        font.setBold(marked);
        caption->setFont(font);
    }
}

} // namespace

bool ImportMappingPane::MapsItem(int item)
{
    return item == kMergeData || item == kUtf8Csv || SourceTypeOfItem(item).has_value();
}

ImportMappingPane::ImportMappingPane(QWidget* parent) : SelectionPane(QStringLiteral("PanRahmen_0"), parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);

    // The title line: what is imported, and the type of the source.
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    for (int i = 0; i < 2; ++i) {
        QLabel* title = PlainLabel(this, QStringLiteral("BezImportTitel_%1").arg(i), QString());
        title->setFrameStyle(QFrame::Panel | QFrame::Raised);
        title->setMargin(3);
        title_[size_t(i)] = title;
    }
    QFont bold = title_[0]->font();
    bold.setBold(true);
    title_[0]->setFont(bold);
    title_[0]->setAccessibleDescription(QStringLiteral("Quelle des Imports"));
    title_[1]->setAccessibleDescription(QStringLiteral("Format der Quelle"));
    title_[1]->setAlignment(Qt::AlignCenter);
    title_[1]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    title_[1]->setMinimumWidth(title_[1]->fontMetrics().horizontalAdvance(QStringLiteral("FoxPro 2.0")) + 16);
    titleRow->addWidget(title_[0], 1);
    titleRow->addWidget(title_[1]);
    column->addLayout(titleRow);

    auto* sides = new QHBoxLayout;
    sides->setSpacing(6);

    // The targets: one frame per segment label, two columns (the name and
    // the company lines left, the rest right).
    auto* fields = new QGroupBox(QStringLiteral("Zielfelder"), this);
    fields->setObjectName(QStringLiteral("FraImportFelder_0"));
    auto* fieldColumns = new QHBoxLayout(fields);
    fieldColumns->setSpacing(8);
    std::array<QVBoxLayout*, 2> fieldColumn = {new QVBoxLayout, new QVBoxLayout};
    int captionWidth = 0;
    std::array<QLabel*, kImportFrames> captions{};
    for (int k = 0; k < kImportFrames; ++k) {
        auto* frame = new QFrame(fields);
        frame->setObjectName(QStringLiteral("FraDBKFelder_%1").arg(k));
        frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
        auto* row = new QHBoxLayout(frame);
        row->setContentsMargins(4, 3, 4, 3);
        row->setSpacing(6);
        const int seg = FrameSegment(k);
        QLabel* caption = PlainLabel(frame, QStringLiteral("PanImportFelder_%1").arg(k), SegmentLabelCaption(seg));
        caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        captionWidth = std::max(captionWidth, caption->fontMetrics().horizontalAdvance(caption->text()));
        captions[size_t(k)] = caption;
        // The caption stands beside the first panel of its frame.
        row->addWidget(caption, 0, Qt::AlignTop);
        auto* panels = new QVBoxLayout;
        panels->setSpacing(2);
        const int count = seg == int(AdrSeg::Firma1) ? 3 : 1;
        for (int j = 0; j < count; ++j) {
            const int position = seg + j + 1;
            // Firma 1 … 3 are read as such; the others by their label.
            const QString name = count > 1 ? SegmentCaption(seg + j).chopped(1) : caption->text();
            auto* panel = new ImportTargetPanel(position, name, frame);
            targets_[size_t(position)] = panel;
            panels->addWidget(panel);
            connect(panel, &ImportTargetPanel::markRequested, this, &ImportMappingPane::markPanel);
            connect(panel, &ImportTargetPanel::entryDropped, this, [this](int at) {
                // A drop assigns the entry selected in the list, and marks the panel.
                const QList<QListWidgetItem*> selected = sources_->selectedItems();
                if (selected.isEmpty())
                    return;
                assignEntry(at, sources_->row(selected.first()));
                markPanel(at);
            });
            connect(panel, &ImportTargetPanel::assignRequested, this, &ImportMappingPane::assignSelected);
            connect(panel, &ImportTargetPanel::clearRequested, this, [this](int at) { assignEntry(at, 0); });
        }
        caption->setBuddy(targets_[size_t(seg + 1)]);
        caption->setFixedHeight(targets_[size_t(seg + 1)]->sizeHint().height());
        row->addLayout(panels, 1);
        frames_[size_t(k)] = frame;
        fieldColumn[k < 5 ? 0 : 1]->addWidget(frame);
    }
    for (QLabel* caption : captions)
        // Room for the caption in bold, as the marked frame shows it.
        caption->setFixedWidth(captionWidth + captionWidth / 6 + 4);
    for (QVBoxLayout* c : fieldColumn) {
        c->setSpacing(4);
        c->addStretch(1);
        fieldColumns->addLayout(c);
    }
    sides->addWidget(fields, 1);

    // The source: its fields, and the character set of merge data.
    auto* source = new QGroupBox(QStringLiteral("Quelle"), this);
    source->setObjectName(QStringLiteral("FraImportFelder_2"));
    auto* sourceColumn = new QVBoxLayout(source);
    sources_ = new ImportSourceList(source);
    sources_->setAccessibleName(QStringLiteral("Quelle"));
    sources_->setAccessibleDescription(
        QStringLiteral("Eingabetaste: Eintrag dem markierten Feld zuordnen; Umschalt mit Pfeiltasten, Bild auf, "
                       "Bild ab, Pos1 und Ende: anderes Feld markieren"));
    sources_->setMinimumWidth(sources_->fontMetrics().horizontalAdvance(QString(22, QLatin1Char('n'))));
    sourceColumn->addWidget(sources_, 1);

    // The first values of the entry selected in the list.
    QLabel* previewCaption = PlainLabel(source, QStringLiteral("BezImportVorschau"), kPreviewCaption);
    sourceColumn->addWidget(previewCaption);
    preview_ = new QListWidget(source);
    preview_->setObjectName(QStringLiteral("LstImportVorschau"));
    preview_->setAccessibleName(QStringLiteral("Vorschau"));
    preview_->setAccessibleDescription(QStringLiteral("Die ersten Werte des gewählten Quellfeldes"));
    preview_->setSelectionMode(QAbstractItemView::NoSelection);
    preview_->setFixedHeight(preview_->fontMetrics().height() * kPreviewRows + 2 * preview_->frameWidth() + 6);
    previewCaption->setBuddy(preview_);
    sourceColumn->addWidget(preview_);

    // The mapping the field names suggest, taken over at a press.
    proposalButton_ = new QPushButton(kProposalCaption, source);
    proposalButton_->setObjectName(QStringLiteral("BefImportVorschlag"));
    proposalButton_->setAutoDefault(false);
    sourceColumn->addWidget(proposalButton_);
    connect(proposalButton_, &QPushButton::clicked, this, &ImportMappingPane::acceptProposal);

    auto* charset = new QGroupBox(QStringLiteral("Zeichensatz"), source);
    charset->setObjectName(QStringLiteral("FraImportZsatz"));
    auto* charsetRow = new QHBoxLayout(charset);
    const std::array<QString, 3> charsetCaptions = {QStringLiteral("ANSI"), QStringLiteral("ASCII"),
                                                    QStringLiteral("UTF-&8")};
    for (int i = 0; i < 3; ++i) {
        auto* option = new QRadioButton(charsetCaptions[size_t(i)], charset);
        option->setObjectName(QStringLiteral("OptImportZsatz_%1").arg(i));
        charsetRow->addWidget(option);
        charset_[size_t(i)] = option;
        // Another character set reads the names and the values anew.
        connect(option, &QRadioButton::toggled, this, [this](bool on) {
            if (on && item_ == kMergeData && !isRunning() && isVisible())
                readFields();
        });
    }
    charset_[0]->setChecked(true);
    sourceColumn->addWidget(charset);
    sides->addWidget(source);
    column->addLayout(sides, 1);

    // The hint, and in its place while a run goes, the progress text.
    auto* infoGrid = new QGridLayout;
    for (int i = 0; i < 2; ++i) {
        QLabel* info = PlainLabel(this, QStringLiteral("BezImportInfo_%1").arg(i), i == 0 ? kImportHint : QString());
        info->setAlignment(Qt::AlignCenter);
        info->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        info->setMargin(2);
        infoGrid->addWidget(info, 0, 0);
        info_[size_t(i)] = info;
    }
    info_[0]->setAccessibleDescription(QStringLiteral("Hinweis"));
    info_[1]->setAccessibleDescription(QStringLiteral("Fortschritt"));
    info_[1]->hide();
    column->addLayout(infoGrid);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    const std::array<QString, 2> buttonCaptions = {QStringLiteral("Start"), QStringLiteral("Abbruch")};
    for (int i = 0; i < 2; ++i) {
        auto* button = new QPushButton(buttonCaptions[size_t(i)], this);
        button->setObjectName(QStringLiteral("BefImportStart_%1").arg(i));
        button->setMinimumWidth(96);
        // Enter in the list and on a panel assigns; it presses no button.
        button->setAutoDefault(false);
        buttonRow->addWidget(button);
        buttons_[size_t(i)] = button;
    }
    buttonRow->addStretch(1);
    column->addLayout(buttonRow);
    connect(buttons_[0], &QPushButton::clicked, this, &ImportMappingPane::start);
    connect(buttons_[1], &QPushButton::clicked, this, &SelectionPane::finished);

    sources_->installEventFilter(this);
    connect(sources_, &QListWidget::itemDoubleClicked, this, [this] { assignSelected(marked_); });
    connect(sources_, &QListWidget::currentRowChanged, this, &ImportMappingPane::showPreview);

    // The keyboard order follows the screen: the panels 1 … 15, the list,
    // the character set, "Start", "Abbruch".
    QWidget* previous = targets_[1];
    for (int i = 2; i <= kImportTargets; ++i) {
        QWidget::setTabOrder(previous, targets_[size_t(i)]);
        previous = targets_[size_t(i)];
    }
    for (QWidget* next : std::initializer_list<QWidget*>{sources_, preview_, proposalButton_, charset_[0], charset_[1],
                                                         charset_[2], buttons_[0], buttons_[1]}) {
        QWidget::setTabOrder(previous, next);
        previous = next;
    }

    // The pane's size is fixed once, with every control in place; the
    // progress text takes the hint's place.
    column->activate();
    setFixedSize(sizeHint());
}

QWidget* ImportMappingPane::firstControl() const
{
    return sources_;
}

bool ImportMappingPane::prepare(int item, const ImportRequest& request)
{
    item_ = item;
    request_ = request;
    // No panel assigned or marked, "ANSI", the list with its first entry only.
    for (int i = 1; i <= kImportTargets; ++i)
        targets_[size_t(i)]->setAssignment(0, QString());
    markPanel(0);
    charset_[0]->setChecked(true);
    sources_->clear();
    title_[0]->setText(request.title);

    // The character set is chosen for merge data only; UTF-8 merge data is
    // recognised and preselected.
    const QString path = request.location + request.name;
    const bool utf8 = item == kMergeData && MergeDataIsUtf8(path);
    {
        const QSignalBlocker quiet(charset_[2]);
        charset_[utf8 ? 2 : 0]->setChecked(true);
    }
    charset_[2]->setEnabled(item == kMergeData);

    QStringList fields;
    previewRows_.clear();
    if (item == kMergeData) {
        title_[1]->setText(QStringLiteral("MS-Word"));
        fields = MergeDataFieldNames(path, utf8);
        previewRows_ = MergeDataPreview(path, false, utf8, kPreviewRows);
    } else if (item == kUtf8Csv) {
        title_[1]->setText(QStringLiteral("CSV-UTF-8"));
        fields = Utf8CsvFieldNames(path);
        previewRows_ = Utf8CsvPreview(path, kPreviewRows);
    } else {
        const SourceType type = *SourceTypeOfItem(item);
        title_[1]->setText(SourceTypeName(type));
        const SourceLocation source{type, request.location, request.name};
        // A source whose fields cannot be listed ends the import here: its
        // failure is shown, or its password was not given.
        if (!Show(*request.prompter,
                  ListSourceFields(source, password_, AskPasswordThrough(*request.prompter), request.caption, fields)))
            return false;
        previewRows_ = TablePreview(source, password_, kPreviewRows);
    }
    fields_ = fields;
    sources_->addItems(ImportSourceEntries(fields));
    sources_->setCurrentRow(-1);
    sources_->clearSelection();
    sources_->scrollToTop();

    // The mapping last started for this kind of source, where the fields
    // of that name are here again.
    const auto last = lastMappings_.find(item);
    if (last != lastMappings_.end())
        for (int i = 1; i <= kImportTargets; ++i) {
            const QString& name = last->second[size_t(i)];
            const qsizetype k = name.isNull() ? -1 : fields.indexOf(name);
            if (k >= 0)
                assignEntry(i, int(k) + 1);
        }
    showProposal();
    showPreview();
    info_[1]->clear();
    info_[1]->hide();
    info_[0]->show();
    return true;
}

void ImportMappingPane::readFields()
{
    // Merge data in another character set: the same entries, other texts.
    const QString path = request_.location + request_.name;
    const bool utf8 = charset_[2]->isChecked();
    const bool ascii = charset_[1]->isChecked();
    fields_ = MergeDataFieldNames(path, utf8);
    const QStringList entries = ImportSourceEntries(fields_);
    for (int row = 1; row < sources_->count() && row < entries.size(); ++row)
        sources_->item(row)->setText(entries[row]);
    for (int i = 1; i <= kImportTargets; ++i)
        if (const int entry = targets_[size_t(i)]->entry(); entry > 0)
            assignEntry(i, entry);
    previewRows_ = MergeDataPreview(path, ascii, utf8, kPreviewRows);
    showProposal();
    showPreview();
}

void ImportMappingPane::showPreview()
{
    preview_->clear();
    const int entry = sources_->currentRow();
    if (entry <= 0)
        return;
    for (const QStringList& row : previewRows_) {
        const QString value = entry <= row.size() ? row[entry - 1].trimmed() : QString();
        preview_->addItem(value.isEmpty() ? kPreviewEmpty : value);
    }
}

void ImportMappingPane::showProposal()
{
    proposal_ = ProposedTargets(fields_);
    QStringList pairs;
    for (int i = 1; i <= kImportTargets; ++i)
        if (const int k = proposal_[size_t(i)]; k > 0)
            pairs << targets_[size_t(i)]->accessibleName() + QStringLiteral(" = ") + fields_[k - 1];
    proposalButton_->setEnabled(!pairs.isEmpty());
    const QString what = pairs.isEmpty()
                             ? QStringLiteral("Kein Vorschlag für diese Feldnamen")
                             : QStringLiteral("Zuordnung nach Feldnamen: ") + pairs.join(QStringLiteral(", "));
    proposalButton_->setToolTip(what);
    proposalButton_->setAccessibleDescription(what);
}

void ImportMappingPane::acceptProposal()
{
    // The proposal fills the panels it names; the others keep their entry.
    for (int i = 1; i <= kImportTargets; ++i)
        if (const int k = proposal_[size_t(i)]; k > 0)
            assignEntry(i, k);
}

void ImportMappingPane::markPanel(int position)
{
    marked_ = position >= 1 && position <= kImportTargets ? position : 0;
    const int frame = marked_ > 0 ? FrameOfPanel(marked_) : -1;
    for (int i = 1; i <= kImportTargets; ++i)
        targets_[size_t(i)]->setMarked(i == marked_);
    for (int k = 0; k < kImportFrames; ++k)
        ShowFrameMarked(frames_[size_t(k)], k == frame);
}

void ImportMappingPane::assignEntry(int position, int entry)
{
    if (position < 1 || position > kImportTargets)
        return;
    QListWidgetItem* item = entry > 0 ? sources_->item(entry) : nullptr;
    if (item)
        targets_[size_t(position)]->setAssignment(entry, item->text());
    else
        targets_[size_t(position)]->setAssignment(0, QString());
}

void ImportMappingPane::assignSelected(int position)
{
    const QList<QListWidgetItem*> selected = sources_->selectedItems();
    if (position == 0 || selected.isEmpty())
        return;
    assignEntry(position, sources_->row(selected.first()));
}

bool ImportMappingPane::sourceListKey(QKeyEvent* key)
{
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        assignSelected(marked_);
        return true;
    }
    // The Shift key itself counts as a key pressed with Shift (not every
    // window system reports Shift among the modifiers of its own press).
    if (!(mods & Qt::ShiftModifier) && key->key() != Qt::Key_Shift)
        return false;
    int step = 0;
    int to = 0;
    switch (key->key()) {
    case Qt::Key_Up:
        step = -1;
        break;
    case Qt::Key_Down:
        step = 1;
        break;
    case Qt::Key_PageUp:
        step = -2;
        break;
    case Qt::Key_PageDown:
        step = 2;
        break;
    case Qt::Key_Home:
        to = 1;
        break;
    case Qt::Key_End:
        to = kImportTargets;
        break;
    default:
        break;
    }
    const bool moves = step != 0 || to != 0;
    if (marked_ == 0) {
        // Any key with Shift marks the first panel; a moving key does no more.
        markPanel(1);
        return moves;
    }
    if (!moves)
        return false;
    markPanel(to != 0 ? to : std::clamp(marked_ + step, 1, kImportTargets));
    return true;
}

void ImportMappingPane::showProgress(const QString& text)
{
    info_[1]->setText(text);
    // The text is drawn at once, but not more often than the eye follows.
    if (info_[1]->isVisible() && (!painted_.isValid() || painted_.elapsed() >= 40)) {
        info_[1]->repaint();
        painted_.start();
    }
}

void ImportMappingPane::start()
{
    if (isRunning() || !isVisible())
        return;

    ImportParams params;
    for (int i = 1; i <= kImportTargets; ++i)
        params.targets[size_t(i)] = targets_[size_t(i)]->entry();
    if (!HasAssignment(params)) {
        Q_EMIT finished();
        return;
    }
    const int item = item_;
    if (item == kMergeData || item == kUtf8Csv)
        params.mergeDataPath = request_.location + request_.name;
    else
        params.table = SourceLocation{*SourceTypeOfItem(item), request_.location, request_.name};
    params.passwordPart = password_;
    params.utf8 = item == kMergeData && charset_[2]->isChecked();
    params.ascii = charset_[1]->isChecked();
    // This mapping is the one the next source of the kind starts with.
    std::array<QString, kImportTargets + 1>& kept = lastMappings_[item];
    for (int i = 1; i <= kImportTargets; ++i) {
        const int k = params.targets[size_t(i)];
        kept[size_t(i)] = k > 0 && k <= fields_.size() ? fields_[k - 1] : QString();
    }
    params.db = request_.db;
    params.ask = AskThrough(*request_.prompter);
    params.caption = request_.caption;
    params.progress = [this](const QString& text) { showProgress(text); };

    info_[0]->hide();
    info_[1]->clear();
    info_[1]->show();
    setRunning(true);
    // The database is in use until the run and the switch have ended: a
    // request to end the program waits for them.
    const bool wasBusy = request_.db->busy;
    request_.db->busy = true;
    std::optional<QString> basePath;
    {
        WaitCursor hourglass;
        basePath = ShowImport(*request_.prompter, item == kMergeData ? RunMergeDataImport(params)
                                                  : item == kUtf8Csv
                                                      ? RunAddressBookImport(params, AddressBookFormat::Utf8Csv)
                                                      : RunTableImport(params));
        // The new database is opened while the pane is still on screen.
        if (basePath && imported_)
            imported_(*basePath);
    }
    request_.db->busy = wasBusy;
    setRunning(false);
    info_[1]->hide();
    info_[0]->show();
    Q_EMIT finished();
}

bool ImportMappingPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == sources_ && event->type() == QEvent::KeyPress && sourceListKey(static_cast<QKeyEvent*>(event)))
        return true;
    return SelectionPane::eventFilter(watched, event);
}
