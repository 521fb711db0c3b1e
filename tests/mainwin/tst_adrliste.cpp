// The overview table on a real database in a temp folder: which columns and
// rows it fills and with what, the cell texts cleaned from the stored bytes,
// the window shown from inside the command, the clipboard copy, the font
// menu, the column fitting and the help command.

#include "Database.h"
#include "ModalSteps.h"
#include "OverviewModel.h"
#include "ScriptedPrompter.h"
#include "StoreFixture.h"
#include "TestFiles.h"
#include "frmAdrListe.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace TestFiles;

namespace {

// Six addresses; the company lines carry spaces on both sides.
std::vector<AddressRecord> SixAddresses()
{
    std::vector<AddressRecord> records;
    for (int i = 1; i <= 6; ++i) {
        const QString n = QString::number(i);
        records.push_back(
            Record({"Herrn", "Vor" + n, "Name" + n, "er Herr Name" + n, "  Firma" + n + "a  ", " Firma" + n + "b", "",
                    "Weg " + n, "", "1000" + n, "Ort" + n, "", "0123/" + n, "", ""}));
    }
    return records;
}

// The records in a data file of their own, opened, the second one shown.
struct OpenDb : TempDatabase {
    explicit OpenDb(const std::vector<AddressRecord>& records = SixAddresses())
    {
        open(Records(records));
        db->currentPosition = 2;
        db->ShowRecord();
    }
};

struct RecordedProgress final : ExportProgress {
    QList<int> percents;
    void setTitle(const QString&) override { }
    void setPercent(int percent) override { percents << percent; }
};

ExportChoice Choose(std::initializer_list<ExportBox> boxes, int from, int to)
{
    ExportChoice choice;
    for (ExportBox b : boxes)
        choice.boxes[size_t(b)] = true;
    choice.from = from;
    choice.to = to;
    return choice;
}

// The header texts the grid shows, from its model.
QStringList Headers(const QTableView* grid, Qt::Orientation orientation)
{
    const QAbstractItemModel* model = grid->model();
    QStringList texts;
    const int count = orientation == Qt::Horizontal ? model->columnCount() : model->rowCount();
    for (int i = 0; i < count; ++i)
        texts << model->headerData(i, orientation, Qt::DisplayRole).toString();
    return texts;
}

QStringList Row(const QTableView* grid, int row)
{
    const QAbstractItemModel* model = grid->model();
    QStringList texts;
    for (int c = 0; c < model->columnCount(); ++c)
        texts << model->index(row, c).data(Qt::DisplayRole).toString();
    return texts;
}

QStringList Cells(const OverviewTable& table, int row)
{
    QStringList texts;
    for (int c = 0; c < table.columnCount(); ++c)
        texts << table.cell(row, c);
    return texts;
}

std::vector<int> Positions(const OverviewTable& table)
{
    std::vector<int> positions;
    for (int r = 0; r < table.rowCount(); ++r)
        positions.push_back(table.position(r));
    return positions;
}

QAction* Item(QWidget* window, const char* name)
{
    return window->findChild<QAction*>(QString::fromLatin1(name));
}

void ClickCell(QTableView* grid, int row, int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, cell.center());
}

// A shown overview window with the given rows (columns "A:", "B:", "C:",
// texts of at most 30 characters, stored as the segments of addresses).
struct ShownOverview {
    ScriptedPrompter prompter;
    int helpCalls = 0;
    std::unique_ptr<frmAdrListe> window;

    explicit ShownOverview(const std::vector<QStringList>& rows)
    {
        OverviewContext context;
        context.mainCaption = QStringLiteral("Vennacor");
        context.showHelp = [this] { ++helpCalls; };
        window = std::make_unique<frmAdrListe>(prompter, context);
        const std::array<AdrSeg, 3> segments = {AdrSeg::Titel, AdrSeg::Vorname, AdrSeg::Notiz};
        OverviewTable table({{"A:", segments[0]}, {"B:", segments[1]}, {"C:", segments[2]}});
        for (const QStringList& row : rows) {
            AddressRecord record;
            for (size_t c = 0; c < segments.size(); ++c)
                record.setSegment(segments[c], row.value(qsizetype(c)));
            table.appendRecord(record.bytes.data());
        }
        window->setTable(std::move(table));
        window->show();
    }
    QTableView* grid() const { return window->grid(); }
};

} // namespace

Q_DECLARE_METATYPE(ExportChoice)

class TestAdrListe : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void columns_data();
    void columns();
    void fillRange();
    void unreadableAddress();
    void emptyRange();
    void cellsCleanedFromStoredBytes();
    void wholeDatabaseInTheModel();
    void shownFromTheCommand();
    void noColumnShowsNothing();
    void copyMarkedCells();
    void copyFailureGivesTheReason();
    void fontMenu();
    void systemFontLooksDifferent();
    void fitColumns();
    void fittedTextsShowWhole();
    void helpCommand();
};

void TestAdrListe::columns_data()
{
    QTest::addColumn<ExportChoice>("choice");
    QTest::addColumn<QStringList>("headers");

    QTest::newRow("Firma only") << Choose({ExportBox::Firma}, 1, 1) << QStringList{"Firma 1:", "Firma 2:", "Firma 3:"};
    QTest::newRow("Anrede only") << Choose({ExportBox::Anrede}, 1, 1) << QStringList{};
    QTest::newRow("none") << Choose({}, 1, 1) << QStringList{};
    ExportChoice all;
    all.boxes.fill(true);
    QTest::newRow("all") << all << QStringList{"Titel:",   "Vorname:", "Nachname:", "Firma 1:", "Firma 2:",
                                               "Firma 3:", "Straße:",  "Postfach:", "Plz:",     "Ort:",
                                               "Land:",    "Telefon:", "Telefax:",  "Notiz:"};
    QTest::newRow("Plz and Telefon") << Choose({ExportBox::Telefon, ExportBox::Plz}, 1, 1)
                                     << QStringList{"Plz:", "Telefon:"};
}

void TestAdrListe::columns()
{
    QFETCH(ExportChoice, choice);
    QFETCH(QStringList, headers);
    QStringList got;
    for (const OverviewColumn& column : OverviewColumns(choice))
        got << column.header;
    QCOMPARE(got, headers);
}

void TestAdrListe::fillRange()
{
    OpenDb o;
    const AddressRecord shown = o.db->currentRecord;
    RecordedProgress progress;
    const OverviewTable table = FillOverviewTable(*o.db, Choose({ExportBox::Firma, ExportBox::Telefon}, 3, 5),
                                                  &progress);

    QCOMPARE(Positions(table), (std::vector<int>{3, 4, 5}));
    QCOMPARE(Cells(table, 0), (QStringList{"Firma3a", "Firma3b", "", "0123/3"}));
    QCOMPARE(Cells(table, 2), (QStringList{"Firma5a", "Firma5b", "", "0123/5"}));
    QCOMPARE(progress.percents, (QList<int>{33, 67, 100, 0}));
    // The address shown in the main window stays as it was.
    QCOMPARE(o.db->currentPosition, 2);
    QVERIFY(o.db->currentRecord == shown);
    QCOMPARE(o.db->segmentText(int(AdrSeg::Nachname)), QStringLiteral("Name2"));
}

void TestAdrListe::unreadableAddress()
{
    OpenDb o;
    // The entry at position 4 names a record beyond the end of the data file.
    o.db->indexTable[4].recordNumber = 99;
    const OverviewTable table = FillOverviewTable(*o.db, Choose({ExportBox::Nachname}, 3, 5), nullptr);
    QCOMPARE(Positions(table), (std::vector<int>{3, 4, 5}));
    QCOMPARE(Cells(table, 0), QStringList{"Name3"});
    QCOMPARE(Cells(table, 1), QStringList{""});
    QCOMPARE(Cells(table, 2), QStringList{"Name5"});
    // Also when the unreadable one is the first of the range.
    const OverviewTable fromFour = FillOverviewTable(*o.db, Choose({ExportBox::Nachname}, 4, 5), nullptr);
    QCOMPARE(Cells(fromFour, 0), QStringList{""});
    QCOMPARE(Cells(fromFour, 1), QStringList{"Name5"});
}

void TestAdrListe::emptyRange()
{
    OpenDb o;
    RecordedProgress progress;
    const OverviewTable table = FillOverviewTable(*o.db, Choose({ExportBox::Nachname}, 15, 6), &progress);
    QCOMPARE(table.columns().size(), size_t(1));
    QCOMPARE(table.rowCount(), 0);
    QCOMPARE(progress.percents, QList<int>{0});
}

// The stored bytes of a segment as the cell shows them: NUL (record space
// never written) is a blank, the blanks on both sides go, everything else
// stays, Windows-1252 letters decoded.
void TestAdrListe::cellsCleanedFromStoredBytes()
{
    const std::vector<std::pair<QByteArray, QString>> cases = {
        {QByteArray("  M\xfcller  "), QStringLiteral("Müller")},
        {QByteArray("Meier", 5) + QByteArray(25, '\0'), QStringLiteral("Meier")},
        {QByteArray("\0 \0Ab\0c d\0 ", 12), QStringLiteral("Ab c d")},
        {QByteArray(30, '\0'), QString()},
        {QByteArray(30, ' '), QString()},
        {QByteArray("\x80uro\t"), QStringLiteral("€uro\t")},
        {QByteArray(30, 'x'), QString(30, QLatin1Char('x'))},
    };
    std::vector<AddressRecord> records;
    for (const auto& c : cases) {
        AddressRecord record = Person(QStringLiteral("Name"), QStringLiteral("Vorname"));
        char* slot = record.bytes.data() + SegmentOffset(int(AdrSeg::Ort));
        std::fill_n(slot, kSegmentWidth, ' ');
        std::copy(c.first.begin(), c.first.end(), slot);
        records.push_back(record);
    }
    OpenDb o(records);

    OverviewModel model;
    model.setTable(
        FillOverviewTable(*o.db, Choose({ExportBox::Ort, ExportBox::Vorname}, 1, int(cases.size())), nullptr));
    QCOMPARE(model.rowCount(), int(cases.size()));
    QCOMPARE(model.columnCount(), 2);
    for (int r = 0; r < model.rowCount(); ++r) {
        QCOMPARE(model.index(r, 0).data().toString(), QStringLiteral("Vorname"));
        QCOMPARE(model.index(r, 1).data().toString(), cases[size_t(r)].second);
        QCOMPARE(model.index(r, 1).data().toString(), CleanedSegment(records[size_t(r)], AdrSeg::Ort));
    }
    QVERIFY(!model.index(0, 1).data(Qt::EditRole).isValid());
    QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));
}

// A full database of 20000 addresses whose index names the records in the
// reverse order: every row shows its position's record, the last one too.
void TestAdrListe::wholeDatabaseInTheModel()
{
    std::vector<AddressRecord> records;
    for (int i = 1; i <= kMaxEntries; ++i)
        records.push_back(Person(QStringLiteral("Name%1").arg(i), QStringLiteral("V%1").arg(i)));
    OpenDb o(records);
    QCOMPARE(o.db->liveCount, kMaxEntries);
    for (int k = 1; k <= kMaxEntries; ++k)
        o.db->indexTable[size_t(k)].recordNumber = std::int16_t(kMaxEntries + 1 - k);

    RecordedProgress progress;
    OverviewContext context;
    frmAdrListe window(o.prompter, context);
    window.setTable(
        FillOverviewTable(*o.db, Choose({ExportBox::Nachname, ExportBox::Vorname}, 1, kMaxEntries), &progress));
    QTableView* grid = window.grid();
    QCOMPARE(grid->model()->rowCount(), kMaxEntries);
    QCOMPARE(Headers(grid, Qt::Horizontal), (QStringList{"Vorname:", "Nachname:"}));
    QCOMPARE(Row(grid, 0), (QStringList{"V20000", "Name20000"}));
    QCOMPARE(Row(grid, 4999), (QStringList{"V15001", "Name15001"}));
    QCOMPARE(Row(grid, kMaxEntries - 1), (QStringList{"V1", "Name1"}));
    QCOMPARE(grid->model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
    QCOMPARE(grid->model()->headerData(kMaxEntries - 1, Qt::Vertical).toString(), QStringLiteral("20000"));
    QCOMPARE(progress.percents.size(), kMaxEntries + 1);
    QCOMPARE(progress.percents.last(), 0);
    QCOMPARE(progress.percents[kMaxEntries - 1], 100);
    QCOMPARE(grid->currentIndex(), grid->model()->index(0, 0));
}

void TestAdrListe::shownFromTheCommand()
{
    OpenDb o;
    QWidget selection;
    selection.show();
    RecordedProgress progress;
    bool selectionHiddenWhenShown = false;
    QStringList columns, rows, firstRow;
    QString caption;
    // The overview window is shown only after the grid has been filled.
    auto overview = WhenShown<frmAdrListe>([&](frmAdrListe* window) {
        selectionHiddenWhenShown = !selection.isVisible();
        caption = window->windowTitle();
        columns = Headers(window->grid(), Qt::Horizontal);
        rows = Headers(window->grid(), Qt::Vertical);
        firstRow = Row(window->grid(), 0);
        Item(window, "M_Tabelle_2")->trigger();
    });
    OverviewContext context;
    context.mainCaption = QStringLiteral("Vennacor");
    context.hideSelection = [&] { selection.hide(); };
    QVERIFY(frmAdrListe::ShowOverview(*o.db, o.prompter, Choose({ExportBox::Firma}, 3, 5), progress, context));

    QVERIFY(selectionHiddenWhenShown);
    QCOMPARE(caption, QStringLiteral("Vennacor - Übersicht"));
    QCOMPARE(columns, (QStringList{"Firma 1:", "Firma 2:", "Firma 3:"}));
    QCOMPARE(rows, (QStringList{"3", "4", "5"}));
    QCOMPARE(firstRow, (QStringList{"Firma3a", "Firma3b", ""}));
    QCOMPARE(progress.percents.last(), 0);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void TestAdrListe::noColumnShowsNothing()
{
    OpenDb o;
    RecordedProgress progress;
    bool hidden = false;
    bool modalShown = false;
    auto none = WhenModalShown(
        [&](QWidget* modal) {
            modalShown = true;
            modal->close();
        },
        nullptr, ModalSteps::Optional);
    OverviewContext context;
    context.hideSelection = [&] { hidden = true; };
    QVERIFY(!frmAdrListe::ShowOverview(*o.db, o.prompter, Choose({ExportBox::Anrede}, 1, 6), progress, context));
    QTest::qWait(30); // long enough for the steps to look
    QVERIFY(!none.finish());
    QVERIFY(!modalShown);
    QVERIFY(!hidden);
    QVERIFY(progress.percents.isEmpty());
}

void TestAdrListe::copyMarkedCells()
{
    ShownOverview o({{"a1", "b1", "c1"}, {"a2", "b2", "c2"}, {"a3", "b3", "c3"}});
    QVERIFY(QTest::qWaitForWindowExposed(o.window.get()));

    // Without marking, the first cell is the marked one.
    Item(o.window.get(), "M_Tabelle_0")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a1"));

    ClickCell(o.grid(), 1, 1);
    ClickCell(o.grid(), 2, 2, Qt::ShiftModifier);
    Item(o.window.get(), "M_Tabelle_0")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("b2\tc2\rb3\tc3"));
    QCOMPARE(o.prompter.messages.size(), 2);
    QCOMPARE(o.prompter.lastText(), QStringLiteral("Markierte Bereiche in der Zwischenablage"));
    QCOMPARE(o.prompter.messages.last().icon, MsgIcon::Information);
}

// Another program (a clipboard manager, say) takes the clipboard at once:
// what comes back is not the table, and the message says why on its second line.
void TestAdrListe::copyFailureGivesTheReason()
{
    ShownOverview o({{"a1", "b1", "c1"}, {"a2", "b2", "c2"}});
    QClipboard* clipboard = QGuiApplication::clipboard();
    bool taking = false;
    const QMetaObject::Connection thief = connect(clipboard, &QClipboard::dataChanged, this, [&] {
        if (taking || clipboard->text().isEmpty())
            return;
        taking = true;
        clipboard->setText(QStringLiteral("fremd"));
        taking = false;
    });
    Item(o.window.get(), "M_Tabelle_0")->trigger();
    disconnect(thief);
    QCOMPARE(o.prompter.messages.size(), 1);
    QCOMPARE(o.prompter.lastText(), QStringLiteral("Nicht genügend Speicher für diesen Vorgang!\r\n"
                                                   "Die Zwischenablage hat den Text nicht übernommen."));
    QCOMPARE(o.prompter.messages.last().icon, MsgIcon::Critical);
}

void TestAdrListe::fontMenu()
{
    ShownOverview o({{"a", "b", "c"}});
    QAction* sans = Item(o.window.get(), "M_Schrift_0");
    QAction* system = Item(o.window.get(), "M_Schrift_1");
    QCOMPARE(sans->text(), QStringLiteral("MS Sans Serif"));
    QVERIFY(sans->isChecked());
    QVERIFY(!system->isChecked());
    QCOMPARE(o.grid()->font().family(), QStringLiteral("MS Sans Serif"));

    // "System" changes the name only.
    QFont bold = o.grid()->font();
    bold.setBold(true);
    bold.setPointSizeF(12);
    o.grid()->setFont(bold);
    system->trigger();
    QVERIFY(system->isChecked());
    QVERIFY(!sans->isChecked());
    QCOMPARE(o.grid()->font().family(), QStringLiteral("System"));
    QCOMPARE(o.grid()->font().pointSizeF(), 12.0);
    QVERIFY(o.grid()->font().bold());

    system->trigger(); // already checked: stays as it is
    QVERIFY(system->isChecked());
    QCOMPARE(o.grid()->font().family(), QStringLiteral("System"));

    sans->trigger();
    QVERIFY(sans->isChecked());
    QVERIFY(!system->isChecked());
    QCOMPARE(o.grid()->font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(o.grid()->font().pointSizeF(), 8.25);
    QVERIFY(!o.grid()->font().bold());
}

// "System" is drawn in a face of its own, not the one "MS Sans Serif" gets.
void TestAdrListe::systemFontLooksDifferent()
{
    ShownOverview o({{"Nachname", "Vorname", "Ort"}});
    const QString sample = QStringLiteral("Müller-Lüdenscheidt, Mannheim");
    auto drawn = [&](const QFont& font) {
        QImage image(300, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(2, 30, sample);
        return image;
    };
    const QFont sans = o.grid()->font();
    Item(o.window.get(), "M_Schrift_1")->trigger();
    const QFont system = o.grid()->font();
    QCOMPARE(system.family(), QStringLiteral("System"));
    // The same size and bold flag: only the face differs.
    QCOMPARE(system.pointSizeF(), sans.pointSizeF());
    QCOMPARE(system.bold(), sans.bold());
    const QFontInfo shownSans(sans);
    const QFontInfo shownSystem(system);
    QVERIFY2(shownSans.family() != shownSystem.family() || shownSans.styleName() != shownSystem.styleName(),
             qPrintable(shownSans.family() + QLatin1Char(' ') + shownSans.styleName()));
    QVERIFY(drawn(sans) != drawn(system));
    QVERIFY(QFontMetrics(system).horizontalAdvance(sample) != QFontMetrics(sans).horizontalAdvance(sample));

    // Back to "MS Sans Serif": its own face again.
    Item(o.window.get(), "M_Schrift_0")->trigger();
    QVERIFY(drawn(o.grid()->font()) == drawn(sans));
}

void TestAdrListe::fitColumns()
{
    ShownOverview o({{"x", "a longer text than the column", ""}, {"a fairly long title", "y", ""}});
    QTableView* grid = o.grid();
    for (int c = 0; c < 3; ++c)
        grid->setColumnWidth(c, 60);
    Item(o.window.get(), "M_Ansicht_1")->trigger();

    const QFontMetrics metrics(o.window->font());
    QVERIFY(grid->columnWidth(0) >= metrics.horizontalAdvance(QStringLiteral("a fairly long title")));
    QVERIFY(grid->columnWidth(1) >= metrics.horizontalAdvance(QStringLiteral("a longer text than the column")));
    QVERIFY(grid->columnWidth(1) > grid->columnWidth(0));
    // A column empty in every row keeps its width.
    QCOMPARE(grid->columnWidth(2), 60);
    QVERIFY(grid->verticalHeader()->defaultAlignment() & Qt::AlignHCenter);
}

// Short texts keep their room: the measured width comes on top of the
// margins the grid draws around a text, in the window's font as the program
// sets it (the grid's font).
void TestAdrListe::fittedTextsShowWhole()
{
    ShownOverview o({{"F1-1", "Bonn", ""}, {"Dr.", "Ulm", ""}, {"i", "", ""}});
    o.window->setFont(o.grid()->font());
    QTableView* grid = o.grid();
    Item(o.window.get(), "M_Ansicht_1")->trigger();
    for (int c = 0; c < 2; ++c) {
        // What the grid's delegate needs to show every cell of the column whole.
        const int needed = static_cast<const QAbstractItemView*>(grid)->sizeHintForColumn(c);
        QVERIFY2(grid->columnWidth(c) >= needed,
                 qPrintable(QStringLiteral("%1 < %2").arg(grid->columnWidth(c)).arg(needed)));
    }
    QHeaderView* rows = grid->verticalHeader();
    QVERIFY(rows->width() >= rows->sizeHint().width());
}

void TestAdrListe::helpCommand()
{
    ShownOverview o({{"a", "b", "c"}});
    QVERIFY(QTest::qWaitForWindowActive(o.window.get()));
    o.window->dispatch(2);
    o.window->dispatch(0);
    QCOMPARE(o.helpCalls, 0);
    o.window->dispatch(int(frmAdrListe::Kontrollwert::Help));
    QCOMPARE(o.helpCalls, 1);
    QTest::keyClick(o.grid(), Qt::Key_F1);
    QCOMPARE(o.helpCalls, 2);
}

QTEST_MAIN(TestAdrListe)
#include "tst_adrliste.moc"
