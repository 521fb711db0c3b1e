// What a screen reader gets from the windows, read through Qt's
// accessibility interface: every control has a name, and a label that shows
// a value gives that value as its name and keeps it as the value changes.

#include "MainWindowFixture.h"
#include "ModalSteps.h"
#include "frmAdrAuswahl.h"
#include "frmAdrListe.h"
#include "frmCmnDlg.h"
#include "frmSysInfo.h"
#include "frmTitel.h"
#include "frmVerzWahl.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>

#include <functional>

using namespace TestFiles;

namespace {

QAccessibleInterface* Accessible(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

QString NameOf(QObject* object)
{
    QAccessibleInterface* a = Accessible(object);
    return a ? a->text(QAccessible::Name) : QString();
}

QString DescriptionOf(QObject* object)
{
    QAccessibleInterface* a = Accessible(object);
    return a ? a->text(QAccessible::Description) : QString();
}

// Every line a label shows is in its name; a line fitted to the label
// ("/home/an...aten/") stands for the full text, whose ends it shows.
bool NameShows(const QString& name, const QString& shown)
{
    for (const QString& line : shown.split(QLatin1Char('\n'))) {
        if (name.contains(line))
            continue;
        const qsizetype cut = line.indexOf(QStringLiteral("..."));
        if (cut < 0 || !name.contains(line.left(cut)) || !name.contains(line.mid(cut + 3)))
            return false;
    }
    return true;
}

// Everything a screen reader would miss in a window: a control without a
// name, or a label whose name hides what it shows. Only the program's own
// controls (named objects) on screen with the window count; the parts Qt
// builds inside them and the panes not shown do not.
QStringList Problems(QWidget* window)
{
    static const QList<QAccessible::Role> needName = {
        QAccessible::EditableText, QAccessible::ComboBox,  QAccessible::List,        QAccessible::Table,
        QAccessible::Tree,         QAccessible::ScrollBar, QAccessible::ProgressBar, QAccessible::CheckBox,
        QAccessible::RadioButton,  QAccessible::Button};
    QStringList problems;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        if (w->window() != window || !w->isVisibleTo(window) || w->objectName().isEmpty() ||
            w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        QAccessibleInterface* a = Accessible(w);
        if (!a) {
            problems << w->objectName() + QStringLiteral(": no interface");
            continue;
        }
        const QString name = a->text(QAccessible::Name);
        if (needName.contains(a->role()) && name.trimmed().isEmpty())
            problems << w->objectName() + QStringLiteral(": no name");
        // A caption's access-key ampersand is not shown (it underlines).
        QString shown;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            shown = label->text();
            if (label->buddy())
                shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"))
                    .remove(QLatin1Char('&'))
                    .replace(QStringLiteral("\x01"), QStringLiteral("&"));
        }
        if (auto* label = qobject_cast<QLabel*>(w); label && !shown.isEmpty() && !NameShows(name, shown))
            problems << w->objectName() + QStringLiteral(": shows \"") + label->text() +
                            QStringLiteral("\", named \"") + name + QLatin1Char('"');
    }
    return problems;
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void mainWindowLabelsGiveTheirValues();
    void mainWindowNamesEveryControl();
    void selectionPaneNamesItsBoxes();
    void importPaneNamesItsPanels();
    void dialogsNameEveryControl();
};

void TestAccessibility::initTestCase()
{
    // As a screen reader does. The interfaces are read directly: on the
    // offscreen platform no change events reach a handler.
    QAccessible::setActive(true);
}

// Two addresses: the count reads "2", the file name "KUNDEN.WDB"; and as the
// values change, so do the names.
void TestAccessibility::mainWindowLabelsGiveTheirValues()
{
    Program p;
    QVERIFY(p.startOn(Records({Person(QStringLiteral("Albers")), Person(QStringLiteral("Bauer"))})));
    auto label = [&](int i) { return p.find<QLabel>(QStringLiteral("BezDateiInfo_%1").arg(i)); };

    QCOMPARE(NameOf(label(2)), QStringLiteral("2"));
    QCOMPARE(DescriptionOf(label(2)), QStringLiteral("Anzahl der Datensätze"));
    QCOMPARE(NameOf(label(1)), QStringLiteral("KUNDEN.WDB"));
    QCOMPARE(DescriptionOf(label(1)), QStringLiteral("Dateiname"));
    QCOMPARE(NameOf(label(3)), QStringLiteral("Datensätze"));
    QCOMPARE(NameOf(label(4)), QStringLiteral("Ordner: ") + p.dir.path() + QLatin1Char('/'));
    QVERIFY(NameOf(label(5)).endsWith(QStringLiteral(" Bytes frei")));
    QCOMPARE(NameOf(label(6)), QStringLiteral("1"));
    QCOMPARE(DescriptionOf(label(6)), QStringLiteral("Aktuelle Position"));

    p.key(AdrSeg::Titel, Qt::Key_PageDown);
    QCOMPARE(NameOf(label(6)), QStringLiteral("2"));
    p.find<QAction>(QStringLiteral("M_DSEinfuegen"))->trigger();
    QCOMPARE(NameOf(label(2)), QStringLiteral("3"));

    // The status line reads its text, whatever it says at the moment.
    auto* status = p.find<QLabel>(QStringLiteral("Pan3DStatus"));
    Hover(p.find<QWidget>(QStringLiteral("BefMenueSymbol_8")), QPoint(5, 5));
    QCOMPARE(NameOf(status), QStringLiteral("Datensatz-Operation: Suchen eines Eintrages"));
    QCOMPARE(DescriptionOf(status), QStringLiteral("Statuszeile"));
}

void TestAccessibility::mainWindowNamesEveryControl()
{
    Program p;
    QVERIFY(p.startOn(Records({Person(QStringLiteral("Albers"))})));
    const QStringList problems = Problems(p.window.get());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QCOMPARE(NameOf(p.box(AdrSeg::Plz)), QStringLiteral("Plz"));
}

// The range boxes are named by their captions, the delimiter box by its frame.
void TestAccessibility::selectionPaneNamesItsBoxes()
{
    frmAdrAuswahl dialog(QStringLiteral("Vennacor"));
    QStringList problems;
    QString from, to, delimiter;
    RunModal([&] { dialog.runCommand(2, QStringLiteral("KUNDEN.WDB"), 5); },
             [&](QWidget* modal) {
                 problems = Problems(modal);
                 from = NameOf(modal->findChild<QWidget*>(QStringLiteral("TxtExportVonBis_0")));
                 to = NameOf(modal->findChild<QWidget*>(QStringLiteral("TxtExportVonBis_1")));
                 delimiter = NameOf(modal->findChild<QWidget*>(QStringLiteral("TxtExportTrZeichen")));
             });
    QCOMPARE(problems, QStringList());
    QCOMPARE(from, QStringLiteral("Export von:"));
    QCOMPARE(to, QStringLiteral("bis:"));
    QCOMPARE(delimiter, QStringLiteral("Trennzeichen"));
}

// The import pane's target panels are named by their segments and give the
// assigned source field as their value; the marked one is selected.
void TestAccessibility::importPaneNamesItsPanels()
{
    QTemporaryDir dir;
    const QString source = dir.path() + QStringLiteral("/LISTE.DAT");
    QVERIFY(Write(source, "Nr;Firma\r\n1;Muster\r\n"));
    ScriptedPrompter prompter;
    Database db(prompter);
    frmAdrAuswahl dialog(QStringLiteral("Vennacor"));
    frmAdrAuswahl::ImportRequest request;
    request.location = dir.path() + QLatin1Char('/');
    request.name = QStringLiteral("LISTE.DAT");
    request.title = QStringLiteral("Import von LISTE.DAT");
    request.db = &db;
    request.prompter = &prompter;
    QStringList problems;
    QStringList names;
    QString value, description;
    bool selected = false;
    QString pressed;
    QAccessible::Role role = QAccessible::NoRole;
    RunModal([&] { dialog.runImport(21, request); },
             [&](QWidget* modal) {
                 problems = Problems(modal);
                 for (int i = 1; i <= 15; ++i)
                     names << NameOf(modal->findChild<QWidget*>(QStringLiteral("PanDBKFelder_%1").arg(i)));
                 auto* list = modal->findChild<QWidget*>(QStringLiteral("KopffeldListe"));
                 QWidget* firma = modal->findChild<QWidget*>(QStringLiteral("PanDBKFelder_5"));
                 QTest::mouseClick(firma, Qt::LeftButton);
                 QTest::keyClick(list, Qt::Key_End);
                 QTest::keyClick(list, Qt::Key_Return);
                 QAccessibleInterface* a = Accessible(firma);
                 role = a->role();
                 value = a->text(QAccessible::Value);
                 description = a->text(QAccessible::Description);
                 selected = a->state().selected;
                 // A screen reader's press assigns the selected entry too.
                 QWidget* titel = modal->findChild<QWidget*>(QStringLiteral("PanDBKFelder_1"));
                 QAccessibleActionInterface* press = Accessible(titel)->actionInterface();
                 QVERIFY(press);
                 press->doAction(QAccessibleActionInterface::pressAction());
                 pressed = Accessible(titel)->text(QAccessible::Description);
             });
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QCOMPARE(names, (QStringList{"Titel", "Vorname", "Nachname", "Anrede", "Firma 1", "Firma 2", "Firma 3", "Straße",
                                 "Postfach", "Postleitzahl", "Ort", "Land", "Telefon", "Telefax", "Notiz"}));
    QCOMPARE(role, QAccessible::Button);
    QCOMPARE(pressed, QStringLiteral("Firma"));
    QCOMPARE(value, QStringLiteral("Firma"));
    QCOMPARE(description, QStringLiteral("Firma"));
    QVERIFY(selected);
}

void TestAccessibility::dialogsNameEveryControl()
{
    {
        OverviewContext context;
        context.mainCaption = QStringLiteral("Vennacor");
        ScriptedPrompter prompter;
        frmAdrListe overview(prompter, context);
        QCOMPARE(Problems(&overview), QStringList());
    }
    {
        // Each pane of the shared dialog window while it is shown: the search
        // box is named by its prompt, the list by its heading.
        frmCmnDlg common;
        common.AddListEntry(QStringLiteral("Kunden"), 1);
        const std::array<std::function<void()>, 3> panes = {
            [&] { common.ChooseSpecialChar(); }, [&] { common.AskSearchTerm(QString()); },
            [&] { common.ChooseFromList(QStringLiteral("Auswahl"), QStringLiteral("Bitte wählen Sie:")); }};
        QStringList problems;
        QString searchName, listName;
        for (const auto& open : panes)
            RunModal(open, [&](QWidget* modal) {
                problems << Problems(modal);
                if (auto* box = modal->findChild<QWidget*>(QStringLiteral("TxtQuery")); box && box->isVisible())
                    searchName = NameOf(box);
                if (auto* list = modal->findChild<QWidget*>(QStringLiteral("LstAuswahl")); list && list->isVisible())
                    listName = NameOf(list);
            });
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QCOMPARE(searchName, QStringLiteral("Bitte geben Sie den zu suchenden Begriff ein:"));
        QCOMPARE(listName, QStringLiteral("Bitte wählen Sie:"));
    }
    {
        SysInfo::Facts facts;
        facts.system = QStringLiteral("Debian GNU/Linux 12 (bookworm)  6.01");
        facts.processor = QStringLiteral("AMD EPYC");
        facts.totalPhysical = quint64(8) << 30;
        facts.freePhysical = quint64(2) << 30;
        facts.swapInUse = 0;
        facts.currentFolder = QStringLiteral("/home/anna/");
        facts.configFolder = QStringLiteral("/home/anna/.config/");
        facts.systemFolder = QStringLiteral("/usr/lib/x86_64-linux-gnu/");
        frmSysInfo info(facts, nullptr);
        QCOMPARE(Problems(&info), QStringList());
        // Each value after its caption.
        const QString values = NameOf(info.findChild<QLabel*>(QStringLiteral("BezSysInfo_1")));
        QVERIFY2(values.contains(QStringLiteral("Prozessor-Typ: AMD EPYC")), qPrintable(values));
        QVERIFY2(values.contains(QStringLiteral("Aktuelles Verzeichnis: /home/anna")), qPrintable(values));
    }
    {
        QTemporaryDir dir;
        frmVerzWahl folders(nullptr, {QStringLiteral("/")}, dir.path());
        QCOMPARE(Problems(&folders), QStringList());
    }
    {
        frmTitel title;
        QCOMPARE(Problems(&title), QStringList());
    }
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
