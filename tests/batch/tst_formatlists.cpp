// The one table of exchange formats and the places that read it: the import
// pane decodes its value back into the source type, the text exports their
// command, and --help and the manual page name every format the batch takes.

#include "BatchMode.h"
#include "ExchangeFormats.h"
#include "SourceTables.h"
#include "TextExport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <set>
#include <utility>

namespace {

// The names of a list such as "Formate: a, b (note), c." up to its period,
// notes and line breaks dropped.
QStringList ListedNames(const QString& text, const QString& lead)
{
    const qsizetype from = text.indexOf(lead);
    if (from < 0)
        return {};
    QString list = text.mid(from + lead.size());
    list.remove(QRegularExpression(QStringLiteral("\\([^)]*\\)")));
    list = list.left(list.indexOf(QLatin1Char('.')));
    QStringList names;
    for (const QString& name : list.simplified().split(QLatin1Char(','), Qt::SkipEmptyParts))
        names << name.trimmed();
    return names;
}

QStringList BatchNames(const std::vector<const ExchangeFormat*>& formats)
{
    QStringList names;
    for (const ExchangeFormat* f : formats)
        names << QString::fromLatin1(f->batchName);
    return names;
}

QStringList Sorted(QStringList names)
{
    names.sort();
    return names;
}

} // namespace

class TestFormatLists : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void menuItemsEachOnce();
    void commandsDecodeToTheirFormat();
    void helpAndManualNameEveryFormat();
};

// Every item of the import menu, the export menu and its database submenu
// stands once, numbered without a gap; every batch name once per direction.
void TestFormatLists::menuItemsEachOnce()
{
    std::map<int, std::set<int>> exportItems;
    std::set<int> importItems;
    std::set<QString> written, read;
    for (const ExchangeFormat& f : ExchangeFormats()) {
        QVERIFY2(f.writes() || f.reads(), f.batchName);
        if (f.writes()) {
            QVERIFY2(exportItems[int(f.exporting.menu)].insert(f.exporting.item).second, f.batchName);
            QVERIFY2(written.insert(QString::fromLatin1(f.batchName)).second, f.batchName);
        }
        if (f.reads()) {
            QVERIFY2(importItems.insert(f.importing.item).second, f.batchName);
            QVERIFY2(read.insert(QString::fromLatin1(f.batchName)).second, f.batchName);
        }
    }
    QCOMPARE(importItems.size(), size_t(15));
    QCOMPARE(exportItems[int(ExportMenu::Export)].size(), size_t(11));
    QCOMPARE(exportItems[int(ExportMenu::DatabaseFormat)].size(), size_t(12));
    for (const auto& [menu, items] : exportItems)
        QCOMPARE(*items.rbegin(), int(items.size()));
    QCOMPARE(*importItems.rbegin(), 15);
}

// The selection dialog hands the import pane's value back as the menu item
// + 20 and reads the source type from the item; the text exports run the
// format of their command; no two formats share a command.
void TestFormatLists::commandsDecodeToTheirFormat()
{
    std::set<int> commands;
    for (const ExchangeFormat& f : ExchangeFormats()) {
        const int exported = int(f.exporting.command);
        const int imported = int(f.importing.command);
        if (exported != 0) {
            QVERIFY2(commands.insert(exported).second, f.batchName);
            QCOMPARE(TextExportFormatOfCommand(exported), WriterCode<TextExportFormat>(f, FormatWriter::Text));
        }
        if (imported != 0) {
            QVERIFY2(commands.insert(imported).second, f.batchName);
            QCOMPARE(imported, f.importing.item + 20);
            QCOMPARE(ImportFormatOfCommand(imported), &f);
        }
        if (f.importing.reader == FormatReader::Table) {
            QCOMPARE(SourceTypeOfItem(imported - 20), std::optional<SourceType>(SourceType(f.importing.code)));
            QCOMPARE(ImportFormatOfItem(f.importing.item), &f);
        }
        // A text export goes through the pane; everything else runs at once.
        QCOMPARE(exported != 0, f.exporting.writer == FormatWriter::Text);
    }
    QCOMPARE(TextExportFormatOfCommand(7), std::nullopt);
    QCOMPARE(ImportFormatOfCommand(33), nullptr);
}

// --help and the manual page name the same formats as the table, every name
// whole however the lines wrap.
void TestFormatLists::helpAndManualNameEveryFormat()
{
    const QString help = BatchHelpText();
    QCOMPARE(ListedNames(help, QStringLiteral("Formate: ")), BatchNames(WrittenFormats()));
    QCOMPARE(ListedNames(help, QStringLiteral("Arten: ")), BatchNames(ReadFormats()));
    // The two paragraphs made from the table keep to 78 columns.
    for (const auto& [from, to] : {std::pair{"Formate: ", "Beispiel"}, std::pair{"Arten: ", "SEGMENT"}}) {
        const qsizetype start = help.indexOf(QLatin1String(from));
        const QString paragraph = help.mid(start, help.indexOf(QLatin1String(to), start) - start);
        for (const QString& line : paragraph.split(QLatin1Char('\n')))
            QVERIFY2(line.size() <= 78, qPrintable(line));
    }

    QFile manual(QStringLiteral(VENNACOR_SOURCE_DIR "/data/desktop/vennacor.1.in"));
    QVERIFY(manual.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(manual.readAll());
    QCOMPARE(Sorted(ListedNames(page, QStringLiteral("Formate: "))), Sorted(BatchNames(WrittenFormats())));
    QCOMPARE(Sorted(ListedNames(page, QStringLiteral("Arten: "))), Sorted(BatchNames(ReadFormats())));
}

QTEST_GUILESS_MAIN(TestFormatLists)
#include "tst_formatlists.moc"
