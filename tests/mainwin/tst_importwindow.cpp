// The import as the user runs it: the import menu's file choice and its
// refusals, the mapping pane driven by mouse and keyboard, the run and the
// switch to the new database.

#include "Charset.h"
#include "ImportRun.h"
#include "ImportTargets.h"
#include "MainWindowFixture.h"
#include "ModalSteps.h"
#include "ParadoxPassword.h"
#include "frmAdrAuswahl.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstring>
#include <functional>
#include <optional>

using namespace TestFiles;

namespace {

QString Fixtures()
{
    return TestFiles::SamplesFolder();
}

// Three addresses with every kind of segment, in file order.
QByteArray Addresses()
{
    // The three records share the segments out so that together they fill all fifteen: a fills
    // eleven, b adds Postfach, Land and Telefax, and c adds Firma3. The umlauts and the ß make a
    // wrong character set show up in the comparisons.
    AddressRecord a = Record(Segments({{AdrSeg::Titel, QStringLiteral("Herrn Dr.")},
                                       {AdrSeg::Vorname, QStringLiteral("Jörg")},
                                       {AdrSeg::Nachname, QStringLiteral("Müller")},
                                       {AdrSeg::Anrede, QStringLiteral("Sehr geehrter Herr")},
                                       {AdrSeg::Firma1, QStringLiteral("Muster GmbH")},
                                       {AdrSeg::Firma2, QStringLiteral("Einkauf")},
                                       {AdrSeg::Strasse, QStringLiteral("Hauptstraße 1")},
                                       {AdrSeg::Plz, QStringLiteral("50667")},
                                       {AdrSeg::Ort, QStringLiteral("Köln")},
                                       {AdrSeg::Telefon, QStringLiteral("0221 12345")},
                                       {AdrSeg::Notiz, QStringLiteral("Kunde seit 1994")}}));
    AddressRecord b = Person(QStringLiteral("Schulz"), QStringLiteral("Eva"));
    b.setSegment(AdrSeg::Postfach, QStringLiteral("10 20 30"));
    b.setSegment(AdrSeg::Land, QStringLiteral("Österreich"));
    b.setSegment(AdrSeg::Telefax, QStringLiteral("0043 1 555"));
    AddressRecord c = Record(Segments({{AdrSeg::Firma1, QStringLiteral("Bäckerei Korn")},
                                       {AdrSeg::Firma2, QStringLiteral("Filiale Süd")},
                                       {AdrSeg::Firma3, QStringLiteral("z. Hd. Frau Brot")},
                                       {AdrSeg::Ort, QStringLiteral("Ulm")}}));
    // The order matters: Müller comes first, and checks on the first record or on the address
    // shown after an import rely on that.
    return Records({a, b, c});
}

// A fixture copied into the program's folder (the import writes beside it).
QString CopyFixture(const Program& p, const QString& relative)
{
    // Only the last part of the path is kept, so "access/nwind.mdb" becomes "nwind.mdb" directly
    // in the program's folder.
    const QString target = p.path(relative.section(QLatin1Char('/'), -1));
    // QFile::copy does not overwrite an existing file, so an earlier copy has to go first.
    QFile::remove(target);
    // An empty string reports the failure, and the caller has to check for it.
    if (!QFile::copy(Fixtures() + QLatin1Char('/') + relative, target))
        return QString();
    // QFile::copy carries the permissions over too, so a copy of a read-only sample would be
    // read-only until this line makes it writable.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

// The import pane while it is shown modally.
struct Pane {
    // Not owned; the pointer is set by OnPane and used only while the steps run on the open pane.
    QWidget* dialog = nullptr;

    // Positions count from 1 while segments count from 0: panel 1 takes segment 0 (Titel), panel
    // 15 takes segment 14 (Notiz).
    ImportTargetPanel* panel(int position) const
    {
        return dialog->findChild<ImportTargetPanel*>(QStringLiteral("PanDBKFelder_%1").arg(position));
    }
    QListWidget* list() const { return dialog->findChild<QListWidget*>(QStringLiteral("KopffeldListe")); }
    // Button 0 is "Start", button 1 is "Abbruch".
    QPushButton* button(int i) const
    {
        return dialog->findChild<QPushButton*>(QStringLiteral("BefImportStart_%1").arg(i));
    }
    // The cast is unchecked and relies on OnPane having compared the object name first. The result
    // is the 1-based position of the marked panel, or 0 when none is marked.
    int marked() const { return static_cast<frmAdrAuswahl*>(dialog)->markedPanel(); }
    QStringList entries() const
    {
        QStringList texts;
        for (int i = 0; i < list()->count(); ++i)
            texts << list()->item(i)->text();
        return texts;
    }
    // Gives the first entry with exactly this text, or null if there is none. With two equal
    // column names only the upper one can be reached this way.
    QListWidgetItem* entry(const QString& text) const
    {
        const QList<QListWidgetItem*> found = list()->findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    void clickEntry(QListWidgetItem* item) const
    {
        // An entry outside the visible part has a rectangle outside the viewport, and the click
        // would miss it. Scrolling first brings its centre to a point that can be clicked.
        list()->scrollToItem(item);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualItemRect(item).center());
    }
    // A click on the panel, then a double-click on the entry.
    void assignByDoubleClick(int position, const QString& text) const
    {
        // The click marks the panel; the double-click below then assigns to whichever panel is
        // marked, so the order cannot be swapped.
        QTest::mouseClick(panel(position), Qt::LeftButton);
        QListWidgetItem* item = entry(text);
        // A failed check returns from this helper only. The calling steps go on, but the test is
        // already recorded as failed.
        QVERIFY2(item, qPrintable(text));
        // The first press of a double-click selects, the second one reports it.
        clickEntry(item);
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, list()->visualItemRect(item).center());
    }
    // The entry clicked in the list, then dropped on the panel.
    void assignByDrop(int position, const QString& text) const
    {
        QListWidgetItem* item = entry(text);
        QVERIFY2(item, qPrintable(text));
        clickEntry(item);
        // The events below hold only a bare pointer to this data. Since sendEvent delivers at
        // once, it is enough that the data lives to the end of the method.
        std::unique_ptr<QMimeData> data(new QMimeData);
        // The payload is the list row as decimal text. Row 0 is the clearing entry, so the first
        // source column travels as "1".
        data->setData(kSourceEntryMime, QByteArray::number(list()->row(item)));
        // The events go straight to the panel, so the point is in the panel's own coordinates, not
        // the dialog's.
        const QPointF at = QRectF(panel(position)->rect()).center();
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel(position), &enter);
        // Qt delivers a drop only where the drag was accepted; sending the drop by hand would skip
        // that condition, so it is checked here.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel(position), &drop);
    }
};

// Runs steps on the import pane when it shows; the pane is left with Escape
// if the steps leave it open, and shown tells whether it came up.
[[nodiscard]] ModalSteps OnPane(std::function<void(Pane&)> steps, bool* shown, QWidget* besides = nullptr)
{
    *shown = false;
    // The steps are copied into the handler, but shown is kept as a pointer and must outlive the
    // menu call. The callers hold the returned object in a local variable until trigger() has
    // returned.
    return WhenModalShown(
        [steps, shown](QWidget* modal) {
            // A different modal window is left alone and shown stays false, so the caller's check
            // of shown fails instead of the steps running on the wrong dialog.
            if (modal->objectName() != QLatin1String("frmAdrAuswahl"))
                return;
            *shown = true;
            // Keys go to the focus of the active window.
            if (!QTest::qWaitForWindowActive(modal))
                qWarning("the import pane did not become active");
            // Built afresh for each showing, so no pointer to an earlier dialog is carried over.
            Pane pane{modal};
            steps(pane);
            if (modal->isVisible())
                QTest::keyClick(modal, Qt::Key_Escape);
        },
        besides);
}

// Where the pane must not come up: notes it if it does, and closes it.
struct NoPaneWatch : QObject {
    // Stays set once the pane has come up, even though the pane is closed again at once.
    bool shown = false;
    // Installed on the application, the filter sees the events of every object in the main thread,
    // so the pane need not exist yet when the watch begins.
    NoPaneWatch() { qApp->installEventFilter(this); }
    ~NoPaneWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The object name singles out the pane; the Show events of other widgets, message windows
        // included, pass without effect.
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("frmAdrAuswahl")) {
            shown = true;
            // The Show event arrives while the dialog is still being shown, so the reject waits
            // for the event loop. Without it the modal pane would wait for input and trigger()
            // would not return. With the dialog as context, the call is dropped if the dialog is
            // destroyed first.
            QTimer::singleShot(0, watched, [w = static_cast<QDialog*>(watched)] { w->reject(); });
        }
        // The event is only observed, so it goes on to its receiver as usual.
        return false;
    }
};

QAction* Item(const Program& p, const char* name)
{
    return p.window->findChild<QAction*>(QString::fromLatin1(name));
}

// The segments of every record of a data file, blanks trimmed.
QList<QStringList> Contents(const QByteArray& data)
{
    QList<QStringList> records;
    // Steps by whole records and ignores an incomplete rest: a file of two records and ten more
    // bytes gives two entries. Empty data gives an empty list.
    for (int at = 0; at + kRecordSize <= data.size(); at += kRecordSize) {
        AddressRecord record;
        std::memcpy(record.bytes.data(), data.constData() + at, kRecordSize);
        QStringList segments;
        // The segments are added in the order of their numbers, so int(AdrSeg) indexes the inner
        // list directly.
        for (int seg = 0; seg < kSegmentCount; ++seg)
            segments << record.segment(AdrSeg(seg)).trimmed();
        records << segments;
    }
    return records;
}

using Mapping = QList<QPair<int, QString>>;
// One record's expected segments: (segment, text), all others blank.
using Expected = QList<QPair<AdrSeg, QString>>;

} // namespace

// QFETCH and addColumn pass values through Qt's meta-type system, which has to know both list
// types. The macro must stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Mapping)
Q_DECLARE_METATYPE(Expected)

class TestImportWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
    // row that slot adds, so the two names must stay in step.
    void mergeDataRoundTrip_data();
    void mergeDataRoundTrip();
    void databaseTables_data();
    void databaseTables();
    void asciiRoundTrip();
    void passwordKeptForTheRun();
    void keyboardMapping();
    void shiftMovesTheMark_data();
    void shiftMovesTheMark();
    void startAndCancelWithoutRun();
    void refusals_data();
    void refusals();
    void brokenSource_data();
    void brokenSource();
};

// The program's own MS-Word merge export, imported back through the menu and
// the pane with the obvious mapping, is the same database again.
void TestImportWindow::mergeDataRoundTrip_data()
{
    // The flag picks the DOS character set on both sides, in the export pane and in the import
    // pane. Setting it on one side only would garble the umlauts.
    QTest::addColumn<bool>("ascii");
    QTest::newRow("ANSI") << false;
    QTest::newRow("ASCII both ways") << true;
}

void TestImportWindow::mergeDataRoundTrip()
{
    // The way round: export KUNDEN.WDB to KUNDEN.DAT, rename that file, change the open address,
    // import the file through the pane, then compare the new RUND.WDB with the database as it was
    // before the change.
    QFETCH(bool, ascii);
    Program p;
    QVERIFY(p.startOn(Addresses()));
    // The steps are set up before the menu call because trigger() returns only after the modal
    // pane has closed; anything after it would come too late to press a button.
    auto exportPane = WhenModalShown([ascii](QWidget* modal) {
        if (ascii)
            QTest::mouseClick(modal->findChild<QRadioButton*>(QStringLiteral("OptionASCII")), Qt::LeftButton);
        QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("BefExportStart_0")), Qt::LeftButton);
    });
    Item(p, "M_Export_1")->trigger();
    // Drops what the export recorded, so that the later checks on messages and file requests see
    // the import alone.
    p.prompter.clear();
    const QString source = p.path(QStringLiteral("RUND.DAT"));
    // The target takes the source's base name. KUNDEN.DAT would lead to KUNDEN.WDB, the open
    // database, and the menu refuses that; RUND.DAT leads to RUND.WDB.
    QVERIFY(QFile::rename(p.path(QStringLiteral("KUNDEN.DAT")), source));

    // An edit pending on the address shown is saved before the import.
    p.box(AdrSeg::Notiz)->setText(QStringLiteral("geändert"));
    // The key takes the focus out of the box, as a user leaving the field would, but the change
    // has not been written to the file yet.
    QTest::keyClick(p.box(AdrSeg::Notiz), Qt::Key_Tab);
    p.prompter.chosenFiles << source;
    bool shown = false;
    QStringList entries;
    auto onPane = OnPane(
        [&entries, ascii](Pane& pane) {
            entries = pane.entries();
            auto* charset = pane.dialog->findChild<QRadioButton*>(QStringLiteral("OptImportZsatz_0"));
            // "ANSI" is the preset. A failed check in here leaves only this lambda; OnPane then
            // closes the pane with Escape, so the menu call still returns.
            QVERIFY(charset->isChecked());
            if (ascii) {
                auto* dos = pane.dialog->findChild<QRadioButton*>(QStringLiteral("OptImportZsatz_1"));
                // On its circle: the button is wider than its caption.
                QTest::mouseClick(dos, Qt::LeftButton, {}, QPoint(6, dos->height() / 2));
                QVERIFY(dos->isChecked());
            }
            // By mouse: a click on the panel and a double-click on the entry,
            // or the entry dragged onto the panel.
            for (int seg = 0; seg < kSegmentCount; ++seg) {
                // The merge file has one column for the company lines. Assigned to panel 5, it
                // fills Firma1 to Firma3, so panels 6 and 7 stay free.
                if (seg == int(AdrSeg::Firma2) || seg == int(AdrSeg::Firma3))
                    continue;
                // The column is named like the segment's caption without its last character; the
                // joined company column is simply "Firma".
                QString name = seg == int(AdrSeg::Firma1) ? QStringLiteral("Firma") : SegmentCaption(seg).chopped(1);
                // The header of a DOS file reads as Windows-1252 in the list.
                if (ascii)
                    name = Ansi::Decode(AnsiToOem(Ansi::Encode(name)));
                // Even segments go by double-click, odd ones by drop, so one pass covers both
                // ways: segment 0 is double-clicked to panel 1, segment 1 is dropped on panel 2.
                if (seg % 2 == 0)
                    pane.assignByDoubleClick(seg + 1, name);
                else
                    pane.assignByDrop(seg + 1, name);
                // Holds for both ways: a drop marks its panel just as a click does.
                QCOMPARE(pane.marked(), seg + 1);
                QCOMPARE(pane.panel(seg + 1)->text(), name);
            }
            QTest::mouseClick(pane.button(0), Qt::LeftButton);
        },
        &shown);
    // Read after the change to Notiz but before it is saved, so it equals the state that was
    // exported. Read after the import, it would hold "geändert" and no longer match RUND.WDB.
    const QByteArray before = Read(p.wdb());
    Item(p, "M_ImportWord")->trigger();
    QVERIFY(shown);

    const FileDialogRequest request = p.prompter.fileRequests.last();
    QCOMPARE(request.title, QStringLiteral("Serienbrief-Steuer-Datei öffnen"));
    QCOMPARE(request.filters.first().description, QStringLiteral("Serienbrief-Steuer-Datei (*.DAT)"));
    QCOMPARE(entries.first(), kClearAssignmentEntry);
    QVERIFY(p.prompter.messages.isEmpty());

    // The new database is open, with the same addresses; the old one was
    // saved, its index written and put at the top of the list.
    QCOMPARE(p.label(1), QStringLiteral("RUND.WDB"));
    QCOMPARE(p.window->database().liveCount, 3);
    // chopped(4) takes off ".DAT". The whole files are compared byte by byte, not just the trimmed
    // texts.
    QCOMPARE(Read(source.chopped(4) + QStringLiteral(".WDB")), before);
    // The pending change has to be in the old database, and in its first record, the one shown at
    // the start.
    QVERIFY(Contents(Read(p.wdb()))[0].contains(QStringLiteral("geändert")));
    QCOMPARE(p.window->databaseList().item(1), p.wdb());
    QCOMPARE(p.box(AdrSeg::Nachname)->text().trimmed(), QStringLiteral("Müller"));
    // After use the pane is only hidden and stays a child of the window, so findChild still finds
    // it here.
    QVERIFY(!p.window->findChild<frmAdrAuswahl*>()->isVisible());
}

void TestImportWindow::databaseTables_data()
{
    // Each row's values are streamed in the order of these columns. A mapping names the 1-based
    // panel, while first names the segment: {3, "ContactName"} is checked in Nachname, segment 2.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("table"); // chosen from the table list (Access only)
    QTest::addColumn<QString>("title");
    QTest::addColumn<Mapping>("mapping");
    QTest::addColumn<int>("count");
    QTest::addColumn<Expected>("first");

    QTest::newRow("MS-Access nwind Customers")
        << "M_ImportAccess"
        << "access/nwind.mdb"
        << "Customers"
        << "Import von Customers (nwind.mdb)"
        << Mapping{{3, QStringLiteral("ContactName")}, {4, QStringLiteral("ContactTitle")},
                   {5, QStringLiteral("CompanyName")}, {8, QStringLiteral("Address")},
                   {10, QStringLiteral("PostalCode")}, {11, QStringLiteral("City")},
                   {12, QStringLiteral("Country")},    {13, QStringLiteral("Phone")},
                   {14, QStringLiteral("Fax")}}
        << 91
        << Expected{{AdrSeg::Nachname, QStringLiteral("Maria Anders")},
                    {AdrSeg::Anrede, QStringLiteral("Sales Representative")},
                    {AdrSeg::Firma1, QStringLiteral("Alfreds Futterkiste")},
                    {AdrSeg::Strasse, QStringLiteral("Obere Str. 57")},
                    {AdrSeg::Plz, QStringLiteral("12209")},
                    {AdrSeg::Ort, QStringLiteral("Berlin")},
                    {AdrSeg::Land, QStringLiteral("Germany")},
                    {AdrSeg::Telefon, QStringLiteral("030-0074321")},
                    {AdrSeg::Telefax, QStringLiteral("030-0076545")}};
    // The empty table name means that no table list is expected, so the steps for the pane are set
    // up directly.
    QTest::newRow("Paradox 3.X customer_v3")
        << "M_ImportFormat_7"
        << "paradox/customer_v3.DB" << QString() << "Import von customer_v3.DB"
        << Mapping{{2, QStringLiteral("First Name")}, {3, QStringLiteral("Last Name")}, {8, QStringLiteral("Address")},
                   {10, QStringLiteral("Zip")},       {11, QStringLiteral("City")},     {13, QStringLiteral("Phone")}}
        << 28
        << Expected{{AdrSeg::Vorname, QStringLiteral("Eugene")},
                    {AdrSeg::Nachname, QStringLiteral("Elkins")},
                    {AdrSeg::Strasse, QStringLiteral("2209 Purisma Creek Rd")},
                    {AdrSeg::Plz, QStringLiteral("94141")},
                    {AdrSeg::Ort, QStringLiteral("San Gregorio")},
                    {AdrSeg::Telefon, QStringLiteral("415-323-9701")}};
    // An Access file of one table takes it without asking.
    QTest::newRow("MS-Access of one table")
        << "M_ImportAccess"
        << "access/adressen16_jet4.mdb" << QString() << "Import von Adressen (adressen16_jet4.mdb)"
        << Mapping{{2, QStringLiteral("VORNAME")}, {4, QStringLiteral("ANREDE")}, {5, QStringLiteral("FIRMA 1")}} << 2
        << Expected{{AdrSeg::Vorname, QStringLiteral("Müller € ß")}, {AdrSeg::Firma1, QStringLiteral("Firma & Co")}};
    // NUMMER goes to panel 15, which is Notiz, and has to arrive as the text "00001" with its
    // leading zeros.
    QTest::newRow("FoxPro 3.0 tdbf30") << "M_ImportFormat_6"
                                       << "dbase/tdbf30.dbf" << QString() << "Import von tdbf30.dbf"
                                       << Mapping{{2, QStringLiteral("VORNAME")}, {15, QStringLiteral("NUMMER")}} << 2
                                       << Expected{{AdrSeg::Vorname, QStringLiteral("Müller € ß")},
                                                   {AdrSeg::Notiz, QStringLiteral("00001")}};
}

// Database tables: the table chosen from the list (Access), the fields
// mapped in the pane, the new database opened.
void TestImportWindow::databaseTables()
{
    REQUIRE_SAMPLES();
    QFETCH(QString, action);
    QFETCH(QString, fixture);
    QFETCH(QString, table);
    QFETCH(QString, title);
    QFETCH(Mapping, mapping);
    QFETCH(int, count);
    QFETCH(Expected, first);

    Program p;
    QVERIFY(p.startOn(Addresses()));
    const QString source = CopyFixture(p, fixture);
    QVERIFY(!source.isEmpty());
    // Queued as the answer to the file dialog that the menu action opens.
    p.prompter.chosenFiles << source;

    bool shown = false;
    QString shownTitle;
    // The title is only copied here and compared after the run. A failed comparison inside the
    // lambda would end it before the fields are mapped and hide the rest of the result.
    auto mapFields = [&mapping, &shownTitle](Pane& pane) {
        shownTitle = pane.dialog->findChild<QLabel*>(QStringLiteral("BezImportTitel_0"))->text();
        for (const auto& [position, field] : mapping)
            pane.assignByDoubleClick(position, field);
        QTest::mouseClick(pane.button(0), Qt::LeftButton);
    };
    QStringList tables;
    // Both objects are declared outside the branches so that they live until trigger() has
    // returned. onPane may be filled only while the table list is open.
    ModalSteps tableList;
    ModalSteps onPane;
    if (!table.isEmpty()) {
        // The table list comes first; the pane follows once it has closed.
        tableList = WhenModalShown([&](QWidget* modal) {
            QCOMPARE(modal->objectName(), QStringLiteral("frmCmnDlg"));
            QCOMPARE(modal->windowTitle(), QStringLiteral("Themenübersicht"));
            auto* list = modal->findChild<QListWidget*>(QStringLiteral("LstAuswahl"));
            for (int i = 0; i < list->count(); ++i)
                tables << list->item(i)->text();
            const QList<QListWidgetItem*> found = list->findItems(table, Qt::MatchExactly);
            QVERIFY(!found.isEmpty());
            list->setCurrentItem(found.first());
            // Set up before the click that closes the list, because the pane follows within the
            // same menu call. The list is still open at this moment and is therefore passed as the
            // window besides the pane.
            onPane = OnPane(mapFields, &shown, modal);
            QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("BefAusWahlListe_1")), Qt::LeftButton);
        });
    } else {
        onPane = OnPane(mapFields, &shown);
    }
    // Table list, mapping, conversion and the switch to the new database all happen inside this
    // call, so the results can be checked right after it.
    Item(p, qPrintable(action))->trigger();
    QVERIFY(shown);
    QVERIFY2(p.prompter.messages.isEmpty(), qPrintable(p.prompter.lastText()));

    // The list has to offer the nine tables of nwind.mdb, the one row here that names a table.
    if (!table.isEmpty())
        QCOMPARE(tables.size(), 9);
    QCOMPARE(shownTitle, title);
    const QString target = ImportTargetPath(source);
    QCOMPARE(p.label(1), target.section(QLatin1Char('/'), -1));
    QCOMPARE(p.window->database().liveCount, count);
    const QList<QStringList> records = Contents(Read(target));
    // The number of records in the file must match too, not only the program's own count above.
    QCOMPARE(records.size(), count);
    for (const auto& [seg, text] : first)
        QCOMPARE(records[0][int(seg)], text);
    // Only the mapped segments carry text.
    for (const QStringList& record : records)
        for (int seg = 0; seg < kSegmentCount; ++seg) {
            // Panel 5 is the exception: a company name may spread over Firma1 to Firma3, so
            // mapping it allows text in segments 4, 5 and 6. Every other panel allows only the
            // segment one below its position.
            const bool mapped = std::any_of(mapping.begin(), mapping.end(), [seg](const auto& m) {
                return m.first == seg + 1 || (m.first == 5 && (seg == 5 || seg == 6));
            });
            if (!mapped)
                QCOMPARE(record[seg], QString());
        }
}

// The program's own ASCII save, imported through the menu, without a pane.
void TestImportWindow::asciiRoundTrip()
{
    Program p;
    QVERIFY(p.startOn(Addresses()));
    Item(p, "M_Export_6")->trigger();
    // The export's file requests and messages would otherwise mix with those of the import checked
    // below.
    p.prompter.clear();
    // A subfolder shows that the new database is written beside its source and not in the folder
    // of the open one. The new name also keeps the target apart from KUNDEN.WDB.
    QDir(p.dir.path()).mkdir(QStringLiteral("alt"));
    const QString source = p.path(QStringLiteral("alt/SICHER.DBK"));
    QVERIFY(QFile::copy(p.path(QStringLiteral("KUNDEN.DBK")), source));
    p.prompter.chosenFiles << source;
    Item(p, "M_ImportAscii")->trigger();
    QVERIFY2(p.prompter.messages.isEmpty(), qPrintable(p.prompter.lastText()));
    QCOMPARE(p.prompter.fileRequests.last().title, QStringLiteral("ASCII-Datei öffnen"));
    // This import maps nothing, so the pane is not even created: findChild gives null here,
    // whereas after a merge import it finds a hidden pane.
    QVERIFY(!p.window->findChild<frmAdrAuswahl*>());
    QCOMPARE(p.label(1), QStringLiteral("SICHER.WDB"));
    QCOMPARE(p.window->database().liveCount, 3);
    // Compares the segments with blanks trimmed, not the raw bytes of the files.
    QCOMPARE(Contents(Read(p.path(QStringLiteral("alt/SICHER.WDB")))), Contents(Addresses()));
}

// A protected table asks for its password once; the answer is kept for the
// next database import while the program runs.
void TestImportWindow::passwordKeptForTheRun()
{
    REQUIRE_SAMPLES();
    Program p;
    QVERIFY(p.startOn(Addresses()));
    const QByteArray table = ParadoxWithPassword(Read(Fixtures() + QStringLiteral("/paradox/encrypted_v35.db")),
                                                 "Sesam");
    // Both files hold the same bytes and so share one password; only the names differ, which gives
    // each import its own target.
    for (const char* name : {"GEHEIM.DB", "ZWEI.DB"})
        QVERIFY(Write(p.path(QString::fromLatin1(name)), table));
    // A single answer is queued for two imports, so the second has to manage without asking. The
    // blanks around it must not count, since the table is protected with plain "Sesam".
    p.prompter.inputs << QStringLiteral(" Sesam ");
    for (const char* name : {"GEHEIM", "ZWEI"}) {
        p.prompter.chosenFiles << p.path(QString::fromLatin1(name) + QStringLiteral(".DB"));
        bool shown = false;
        // Created anew in each pass, because shown and the steps belong to one menu call.
        auto onPane = OnPane(
            [](Pane& pane) {
                QCOMPARE(pane.entries(),
                         (QStringList{kClearAssignmentEntry, QStringLiteral("A"), QStringLiteral("B")}));
                // Panel 3 is Nachname, so column B ends up in the box read below.
                pane.assignByDoubleClick(3, QStringLiteral("B"));
                QTest::mouseClick(pane.button(0), Qt::LeftButton);
            },
            &shown);
        Item(p, "M_ImportFormat_7")->trigger();
        QVERIFY(shown);
        QCOMPARE(p.label(1), QString::fromLatin1(name) + QStringLiteral(".WDB"));
        QCOMPARE(p.window->database().liveCount, 2);
        QCOMPARE(p.box(AdrSeg::Nachname)->text().trimmed(), QStringLiteral("Test 1"));
    }
    // One input box, for the first import.
    QCOMPARE(p.prompter.messages.size(), 1);
    QCOMPARE(p.prompter.messages.first().title, QStringLiteral("Kennwort-Schutz"));
}

// The whole mapping by keyboard: the list's keys move the mark and assign,
// Tab marks a panel, Enter and Space on it assign, Delete clears, and the
// panels tell screen readers what they hold.
void TestImportWindow::keyboardMapping()
{
    Program p;
    QVERIFY(p.startOn(Addresses()));
    const QString source = p.path(QStringLiteral("LISTE.DAT"));
    // The columns become list rows 1 to 5 behind the clearing entry in row 0: "Titel" is row 3 and
    // "Nachname" row 5. The entry numbers compared below are these rows.
    QVERIFY(Write(source, "Nr;Firma;Titel;Vorname;Nachname\r\n1;Muster GmbH;Frau;Eva;Kern\r\n"));
    p.prompter.chosenFiles << source;
    bool shown = false;
    auto onPane = OnPane(
        [](Pane& pane) {
            QCOMPARE(pane.entries(),
                     (QStringList{kClearAssignmentEntry, QStringLiteral("Nr"), QStringLiteral("Firma"),
                                  QStringLiteral("Titel"), QStringLiteral("Vorname"), QStringLiteral("Nachname")}));
            // The focus may arrive only after some turns of the event loop, so the comparison is
            // retried for a while.
            QTRY_COMPARE(QApplication::focusWidget(), pane.list());
            // Zero means that no panel is marked yet, which the next steps depend on.
            QCOMPARE(pane.marked(), 0);
            // The pane waits for the user with the normal pointer.
            QVERIFY(!QApplication::overrideCursor());
            // Enter without a marked panel does nothing.
            QTest::keyClick(pane.list(), Qt::Key_Home);
            QTest::keyClick(pane.list(), Qt::Key_Down);
            QTest::keyClick(pane.list(), Qt::Key_Down);
            QTest::keyClick(pane.list(), Qt::Key_Down); // "Titel"
            QTest::keyClick(pane.list(), Qt::Key_Return);
            // Zero stands for "nothing assigned", the same number as the clearing entry.
            QCOMPARE(pane.panel(1)->entry(), 0);
            QVERIFY(pane.dialog->isVisible());
            // Shift+Home marks Titel, Enter assigns the selected entry.
            QTest::keyClick(pane.list(), Qt::Key_Home, Qt::ShiftModifier);
            QTest::keyClick(pane.list(), Qt::Key_Return);
            // Still row 3: with Shift held, Home moved the mark to panel 1 and left the selection
            // on "Titel".
            QCOMPARE(pane.panel(1)->entry(), 3);
            QCOMPARE(pane.panel(1)->accessibleName(), QStringLiteral("Titel"));
            QCOMPARE(pane.panel(1)->accessibleDescription(), QStringLiteral("Titel"));
            // A free panel says so in its description, while its name stays that of the segment.
            QCOMPARE(pane.panel(2)->accessibleDescription(), QStringLiteral("nicht zugeordnet"));
            QCOMPARE(pane.panel(6)->accessibleName(), QStringLiteral("Firma 2"));
            // The same entry may go to several panels.
            QTest::keyClick(pane.list(), Qt::Key_Down, Qt::ShiftModifier);
            QTest::keyClick(pane.list(), Qt::Key_Return);
            QCOMPARE(pane.panel(2)->entry(), 3);
            // Entry 0 clears.
            QTest::keyClick(pane.list(), Qt::Key_Home);
            QTest::keyClick(pane.list(), Qt::Key_Return);
            QCOMPARE(pane.panel(2)->entry(), 0);
            QCOMPARE(pane.panel(2)->text(), QString());

            // Tab to a panel marks it; Space assigns the list's entry.
            QTest::keyClick(pane.list(), Qt::Key_End); // "Nachname"
            // In the tab order the list follows the panels: the first step back reaches panel 15,
            // the thirteenth panel 3. Each key goes to the widget that has the focus by then, not
            // to the list again.
            for (int i = 0; i < 13; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget(), pane.panel(3));
            QCOMPARE(pane.marked(), 3);
            QTest::keyClick(pane.panel(3), Qt::Key_Space);
            // End selected the last row, so entry 5, "Nachname", is assigned.
            QCOMPARE(pane.panel(3)->entry(), 5);
            QCOMPARE(pane.panel(3)->accessibleDescription(), QStringLiteral("Nachname"));
            QTest::keyClick(pane.panel(3), Qt::Key_Tab);
            QCOMPARE(pane.marked(), 4);
            // Key_Enter is the key on the number pad; the list was driven with Key_Return, so both
            // are covered.
            QTest::keyClick(pane.panel(4), Qt::Key_Enter);
            QCOMPARE(pane.panel(4)->entry(), 5);
            QTest::keyClick(pane.panel(4), Qt::Key_Delete);
            QCOMPARE(pane.panel(4)->entry(), 0);
            // On to "Start" and press it.
            QWidget* at = pane.panel(4);
            // Follows the focus until it reaches "Start". The null check ends the loop if no
            // widget has the focus.
            while (at != pane.button(0) && at) {
                QTest::keyClick(at, Qt::Key_Tab);
                at = QApplication::focusWidget();
            }
            QTest::keyClick(pane.button(0), Qt::Key_Space);
        },
        &shown);
    Item(p, "M_ImportWord")->trigger();
    QVERIFY(shown);
    // The busy pointer, if the run set one, must have been taken back by now.
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(p.label(1), QStringLiteral("LISTE.WDB"));
    const QList<QStringList> records = Contents(Read(p.path(QStringLiteral("LISTE.WDB"))));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0][int(AdrSeg::Titel)], QStringLiteral("Frau"));
    QCOMPARE(records[0][int(AdrSeg::Nachname)], QStringLiteral("Kern"));
    // Panel 2 was assigned and then cleared, so its segment stays blank although the source has a
    // column "Vorname".
    QCOMPARE(records[0][int(AdrSeg::Vorname)], QString());
}

void TestImportWindow::shiftMovesTheMark_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QList<int>>("marks");
    // Pressing Shift marks panel 1 when none is marked; each key below is
    // pressed with Shift held (Shift goes down first).
    QTest::newRow("Shift alone") << QList<int>{Qt::Key_Shift} << QList<int>{1};
    // From panel 1, which Shift marks, Down gives 2 and 3, PageDown moves by two to 5, Up gives 4
    // and PageUp goes back by two to 2.
    QTest::newRow("steps") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Up, Qt::Key_PageUp}
                           << QList<int>{2, 3, 5, 4, 2};
    // At either end the mark stops instead of wrapping round: Up and PageUp stay at 1, Down and
    // PageDown stay at 15.
    QTest::newRow("held in 1..15") << QList<int>{Qt::Key_Up,   Qt::Key_PageUp,   Qt::Key_End,
                                                 Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Home}
                                   << QList<int>{1, 1, 15, 15, 15, 1};
    // X does not move the mark, yet the Shift pressed with it has already marked panel 1, so Down
    // leads to 2.
    QTest::newRow("other keys pass") << QList<int>{Qt::Key_X, Qt::Key_Down} << QList<int>{1, 2};
}

void TestImportWindow::shiftMovesTheMark()
{
    QFETCH(QList<int>, keys);
    QFETCH(QList<int>, marks);
    Program p;
    QVERIFY(p.startOn(Addresses()));
    const QString source = p.path(QStringLiteral("LISTE.DAT"));
    QVERIFY(Write(source, "A;B;C\r\n1;2;3\r\n"));
    p.prompter.chosenFiles << source;
    bool shown = false;
    QList<int> seen;
    // Starts at a value currentRow() does not return, since that gives -1 for no row. If the steps
    // did not run, the comparison at the end cannot pass by chance.
    int selected = -2;
    auto onPane = OnPane(
        [&](Pane& pane) {
            // The row starts away from both ends, so a key that wrongly reached the list would
            // change it and be noticed.
            pane.list()->setCurrentRow(2);
            for (int key : keys) {
                // QTest presses Shift before the key and releases it afterwards. Each further
                // Shift press finds a panel already marked and leaves the mark where it is.
                QTest::keyClick(pane.list(), Qt::Key(key), Qt::ShiftModifier);
                seen << pane.marked();
            }
            // The moving keys left the list's selection alone.
            selected = pane.list()->currentRow();
        },
        &shown);
    Item(p, "M_ImportWord")->trigger();
    QVERIFY(shown);
    QCOMPARE(seen, marks);
    // No step presses a button in the pane, so OnPane closes it with Escape.
    QCOMPARE(selected, 2);
}

// "Start" without an assignment and "Abbruch" close the pane and convert nothing.
void TestImportWindow::startAndCancelWithoutRun()
{
    for (int button : {0, 1}) {
        // A fresh program for each button, so the second pass starts without the files and the
        // pane of the first.
        Program p;
        QVERIFY(p.startOn(Addresses()));
        const QString source = p.path(QStringLiteral("LISTE.DAT"));
        QVERIFY(Write(source, "A;B\r\n1;2\r\n"));
        p.prompter.chosenFiles << source;
        bool shown = false;
        bool closed = false;
        auto onPane = OnPane(
            [&](Pane& pane) {
                // For "Abbruch" a field is assigned first, which shows that cancelling drops a
                // mapping that could have been run. "Start" is pressed with nothing assigned.
                if (button == 1)
                    pane.assignByDoubleClick(1, QStringLiteral("A"));
                QTest::mouseClick(pane.button(button), Qt::LeftButton);
                // Read right after the click. Later it would prove nothing, because OnPane closes
                // a pane that is still open.
                closed = !pane.dialog->isVisible();
            },
            &shown);
        Item(p, "M_ImportWord")->trigger();
        QVERIFY(shown);
        QVERIFY(closed);
        QVERIFY(!QFile::exists(p.path(QStringLiteral("LISTE.WDB"))));
        QCOMPARE(p.label(1), QStringLiteral("KUNDEN.WDB"));
        QVERIFY(p.prompter.messages.isEmpty());
    }
}

void TestImportWindow::refusals_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("file"); // in the program's folder; "ro/" a write-protected one
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message"); // empty: none
    QTest::addColumn<int>("icon");

    QTest::newRow("index file") << "M_ImportFormat_3"
                                << "KUNDEN.WID"
                                << "MS-FoxPro 2.0-Datei öffnen"
                                << "Achtung!\r\nNichtzuläßige Datei-Endung!\r\nKUNDEN.WID kann nicht geladen werden."
                                << int(MsgIcon::Critical);
    // The name ends in the permitted ".DAT"; it is the ".tmp" before it that gets the file
    // refused, in small letters as well.
    QTest::newRow("temp file in any case") << "M_ImportWord"
                                           << "alt.tmp.DAT"
                                           << "Serienbrief-Steuer-Datei öffnen"
                                           << "Achtung!\r\nNichtzuläßige Datei-Endung!\r\nalt.tmp.DAT kann nicht "
                                              "geladen werden."
                                           << int(MsgIcon::Critical);
    // Refused without a message, so the icon in this row is not compared.
    QTest::newRow("a data file") << "M_ImportAccess"
                                 << "ANDERE.WDB"
                                 << "MS-Access-Datei öffnen" << QString() << int(MsgIcon::None);
    // The target for KUNDEN.DAT would be KUNDEN.WDB, which is the database open at that moment.
    QTest::newRow("the open database as target")
        << "M_ImportWord"
        << "KUNDEN.DAT"
        << "Serienbrief-Steuer-Datei öffnen"
        << "Die aktuelle Datei\r\nwird nicht überschrieben!" << int(MsgIcon::Information);
    QTest::newRow("write-protected folder")
        << "M_ImportFormat_9"
        << "ro/LISTE.DB"
        << "Paradox 5.X-Datei öffnen"
        << "Achtung!\r\nDas Speichermedium ist schreibgeschützt!\r\nDatei kann nicht konvertiert werden."
        << int(MsgIcon::Critical);
}

// The file choices the menu refuses: the pane never opens and the open
// database stays as it was.
void TestImportWindow::refusals()
{
    QFETCH(QString, action);
    QFETCH(QString, file);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(int, icon);

    Program p;
    QVERIFY(p.startOn(Addresses()));
    if (file.startsWith(QLatin1String("ro/"))) {
        REQUIRE_WRITE_BITS();
        QVERIFY(QDir(p.dir.path()).mkdir(QStringLiteral("ro")));
    }
    // Every row gets the same readable merge data, so the refusal comes from the name or the
    // folder and not from the content.
    QVERIFY(Write(p.path(file), "A;B\r\n1;2\r\n"));
    // The write permission is taken away only after the file has been written, since nothing could
    // be created in the folder afterwards. Read and execute remain so that the file can still be
    // found and opened.
    if (file.startsWith(QLatin1String("ro/")))
        QFile::setPermissions(p.path(QStringLiteral("ro")), QFile::ReadOwner | QFile::ExeOwner);
    const QByteArray before = Read(p.wdb());
    p.prompter.chosenFiles << p.path(file);
    // Must exist before the menu call; if the pane did open, the watch would close it and the call
    // would return.
    NoPaneWatch watch;
    Item(p, qPrintable(action))->trigger();
    const bool shown = watch.shown;
    // Comes before the checks because a failed one leaves the method at once, and a folder without
    // write permission could not be emptied. In the other rows there is no such folder and the
    // call just fails without effect.
    QFile::setPermissions(p.path(QStringLiteral("ro")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QCOMPARE(p.prompter.fileRequests.last().title, title);
    QVERIFY(!shown);
    if (message.isEmpty()) {
        QVERIFY(p.prompter.messages.isEmpty());
    } else {
        QCOMPARE(p.prompter.messages.size(), 1);
        QCOMPARE(p.prompter.lastText(), message);
        // Compared as int because the column was declared as int.
        QCOMPARE(int(p.prompter.messages.last().icon), icon);
    }
    QCOMPARE(p.label(1), QStringLiteral("KUNDEN.WDB"));
    QCOMPARE(Read(p.wdb()), before);
}

void TestImportWindow::brokenSource_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message"); // its first line
    QTest::addColumn<bool>("pane");

    // The first byte, 0x03, is the mark of a dBASE III table, but text follows, and 25 bytes are
    // fewer than the 32 of the fixed header. The failure comes before any field could be listed,
    // so no pane is expected.
    QTest::newRow("dBASE table of garbage") << "M_ImportFormat_0"
                                            << "KAPUTT.DBF" << QByteArray("\x03 this is no table at all", 25)
                                            << "Datenbank kann nicht importiert werden!" << false;
    // The header and the first record are in order, so the pane opens. The next line holds 20
    // semicolons, which make 21 fields against two columns, and the error appears during the
    // conversion.
    QTest::newRow("merge data with too many fields")
        << "M_ImportWord"
        << "KAPUTT.DAT" << QByteArray("A;B\r\n1;2\r\n" + QByteArray(20, ';') + "\r\n") << "Fehler beim Konvertieren!"
        << true;
}

// A source that cannot be converted gives its message; the open database
// stays open and unchanged, and no new database is left behind.
void TestImportWindow::brokenSource()
{
    QFETCH(QString, action);
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QFETCH(bool, pane);

    Program p;
    QVERIFY(p.startOn(Addresses()));
    QVERIFY(Write(p.path(file), content));
    const QByteArray before = Read(p.wdb());
    p.prompter.chosenFiles << p.path(file);
    bool shown = false;
    // Optional because the watch installs its filter as soon as it is constructed, and where the
    // pane is expected it would close it under the steps.
    std::optional<NoPaneWatch> watch;
    ModalSteps onPane;
    if (!pane)
        watch.emplace();
    else
        onPane = OnPane(
            [](Pane& pane) {
                // One assignment is needed: "Start" without any closes the pane and converts
                // nothing, so the error would not come up.
                pane.assignByDoubleClick(3, QStringLiteral("A"));
                QTest::mouseClick(pane.button(0), Qt::LeftButton);
            },
            &shown);
    Item(p, qPrintable(action))->trigger();
    // Brings both ways of noticing the pane together: the steps set shown, and the watch has its
    // own flag. Either must agree with what the row expects.
    QCOMPARE(shown || (watch && watch->shown), pane);
    QCOMPARE(p.prompter.messages.size(), 1);
    // Only the text before the first line break is compared; the lines after it are left open.
    QCOMPARE(p.prompter.lastText().section(QStringLiteral("\r\n"), 0, 0), message);
    QCOMPARE(int(p.prompter.messages.last().icon), int(MsgIcon::Critical));
    QCOMPARE(p.label(1), QStringLiteral("KUNDEN.WDB"));
    QCOMPARE(p.window->database().liveCount, 3);
    QCOMPARE(Read(p.wdb()), before);
    // Also covers the row that fails midway, where a first record could already have been
    // converted.
    QVERIFY(!QFile::exists(ImportTargetPath(p.path(file))));
}

// Supplies main() with a QApplication, which the widgets need, and runs the slots of the class.
QTEST_MAIN(TestImportWindow)
#include "tst_importwindow.moc"
