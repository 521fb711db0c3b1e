// The title window: its banded background, texts and fonts, its outline,
// and the refusal of a second instance.

#include "ScriptedPrompter.h"
#include "SingleInstance.h"
#include "frmTitel.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {

QString UniqueName()
{
    return QStringLiteral("VennacorTitelTest-%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(QString::fromLatin1(QTest::currentTestFunction()));
}

QLabel* Label(const QWidget& window, int index)
{
    return window.findChild<QLabel*>(QStringLiteral("BezTitel_%1").arg(index));
}

} // namespace

class TestTitel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void backgroundBands_data();
    void backgroundBands();
    void textsFontsAndColours();
    void roundedBorderlessWindow();
    void loadShowsWindowCentred();
    void secondInstanceIsRefused();
};

void TestTitel::backgroundBands_data()
{
    // 235 pixels / 70 bands = 3 pixels per band; 25 rows below the bands.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("red");
    QTest::newRow("band 1, first row") << 0 << 128;
    QTest::newRow("band 1, last row") << 2 << 128;
    QTest::newRow("band 2") << 3 << 126;
    QTest::newRow("band 35") << 102 << 60;
    QTest::newRow("band 64") << 189 << 2;
    QTest::newRow("band 65 is red 0") << 192 << 0;
    QTest::newRow("band 66 would be below 0") << 195 << 0;
    QTest::newRow("band 70") << 209 << 0;
    QTest::newRow("rest below the bands") << 210 << 0;
    QTest::newRow("last row") << 234 << 0;
}

void TestTitel::backgroundBands()
{
    QFETCH(int, row);
    QFETCH(int, red);
    frmTitel window;
    const QImage picture = window.grab().toImage();
    QCOMPARE(picture.size(), QSize(frmTitel::kWidth, frmTitel::kHeight));
    // The bands run the full width; look beside the texts and at both edges.
    for (int x : {0, 30, frmTitel::kWidth - 1})
        QCOMPARE(QColor(picture.pixel(x, row)), QColor(red, 0, 0));
}

void TestTitel::textsFontsAndColours()
{
    frmTitel window;
    const QString title = QStringLiteral("Vennacor\nLumo!");
    const QString version = QStringLiteral("Version %1.%2").arg(VENNACOR_VERSION_MAJOR).arg(VENNACOR_VERSION_MINOR);
    const struct {
        QString text;
        QColor color;
        qreal points;
    } expected[3] = {
        {title, QColor(255, 255, 0), 18}, {title, QColor(0, 0, 0), 18}, {version, QColor(128, 0, 0), 13.5}};

    for (int i = 0; i < 3; ++i) {
        QLabel* label = Label(window, i);
        QVERIFY2(label, qPrintable(QStringLiteral("BezTitel_%1").arg(i)));
        QCOMPARE(label->text(), expected[i].text);
        QCOMPARE(label->font().family(), QStringLiteral("Times New Roman"));
        QVERIFY(label->font().bold());
        QCOMPARE(label->font().pointSizeF(), expected[i].points);
        QCOMPARE(label->palette().color(QPalette::WindowText), expected[i].color);
        QVERIFY(label->alignment() & Qt::AlignHCenter);
        QVERIFY(!label->autoFillBackground());
    }
    QVERIFY(Label(window, 0)->wordWrap());
    // The shadow lies 60 twips right and 45 down, under the title.
    QCOMPARE(Label(window, 1)->geometry(), Label(window, 0)->geometry().translated(4, 3));
    const QObjectList children = window.children();
    QVERIFY(children.indexOf(Label(window, 1)) < children.indexOf(Label(window, 0)));
    // The version sits below the title.
    QVERIFY(Label(window, 2)->y() > Label(window, 0)->geometry().bottom() - 20);
}

void TestTitel::roundedBorderlessWindow()
{
    frmTitel window;
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(window.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QCOMPARE(window.size(), QSize(497, 235));

    const QRegion outline = window.mask();
    for (const QPoint inside :
         {QPoint(248, 117), QPoint(10, 0), QPoint(0, 10), QPoint(486, 234), QPoint(496, 224), QPoint(5, 5)})
        QVERIFY2(outline.contains(inside), qPrintable(QStringLiteral("%1,%2").arg(inside.x()).arg(inside.y())));
    for (const QPoint corner : {QPoint(0, 0), QPoint(496, 0), QPoint(0, 234), QPoint(496, 234), QPoint(1, 1)})
        QVERIFY2(!outline.contains(corner), qPrintable(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y())));
}

void TestTitel::loadShowsWindowCentred()
{
    ScriptedPrompter prompter;
    SingleInstance instance;
    const std::unique_ptr<frmTitel> window = frmTitel::Load(prompter, instance, UniqueName());
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(instance.isListening());
    QVERIFY(prompter.messages.isEmpty());
    const QRect area = window->screen()->availableGeometry();
    QVERIFY(qAbs(window->geometry().center().x() - area.center().x()) <= 1);
    QVERIFY(qAbs(window->geometry().center().y() - area.center().y()) <= 1);
}

void TestTitel::secondInstanceIsRefused()
{
    const QString name = UniqueName();
    SingleInstance running;
    QSignalSpy raised(&running, &SingleInstance::raiseRequested);
    QVERIFY(running.claim(name));
    QVERIFY2(
        running.isListening(),
        qPrintable(QStringLiteral("the running instance does not listen on %1").arg(SingleInstance::SocketPath(name))));

    ScriptedPrompter prompter;
    SingleInstance second;
    const std::unique_ptr<frmTitel> window = frmTitel::Load(prompter, second, name);
    QVERIFY(!window);
    QCOMPARE(prompter.messages.size(), 1);
    QCOMPARE(prompter.messages[0].text, QStringLiteral("Vennacor ist schon aktiv!"));
    QCOMPARE(prompter.messages[0].icon, MsgIcon::Information);
    QCOMPARE(prompter.messages[0].buttons, MsgButtons::Ok);
    QTRY_COMPARE(raised.count(), 1);
    // The second instance opened no window of its own.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows)
        QVERIFY(!qobject_cast<frmTitel*>(w));
}

QTEST_MAIN(TestTitel)
#include "tst_titel.moc"
