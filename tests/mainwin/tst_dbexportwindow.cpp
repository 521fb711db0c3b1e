// The "Datenbank-Format" export items of the main window: each writes its
// table beside the database, which reads back through our own readers.

#include "AccessExport.h"
#include "DbEngine.h"
#include "DbfFile.h"
#include "MainWindowFixture.h"
#include "ParadoxFile.h"

#include <QAction>

using namespace TestFiles;

namespace {

QByteArray TwoPeople()
{
    AddressRecord meier = Person(QStringLiteral("Meier"), QStringLiteral("Hans"));
    meier.setSegment(AdrSeg::Ort, QStringLiteral("Köln"));
    AddressRecord schulz = Person(QStringLiteral("Schulz"), QStringLiteral("Eva"));
    schulz.setSegment(AdrSeg::Ort, QStringLiteral("Ulm"));
    return Records({meier, schulz});
}

// NUMMER, VORNAME, NACHNAME and ORT of every row of the table.
QList<QStringList> Rows(const QList<QList<QVariant>>& records)
{
    QList<QStringList> rows;
    for (const QList<QVariant>& r : records)
        rows << QStringList{r.value(0).toString(), r.value(2).toString(), r.value(3).toString(),
                            r.value(11).toString()};
    return rows;
}

} // namespace

class TestDbExportWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exportItem_data();
    void exportItem();
};

void TestDbExportWindow::exportItem_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("versionByte");
    QTest::addColumn<int>("languageDriver"); // dBASE and FoxPro mark code page 1252 differently

    QTest::newRow("MS-&Access 1.1") << QStringLiteral("M_ExportAccess11") << QStringLiteral("KUNDEN.MDB") << 1 << -1;
    QTest::newRow("MS-&Access 2.0") << QStringLiteral("M_ExportAccess20") << QStringLiteral("KUNDEN.MDB") << 1 << -1;
    const char* names[] = {"dBASE III",  "dBASE IV",   "dBASE 5.0",   "FoxPro 2.0",  "FoxPro 2.5",
                           "FoxPro 2.6", "FoxPro 3.0", "Paradox 3.X", "Paradox 4.X", "Paradox 5.X"};
    for (int i = 0; i < 7; ++i)
        QTest::newRow(names[i]) << QStringLiteral("M_ExportFormat_%1").arg(i) << QStringLiteral("KUNDEN.DBF")
                                << int(DbfVariantOf(kDbfVariants[i]).version)
                                << int(DbfVariantOf(kDbfVariants[i]).languageDriver);
    const ParadoxVersion paradox[] = {ParadoxVersion::V3, ParadoxVersion::V4, ParadoxVersion::V5};
    for (int i = 0; i < 3; ++i)
        QTest::newRow(names[7 + i]) << QStringLiteral("M_ExportFormat_%1").arg(7 + i) << QStringLiteral("KUNDEN.DB")
                                    << ParadoxVersionByte(paradox[i]) << -1;
}

void TestDbExportWindow::exportItem()
{
    QFETCH(QString, action);
    QFETCH(QString, file);
    QFETCH(int, versionByte);
    QFETCH(int, languageDriver);

    Program p;
    QVERIFY(p.startOn(TwoPeople()));
    // An edit pending on the shown address is saved before the export reads the database.
    p.box(AdrSeg::Vorname)->setText(QStringLiteral("Jörg"));
    auto* item = p.find<QAction>(action);
    QVERIFY(item);
    QCOMPARE(item->text(), QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(item->isEnabled());
    item->trigger();

    QCOMPARE(p.prompter.lastText(), QStringLiteral("Exportvorgang abgeschlossen!"));
    QCOMPARE(p.prompter.messages.size(), 1);
    QVERIFY(!p.window->database().recordChanged);
    QCOMPARE(p.status(), QString());
    QVERIFY(!QApplication::overrideCursor());

    QList<QList<QVariant>> records;
    const QString target = p.path(file);
    if (file.endsWith(QLatin1String(".MDB"))) {
        // A Jet 4 file, read through the engine as an import reads it.
        QCOMPARE(int(Read(target).at(0x14)), versionByte);
        std::unique_ptr<DbDatabase> db;
        QVERIFY(!DefaultDbEngine().openDatabase(target, {.readOnly = true}, db));
        std::unique_ptr<DbTable> table;
        QVERIFY(!db->openTable(QStringLiteral("Adressen"), TableAccess::ReadOnly, table));
        QStringList names;
        for (int i = 0; i < table->fieldCount(); ++i)
            names << table->fieldName(i);
        QCOMPARE(names, AccessExportColumnNames());
        for (; !table->atEnd(); table->moveNext()) {
            QList<QVariant> values;
            for (int i = 0; i < table->fieldCount(); ++i)
                values << table->value(i);
            records << values;
        }
    } else if (file.endsWith(QLatin1String(".DBF"))) {
        DbfReader reader;
        QVERIFY2(reader.open(target), qPrintable(reader.errorText()));
        QCOMPARE(int(reader.version()), versionByte);
        QCOMPARE(int(reader.languageDriver()), languageDriver);
        QCOMPARE(reader.fieldNames(), DbfExportColumnNames());
        QList<QVariant> values;
        while (reader.next(values))
            records << values;
        QVERIFY(reader.errorText().isEmpty());
    } else {
        ParadoxReader reader;
        QCOMPARE(reader.open(target), ParadoxReader::Status::Ok);
        QCOMPARE(reader.versionByte(), versionByte);
        QCOMPARE(reader.fieldNames(), DbfExportColumnNames());
        for (int i = 0; i < reader.recordCount(); ++i) {
            QList<QVariant> values;
            QVERIFY2(reader.readRecord(i, values), qPrintable(reader.errorText()));
            records << values;
        }
    }
    QCOMPARE(Rows(records),
             (QList<QStringList>{
                 {QStringLiteral("1"), QStringLiteral("Jörg"), QStringLiteral("Meier"), QStringLiteral("Köln")},
                 {QStringLiteral("2"), QStringLiteral("Eva"), QStringLiteral("Schulz"), QStringLiteral("Ulm")}}));
}

QTEST_MAIN(TestDbExportWindow)
#include "tst_dbexportwindow.moc"
