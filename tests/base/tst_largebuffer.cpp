// The memory a whole data file is read into: every byte of the room asked
// for can be written and read back, at sizes below, at and above the pieces
// the system maps, and the room moves with its owner.

#include "LargeBuffer.h"

#include <QTest>

#include <cstddef>
#include <utility>

class TestLargeBuffer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyByteHolds_data();
    void everyByteHolds();
    void roomMovesAndGoes();
};

void TestLargeBuffer::everyByteHolds_data()
{
    QTest::addColumn<qulonglong>("size");
    QTest::newRow("one byte") << qulonglong(1);
    QTest::newRow("a small block") << qulonglong(4096);
    QTest::newRow("just under 2 MiB") << qulonglong((2u << 20) - 1);
    QTest::newRow("a whole data file") << qulonglong(20000 * 450);
}

void TestLargeBuffer::everyByteHolds()
{
    QFETCH(qulonglong, size);
    LargeBuffer buffer;
    QVERIFY(buffer.allocate(size));
    QCOMPARE(buffer.size(), std::size_t(size));
    QVERIFY(buffer.data());
    for (std::size_t i = 0; i < size; ++i)
        buffer.data()[i] = char(i * 7 + i / 4096);
    for (std::size_t i = 0; i < size; ++i)
        if (buffer.data()[i] != char(i * 7 + i / 4096))
            QFAIL(qPrintable(QStringLiteral("byte %1").arg(i)));
}

void TestLargeBuffer::roomMovesAndGoes()
{
    LargeBuffer first(9000000);
    first.data()[8999999] = 'x';
    char* const at = first.data();
    LargeBuffer second(std::move(first));
    QCOMPARE(second.data(), at);
    QCOMPARE(second.data()[8999999], 'x');
    QVERIFY(!first.data());
    QCOMPARE(first.size(), std::size_t(0));

    LargeBuffer third(100);
    third = std::move(second);
    QCOMPARE(third.data(), at);
    QCOMPARE(third.size(), std::size_t(9000000));

    // A new room replaces the old one; no room at all is no memory.
    QVERIFY(third.allocate(300000));
    third.data()[299999] = 'y';
    QCOMPARE(third.size(), std::size_t(300000));
    QVERIFY(third.allocate(0));
    QVERIFY(!third.data());
    third.release();
    QCOMPARE(third.size(), std::size_t(0));
}

QTEST_APPLESS_MAIN(TestLargeBuffer)
#include "tst_largebuffer.moc"
