#include "frmAdrListe.h"

#include "OverviewModel.h"
#include "WaitCursor.h"
#include "WindowFrame.h"

#include "Database.h"
#include "FileHelpers.h"
#include "WindowHelpers.h"
#include "Prompter.h"
#include "CommonHelpers.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>
#include <string_view>
#include <unordered_map>

namespace {

const std::array<QString, 2> kFontNames = {QStringLiteral("MS Sans Serif"), QStringLiteral("System")};

// The font of a grid with the family `name`. Fontconfig knows no "System"
// and would give it the same face as "MS Sans Serif"; the old System font
// was a heavy sans serif at every setting, so "System" is shown in DejaVu
// Sans Bold. The font keeps its name, size and bold flag: only the face
// drawn differs.
QFont GridFont(QFont font, const QString& name)
{
    font.setFamily(name);
    if (name == kFontNames[1]) {
        font.setFamilies({name, QStringLiteral("DejaVu Sans")});
        font.setStyleName(QStringLiteral("Bold"));
    } else {
        font.setStyleName(QString());
    }
    return font;
}

int Scaled(double factor, int width)
{
    return int(std::lround(factor * width));
}

// What the grid draws around a cell's text: the style's text margins on
// both sides of an item view's cell, and the grid line.
int CellMargin(const QTableView& grid)
{
    QStyleOptionViewItem option;
    option.initFrom(&grid);
    option.font = grid.font();
    option.fontMetrics = QFontMetrics(option.font);
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = QStringLiteral("0");
    const int cell = grid.style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &grid).width();
    return std::max(0, cell - option.fontMetrics.horizontalAdvance(option.text)) + (grid.showGrid() ? 1 : 0);
}

// What a header draws around its section's text.
int HeaderMargin(const QHeaderView& header)
{
    QStyleOptionHeader option;
    option.initFrom(&header);
    option.orientation = header.orientation();
    option.text = QStringLiteral("0");
    const int section = header.style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), &header).width();
    return std::max(0, section - option.fontMetrics.horizontalAdvance(option.text));
}

} // namespace

frmAdrListe::frmAdrListe(Prompter& prompter, const OverviewContext& context)
    : QDialog(context.parent), prompter_(prompter), context_(context)
{
    setObjectName(QStringLiteral("frmAdrListe"));
    setWindowFlags(Qt::Window);
    // Sizeable, without a minimise button.
    SetWindowFrame(this, FrameButton::Close | FrameButton::Maximise, true);
    setWindowTitle(context.mainCaption + QStringLiteral(" - Übersicht"));
    setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* menuBar = new QMenuBar(this);
    QMenu* tableMenu = menuBar->addMenu(QStringLiteral("&Übersicht"));
    tableMenu->setObjectName(QStringLiteral("M_Tabelle"));
    QAction* copy = tableMenu->addAction(QStringLiteral("Kopie &Zwischenablage"));
    copy->setObjectName(QStringLiteral("M_Tabelle_0"));
    connect(copy, &QAction::triggered, this, &frmAdrListe::copyToClipboard);
    QAction* separator = tableMenu->addSeparator();
    separator->setObjectName(QStringLiteral("M_Tabelle_1"));
    QAction* close = tableMenu->addAction(QStringLiteral("&Schließen"));
    close->setObjectName(QStringLiteral("M_Tabelle_2"));
    connect(close, &QAction::triggered, this, &QDialog::reject);

    QMenu* viewMenu = menuBar->addMenu(QStringLiteral("&Ansicht"));
    viewMenu->setObjectName(QStringLiteral("M_AnsichtMenu"));
    QMenu* fontMenu = viewMenu->addMenu(QStringLiteral("&Schriftart"));
    fontMenu->setObjectName(QStringLiteral("M_Schriftart"));
    fontMenu->menuAction()->setObjectName(QStringLiteral("M_Ansicht_0"));
    auto* fontGroup = new QActionGroup(this);
    fontGroup->setExclusive(true);
    for (int i = 0; i < 2; ++i) {
        QAction* item = fontMenu->addAction(kFontNames[size_t(i)]);
        item->setObjectName(QStringLiteral("M_Schrift_%1").arg(i));
        item->setCheckable(true);
        fontGroup->addAction(item);
        connect(item, &QAction::triggered, this, [this, i] { chooseFont(i); });
        fontItems_[size_t(i)] = item;
    }
    fontItems_[0]->setChecked(true);
    QAction* fit = viewMenu->addAction(QStringLiteral("&Optimierung"));
    fit->setObjectName(QStringLiteral("M_Ansicht_1"));
    connect(fit, &QAction::triggered, this, &frmAdrListe::fitColumns);
    layout->setMenuBar(menuBar);

    // The grid fills the window's inner area, whatever its size.
    model_ = new OverviewModel(this);
    grid_ = new QTableView(this);
    grid_->setModel(model_);
    grid_->setObjectName(QStringLiteral("GridUebersicht"));
    grid_->setAccessibleName(QStringLiteral("Übersicht"));
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::ContiguousSelection);
    grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid_->setWordWrap(false);
    grid_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid_->verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont gridFont = GridFont(grid_->font(), kFontNames[0]);
    gridFont.setPointSizeF(8.25);
    gridFont.setBold(false);
    grid_->setFont(gridFont);
    fitRowHeight();
    layout->addWidget(grid_);

    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] { dispatch(int(Kontrollwert::Help)); });

    resize(720, 420);
}

frmAdrListe::~frmAdrListe() = default;

bool frmAdrListe::ShowOverview(Database& db, Prompter& prompter, const ExportChoice& choice, ExportProgress& progress,
                               const OverviewContext& context)
{
    if (OverviewColumns(choice).empty())
        return false;

    frmAdrListe window(prompter, context);
    {
        WaitCursor hourglass;
        window.setTable(FillOverviewTable(db, choice, &progress));
    }
    if (context.hideSelection)
        context.hideSelection();
    QCoreApplication::processEvents();
    CenterWindow(&window);
    WaitCursorPause waiting;
    window.exec();
    return true;
}

void frmAdrListe::setTable(OverviewTable table)
{
    model_->setTable(std::move(table));
    // The first cell is marked, as in a fresh grid.
    if (model_->rowCount() > 0 && model_->columnCount() > 0)
        grid_->setCurrentIndex(model_->index(0, 0));
}

void frmAdrListe::dispatch(int value)
{
    if (value == int(Kontrollwert::Help) && context_.showHelp)
        context_.showHelp();
}

QString frmAdrListe::clipText() const
{
    int top = -1, bottom = -1, left = -1, right = -1;
    const QItemSelection marked = grid_->selectionModel()->selection();
    if (!marked.isEmpty()) {
        top = marked.first().top();
        bottom = marked.first().bottom();
        left = marked.first().left();
        right = marked.first().right();
    } else if (const QModelIndex current = grid_->currentIndex(); current.isValid()) {
        top = bottom = current.row();
        left = right = current.column();
    } else {
        return QString();
    }
    const OverviewTable& table = model_->table();
    QString text;
    for (int r = top; r <= bottom; ++r) {
        if (r > top)
            text += QLatin1Char('\r');
        for (int c = left; c <= right; ++c) {
            if (c > left)
                text += QLatin1Char('\t');
            text += table.cell(r, c);
        }
    }
    return text;
}

// The message of a failed clipboard copy: the fixed line and the reason.
QString ClipboardFailureText(const QString& reason)
{
    return QStringLiteral("Nicht genügend Speicher für diesen Vorgang!") + kCrLf + reason;
}

void frmAdrListe::copyToClipboard()
{
    QString failure;
    {
        WaitCursor hourglass;
        failure = SetClipboardText(clipText());
    }
    if (failure.isEmpty())
        prompter_.inform(QStringLiteral("Markierte Bereiche in der Zwischenablage"), MsgIcon::Information);
    else
        prompter_.inform(ClipboardFailureText(failure), MsgIcon::Critical);
}

void frmAdrListe::chooseFont(int item)
{
    if (item < 0 || item > 1)
        return;
    fontItems_[size_t(item)]->setChecked(true);
    if (item == fontItem_)
        return;
    fontItem_ = item;
    QFont font = GridFont(grid_->font(), kFontNames[size_t(item)]);
    if (item == 0) {
        font.setPointSizeF(8.25);
        font.setBold(false);
    }
    grid_->setFont(font);
    fitRowHeight();
}

void frmAdrListe::fitRowHeight()
{
    // Rows as high as a line of the grid's font, as in a plain grid.
    QHeaderView* rows = grid_->verticalHeader();
    rows->setMinimumSectionSize(0);
    rows->setDefaultSectionSize(QFontMetrics(grid_->font()).height() + 4);
}

void frmAdrListe::fitColumns()
{
    WaitCursor hourglass;
    // Widths are measured in the window's own font, not the grid's, one
    // cell's text at a time; the margins the grid draws around a text come
    // on top, so that the text itself has the measured room.
    const QFontMetrics metrics(font());
    const OverviewTable& table = model_->table();
    const int rows = table.rowCount();
    if (rows > 0) {
        QHeaderView* header = grid_->verticalHeader();
        const int width = Scaled(1.3, metrics.horizontalAdvance(QString::number(table.position(rows - 1))));
        if (width > 0)
            header->setFixedWidth(width + HeaderMargin(*header));
        header->setDefaultAlignment(Qt::AlignCenter);
    }
    const int margin = CellMargin(*grid_);
    // Each distinct text of a column is measured once; the stored bytes name
    // it, as the same bytes always give the same text.
    std::unordered_map<std::string_view, int> measured;
    for (int c = 0; c < table.columnCount(); ++c) {
        measured.clear();
        int widest = 0;
        for (int r = 0; r < rows; ++r) {
            const QByteArrayView bytes = table.cellBytes(r, c);
            if (bytes.isEmpty())
                continue;
            const auto [at, added] = measured.try_emplace(std::string_view(bytes.data(), size_t(bytes.size())), 0);
            if (added)
                at->second = Scaled(1.2, metrics.horizontalAdvance(table.cell(r, c)));
            widest = std::max(widest, at->second);
        }
        if (widest > 0)
            grid_->setColumnWidth(c, widest + margin);
    }
}
