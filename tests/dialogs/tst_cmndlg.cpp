// The shared dialog window as a user drives it: the special-character list,
// the search prompt and the selection list, each shown modally and worked
// with keys and the mouse; and the two small shared helpers.

#include "CommonHelpers.h"
#include "ModalSteps.h"
#include "UserInput.h"
#include "frmCmnDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <functional>

namespace {

QWidget* Focused()
{
    return QApplication::focusWidget();
}

// A key typed where the focus is, as the user types it.
void Key(Qt::Key key)
{
    QWidget* target = Focused();
    QVERIFY2(target, "no control has the focus");
    QTest::keyClick(target, key);
}

void TypeText(const QString& text)
{
    QWidget* target = Focused();
    QVERIFY2(target, "no control has the focus");
    // Plain ASCII with its key code (the space bar is Key_Space); umlauts
    // as text only, which keyClick cannot send.
    for (QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(target, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

QPoint ItemCentre(QListWidget* list, int row)
{
    return list->visualItemRect(list->item(row)).center();
}

// Press, release, the second press that the system reports as a double-click, release.
void DoubleClick(QListWidget* list, int row)
{
    const QPoint at = ItemCentre(list, row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    if (list->isVisible())
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
}

QStringList ListTexts(QWidget* dialog)
{
    QStringList texts;
    auto* list = In<QListWidget>(dialog, "LstAuswahl");
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// The user's steps in the dialog's next modal run, once it is the active
// window; a dialog the steps leave open (a failed check) is cancelled, so
// that a failure cannot hang the test, and leftOpen() tells.
ModalSteps InDialog(frmCmnDlg& dialog, std::function<void()> steps, CallPlace where = CallPlace::current())
{
    return ModalSteps([steps = std::move(steps)](QWidget*) { steps(); },
                      [&dialog](QWidget* modal) { return modal == &dialog; }, ModalSteps::Required,
                      ModalSteps::ActivateFirst | ModalSteps::CloseLeftOpen, where);
}

// A list of four entries; in list order: "adressen", "Äpfel", "Kunden", "Zahlen" (5).
void FillFourEntries(frmCmnDlg& dialog)
{
    dialog.ClearList();
    dialog.AddListEntry(QStringLiteral("Kunden"));
    dialog.AddListEntry(QStringLiteral("Zahlen"), 5);
    dialog.AddListEntry(QStringLiteral("adressen"));
    dialog.AddListEntry(QString::fromUtf8("Äpfel"));
}

} // namespace

class TestCmnDlg : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void specialCharacterList();
    void eachDialogShowsOnlyItsPane_data();
    void eachDialogShowsOnlyItsPane();
    void specialCharacterByKeys_data();
    void specialCharacterByKeys();
    void specialCharacterRemembersAndCancels();
    void searchTermRules();
    void searchCancelled_data();
    void searchCancelled();
    void listChoice_data();
    void listChoice();
    void listOrderAndChoiceLabel();
    void listKeptBetweenUses();
    void todayText_data();
    void todayText();
    void showHelpSendsF1ToFocusedControl();
};

void TestCmnDlg::specialCharacterList()
{
    frmCmnDlg dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("frmCmnDlg"));
    auto* combo = In<QComboBox>(&dialog, "CmbSonderzeichen");
    QVERIFY(combo);
    QVERIFY(!combo->isEditable());
    QCOMPARE(combo->count(), 92);
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(combo->itemText(0), QString::fromUtf8("  ¢   Zeichen-Nr. 162"));
    QCOMPARE(combo->itemData(0).toInt(), 162);
    QCOMPARE(combo->itemText(91), QString::fromUtf8("  ý   Zeichen-Nr. 253"));
    QCOMPARE(combo->itemData(91).toInt(), 253);
    // Each entry carries its own code: text and number agree all the way.
    for (int i = 0; i < combo->count(); ++i)
        QVERIFY(combo->itemText(i).endsWith(QStringLiteral("Zeichen-Nr. ") + QString::number(162 + i)));
    QCOMPARE(combo->itemText(0xE4 - 162), QString::fromUtf8("  ä   Zeichen-Nr. 228"));

    for (const char* name : {"PanSonderzeichen", "PanQuery", "PanAuswahlListe", "BezQuery", "TxtQuery",
                             "BezAuswahlListe_0", "BezAuswahlListe_1", "LstAuswahl"})
        QVERIFY2(dialog.findChild<QWidget*>(QLatin1String(name)), name);
    QCOMPARE(In<QPushButton>(&dialog, "BefQuery_1")->text(), QStringLiteral("&Abbrechen"));
    QCOMPARE(In<QPushButton>(&dialog, "BefAusWahlListe_1")->text(), QStringLiteral("&Weiter"));
    QCOMPARE(In<QPushButton>(&dialog, "BefAusWahlListe_0")->text(), QStringLiteral("&Abbruch"));
    const QFont heading = In<QLabel>(&dialog, "BezAuswahlListe_1")->font();
    QVERIFY(heading.bold() && heading.underline());
    QVERIFY(In<QLabel>(&dialog, "BezAuswahlListe_0")->frameShape() != QFrame::NoFrame);
    QVERIFY(dialog.paneFrame(frmCmnDlg::Pane::FilePrint));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
}

void TestCmnDlg::eachDialogShowsOnlyItsPane_data()
{
    QTest::addColumn<int>("pane");
    QTest::addColumn<QString>("title");
    QTest::newRow("special character") << int(frmCmnDlg::Pane::Sonderzeichen) << QStringLiteral("Sonderzeichen");
    QTest::newRow("search") << int(frmCmnDlg::Pane::Query) << QStringLiteral("Suchen");
    QTest::newRow("list") << int(frmCmnDlg::Pane::AuswahlListe) << QStringLiteral("Tabelle wählen");
    QTest::newRow("print font") << int(frmCmnDlg::Pane::FilePrint) << QStringLiteral("Drucken");
}

void TestCmnDlg::eachDialogShowsOnlyItsPane()
{
    QFETCH(int, pane);
    QFETCH(QString, title);
    const auto shown = static_cast<frmCmnDlg::Pane>(pane);
    frmCmnDlg dialog;
    FillFourEntries(dialog);
    QString sawTitle;
    QStringList visiblePanes;
    bool fits = false;
    bool centred = false;
    auto run = InDialog(dialog, [&] {
        sawTitle = dialog.windowTitle();
        for (const char* name : {"PanSonderzeichen", "PanQuery", "PanFilePrint", "PanAuswahlListe"}) {
            if (In<QFrame>(&dialog, name)->isVisible())
                visiblePanes << QLatin1String(name);
        }
        fits = dialog.size() == dialog.paneFrame(shown)->size() && dialog.paneFrame(shown)->pos() == QPoint(0, 0);
        const QPoint middle = dialog.screen()->availableGeometry().center();
        centred = (dialog.frameGeometry().center() - middle).manhattanLength() <= 2;
        dialog.reject();
    });
    switch (shown) {
    case frmCmnDlg::Pane::Sonderzeichen:
        QVERIFY(!dialog.ChooseSpecialChar());
        break;
    case frmCmnDlg::Pane::Query:
        QVERIFY(!dialog.AskSearchTerm(QString()));
        break;
    case frmCmnDlg::Pane::FilePrint:
        QVERIFY(!dialog.AskPrintFont([] { return QFont(); }, {}));
        break;
    default:
        QVERIFY(!dialog.ChooseFromList(title, QStringLiteral("Tabellen:")));
        break;
    }
    QVERIFY(!run.leftOpen());
    QCOMPARE(sawTitle, title);
    QCOMPARE(visiblePanes, QStringList{dialog.paneFrame(shown)->objectName()});
    QVERIFY(fits);
    QVERIFY(centred);
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.visiblePane());
}

void TestCmnDlg::specialCharacterByKeys_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("code");
    QTest::newRow("down twice") << QList<int>{Qt::Key_Down, Qt::Key_Down} << QString() << 164;
    QTest::newRow("typed letters ignored") << QList<int>{Qt::Key_Down} << QStringLiteral("aZ ö") << 163;
    QTest::newRow("end, then left") << QList<int>{Qt::Key_End, Qt::Key_Left} << QString() << 252;
    QTest::newRow("right, up, home") << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Up, Qt::Key_Home} << QString()
                                     << 162;
}

void TestCmnDlg::specialCharacterByKeys()
{
    QFETCH(QList<int>, keys);
    QFETCH(QString, typed);
    QFETCH(int, code);
    frmCmnDlg dialog;
    bool focusOnOk = false;
    auto shown = InDialog(dialog, [&] {
        QCOMPARE(Focused()->objectName(), QStringLiteral("CmbSonderzeichen"));
        for (int key : keys)
            Key(Qt::Key(key));
        TypeText(typed);
        QVERIFY(dialog.isVisible());
        Key(Qt::Key_Return); // to "&OK"
        focusOnOk = Focused() && Focused()->objectName() == QStringLiteral("BefSonderzeichen_0");
        Key(Qt::Key_Return); // presses it
    });
    const std::optional<QChar> chosen = dialog.ChooseSpecialChar();
    QVERIFY(!shown.leftOpen());
    QVERIFY(focusOnOk);
    QVERIFY(chosen);
    QCOMPARE(chosen->unicode(), QString::fromLatin1(QByteArray(1, char(code))).at(0).unicode());
}

void TestCmnDlg::specialCharacterRemembersAndCancels()
{
    frmCmnDlg dialog;
    auto shown = InDialog(dialog, [&] {
        Key(Qt::Key_Down); // 163 "£"
        Click(&dialog, "BefSonderzeichen_0");
    });
    QCOMPARE(dialog.ChooseSpecialChar(), std::optional<QChar>(QChar(0xA3)));

    // Opened again: the last choice; Esc in the list only moves to "&Abbrechen".
    QString shownAgain;
    bool openAfterEsc = false;
    QString focusAfterEsc;
    shown = InDialog(dialog, [&] {
        shownAgain = In<QComboBox>(&dialog, "CmbSonderzeichen")->currentText();
        Key(Qt::Key_Escape);
        openAfterEsc = dialog.isVisible();
        focusAfterEsc = Focused() ? Focused()->objectName() : QString();
        Key(Qt::Key_Return);
    });
    QVERIFY(!dialog.ChooseSpecialChar());
    QVERIFY(!shown.leftOpen());
    QCOMPARE(shownAgain, QString::fromUtf8("  £   Zeichen-Nr. 163"));
    QVERIFY(openAfterEsc);
    QCOMPARE(focusAfterEsc, QStringLiteral("BefSonderzeichen_1"));

    // The mouse on "&Abbrechen" cancels too, and keeps the choice for next time.
    shown = InDialog(dialog, [&] {
        Key(Qt::Key_Down);
        Click(&dialog, "BefSonderzeichen_1");
    });
    QVERIFY(!dialog.ChooseSpecialChar());
    QVERIFY(!shown.leftOpen());
    QCOMPARE(In<QComboBox>(&dialog, "CmbSonderzeichen")->currentData().toInt(), 164);
}

void TestCmnDlg::searchTermRules()
{
    frmCmnDlg dialog;

    // A proposed term: shown whole and selected; the mouse confirms it.
    QString selected;
    QString prompt;
    QString confirmCaption;
    auto shown = InDialog(dialog, [&] {
        QCOMPARE(Focused()->objectName(), QStringLiteral("TxtQuery"));
        selected = In<QLineEdit>(&dialog, "TxtQuery")->selectedText();
        prompt = In<QLabel>(&dialog, "BezQuery")->text();
        confirmCaption = In<QPushButton>(&dialog, "BefQuery_0")->text();
        Click(&dialog, "BefQuery_0");
    });
    QCOMPARE(dialog.AskSearchTerm(QStringLiteral("Meier")), std::optional<QString>(QStringLiteral("Meier")));
    QVERIFY(!shown.leftOpen());
    QCOMPARE(selected, QStringLiteral("Meier"));
    QCOMPARE(prompt, QStringLiteral("Bitte geben Sie den zu suchenden Begriff ein:"));
    QCOMPARE(confirmCaption, QStringLiteral("Suchen"));

    // No proposal: the last term, selected, so typing replaces it; Enter confirms.
    shown = InDialog(dialog, [&] {
        selected = In<QLineEdit>(&dialog, "TxtQuery")->selectedText();
        TypeText(QString::fromUtf8("Müller"));
        Key(Qt::Key_Return);
    });
    QCOMPARE(dialog.AskSearchTerm(QString()), std::optional<QString>(QString::fromUtf8("Müller")));
    QVERIFY(!shown.leftOpen());
    QCOMPARE(selected, QStringLiteral("Meier"));

    // An emptied box confirmed is an empty term, not a cancel.
    shown = InDialog(dialog, [&] {
        selected = In<QLineEdit>(&dialog, "TxtQuery")->selectedText();
        Key(Qt::Key_Backspace);
        Click(&dialog, "BefQuery_0");
    });
    QCOMPARE(dialog.AskSearchTerm(QString()), std::optional<QString>(QString()));
    QVERIFY(!shown.leftOpen());
    QCOMPARE(selected, QString::fromUtf8("Müller"));
}

void TestCmnDlg::searchCancelled_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Abbrechen") << false;
    QTest::newRow("Esc") << true;
}

void TestCmnDlg::searchCancelled()
{
    QFETCH(bool, byEscape);
    frmCmnDlg dialog;
    auto shown = InDialog(dialog, [&] {
        TypeText(QStringLiteral("Neu"));
        if (byEscape)
            Key(Qt::Key_Escape);
        else
            Click(&dialog, "BefQuery_1");
    });
    QVERIFY(!dialog.AskSearchTerm(QStringLiteral("Alt")));
    QVERIFY(!shown.leftOpen());
    // The box keeps what was typed, and it is proposed next time.
    shown = InDialog(dialog, [&] { Key(Qt::Key_Enter); });
    QCOMPARE(dialog.AskSearchTerm(QString()), std::optional<QString>(QStringLiteral("Neu")));
    QVERIFY(!shown.leftOpen());
}

void TestCmnDlg::listChoice_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<std::optional<QString>>("result");
    QTest::newRow("untouched: the first entry") << "Weiter" << std::optional<QString>(QStringLiteral("adressen"));
    QTest::newRow("number 5: space and number") << "down 3, Weiter" << std::optional<QString>(QStringLiteral(" 5"));
    QTest::newRow("no number: the text") << "down 1, Weiter" << std::optional<QString>(QString::fromUtf8("Äpfel"));
    QTest::newRow("double-click") << "double-click 2" << std::optional<QString>(QStringLiteral("Kunden"));
    QTest::newRow("double-click numbered") << "double-click 3" << std::optional<QString>(QStringLiteral(" 5"));
    QTest::newRow("click, then Enter") << "click 2, Enter" << std::optional<QString>(QStringLiteral("Kunden"));
    QTest::newRow("Abbruch") << "click 2, Abbruch" << std::optional<QString>();
    QTest::newRow("Esc") << "click 2, Esc" << std::optional<QString>();
}

void TestCmnDlg::listChoice()
{
    QFETCH(QString, action);
    QFETCH(std::optional<QString>, result);
    frmCmnDlg dialog;
    FillFourEntries(dialog);
    auto shown = InDialog(dialog, [&] {
        auto* list = In<QListWidget>(&dialog, "LstAuswahl");
        for (const QString& step : action.split(QStringLiteral(", "))) {
            const QStringList words = step.split(QLatin1Char(' '));
            if (words[0] == QLatin1String("Weiter")) {
                Click(&dialog, "BefAusWahlListe_1");
            } else if (words[0] == QLatin1String("Abbruch")) {
                Click(&dialog, "BefAusWahlListe_0");
            } else if (words[0] == QLatin1String("Enter")) {
                Key(Qt::Key_Return);
            } else if (words[0] == QLatin1String("Esc")) {
                Key(Qt::Key_Escape);
            } else if (words[0] == QLatin1String("down")) {
                for (int i = 0; i < words[1].toInt(); ++i)
                    Key(Qt::Key_Down);
            } else if (words[0] == QLatin1String("click")) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, ItemCentre(list, words[1].toInt()));
            } else if (words[0] == QLatin1String("double-click")) {
                DoubleClick(list, words[1].toInt());
            }
        }
    });
    QCOMPARE(dialog.ChooseFromList(QStringLiteral("Import"), QStringLiteral("Tabellen:")), result);
    QVERIFY(!shown.leftOpen());
}

void TestCmnDlg::listOrderAndChoiceLabel()
{
    frmCmnDlg dialog;
    // German alphabetical order, case ignored; equal texts keep their order.
    for (const char* text : {"Zander", "müller", "Otto", "Bach", "Müller", "Öhringen", "ähnlich"})
        dialog.AddListEntry(QString::fromUtf8(text));
    QCOMPARE(ListTexts(&dialog), QString::fromUtf8("ähnlich Bach müller Müller Öhringen Otto Zander").split(' '));

    QStringList labels;
    QString heading;
    auto shown = InDialog(dialog, [&] {
        auto* choice = In<QLabel>(&dialog, "BezAuswahlListe_0");
        auto* list = In<QListWidget>(&dialog, "LstAuswahl");
        heading = In<QLabel>(&dialog, "BezAuswahlListe_1")->text();
        labels << choice->text();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, ItemCentre(list, 4));
        labels << choice->text();
        Key(Qt::Key_Down);
        labels << choice->text();
        Key(Qt::Key_Home);
        labels << choice->text();
        Key(Qt::Key_End);
        labels << choice->text();
        Click(&dialog, "BefAusWahlListe_1");
    });
    QCOMPARE(dialog.ChooseFromList(QStringLiteral("Auswahl"), QStringLiteral("Bitte wählen:")),
             std::optional<QString>(QStringLiteral("Zander")));
    QVERIFY(!shown.leftOpen());
    QCOMPARE(heading, QString::fromUtf8("Bitte wählen:"));
    QCOMPARE(labels, QString::fromUtf8("ähnlich Öhringen Otto ähnlich Zander").split(' '));
}

void TestCmnDlg::listKeptBetweenUses()
{
    frmCmnDlg dialog;
    FillFourEntries(dialog);
    auto shown = InDialog(dialog, [&] {
        Key(Qt::Key_Down);
        Key(Qt::Key_Down); // "Kunden"
        Click(&dialog, "BefAusWahlListe_0");
    });
    QVERIFY(!dialog.ChooseFromList(QStringLiteral("Import"), QStringLiteral("Tabellen:")));

    // Not refilled: the same entries, the same selection, shown in the label.
    QString label;
    shown = InDialog(dialog, [&] {
        label = In<QLabel>(&dialog, "BezAuswahlListe_0")->text();
        Click(&dialog, "BefAusWahlListe_1");
    });
    QCOMPARE(dialog.ChooseFromList(QStringLiteral("Import"), QStringLiteral("Tabellen:")),
             std::optional<QString>(QStringLiteral("Kunden")));
    QVERIFY(!shown.leftOpen());
    QCOMPARE(label, QStringLiteral("Kunden"));
    QCOMPARE(ListTexts(&dialog).size(), 4);

    // Cleared: nothing to choose, "&Weiter" gives no entry.
    dialog.ClearList();
    shown = InDialog(dialog, [&] {
        label = In<QLabel>(&dialog, "BezAuswahlListe_0")->text();
        Click(&dialog, "BefAusWahlListe_1");
    });
    QVERIFY(!dialog.ChooseFromList(QStringLiteral("Import"), QStringLiteral("Tabellen:")));
    QVERIFY(!shown.leftOpen());
    QCOMPARE(label, QString());
}

void TestCmnDlg::todayText_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("text");
    QTest::newRow("1 March 2024") << QDate(2024, 3, 1) << QStringLiteral("01.03.2024");
    QTest::newRow("31 December 1999") << QDate(1999, 12, 31) << QStringLiteral("31.12.1999");
    QTest::newRow("year before 1000") << QDate(987, 6, 5) << QStringLiteral("05.06.0987");
}

void TestCmnDlg::todayText()
{
    QFETCH(QDate, date);
    QFETCH(QString, text);
    QCOMPARE(TodayText(date), text);
}

void TestCmnDlg::showHelpSendsF1ToFocusedControl()
{
    class KeyRecorder : public QLineEdit {
    public:
        QList<int> pressed;

    protected:
        void keyPressEvent(QKeyEvent* event) override
        {
            pressed << event->key();
            QLineEdit::keyPressEvent(event);
        }
    };
    QWidget window;
    auto* box = new KeyRecorder;
    box->setParent(&window);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());

    ShowHelp();
    QVERIFY(box->pressed.isEmpty()); // queued, like a typed key
    QTRY_COMPARE(box->pressed, QList<int>{Qt::Key_F1});
}

QTEST_MAIN(TestCmnDlg)
#include "tst_cmndlg.moc"
