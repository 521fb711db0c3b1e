// The segment scans of the exports against their plain definitions, for
// every length and every place of the last text byte or of a hit, and read
// at the very end of readable memory, where a byte read past the run would
// stop the test.

#include "ByteScan.h"

#include <QTest>

#include <sys/mman.h>
#include <unistd.h>

namespace {

qsizetype PlainTrimmedLength(QByteArrayView bytes)
{
    qsizetype n = bytes.size();
    while (n > 0 && (bytes[n - 1] == ' ' || bytes[n - 1] == '\0'))
        --n;
    return n;
}

// Room of two pages whose second cannot be read: a run placed to end at the
// first page's end has nothing readable after it.
class GuardedRun {
public:
    GuardedRun()
    {
        page_ = ::sysconf(_SC_PAGESIZE);
        void* at = ::mmap(nullptr, size_t(2 * page_), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        QVERIFY(at != MAP_FAILED);
        base_ = static_cast<char*>(at);
        QVERIFY(::mprotect(base_ + page_, size_t(page_), PROT_NONE) == 0);
    }
    ~GuardedRun() { ::munmap(base_, size_t(2 * page_)); }
    // The run's bytes, ending where the readable memory ends.
    char* place(qsizetype size) { return base_ + page_ - size; }

private:
    char* base_ = nullptr;
    qsizetype page_ = 0;
};

} // namespace

class TestByteScan : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void trimmedLengthOfEveryShape();
    void containsAtEveryPlace();
    void indexOfEitherFindsTheFirst();
};

void TestByteScan::trimmedLengthOfEveryShape()
{
    GuardedRun guarded;
    // Text bytes that share all but one bit with the fill bytes.
    const char texts[] = {'a', '\xA0', '@', '\x80', '\x01', '\xE0'};
    for (qsizetype size = 0; size <= 50; ++size) {
        char* run = guarded.place(size);
        for (qsizetype last = -1; last < size; ++last) {
            for (const char text : texts) {
                // Text up to last, then fill of blanks and NULs in turn.
                for (qsizetype i = 0; i < size; ++i)
                    run[i] = i <= last ? (i == last ? text : 'x') : (i % 3 == 0 ? '\0' : ' ');
                const QByteArrayView bytes(run, size);
                QCOMPARE(ByteScan::TrimmedLength(bytes), PlainTrimmedLength(bytes));
                QCOMPARE(ByteScan::TrimmedLength(bytes), last + 1);
            }
        }
    }
}

void TestByteScan::containsAtEveryPlace()
{
    GuardedRun guarded;
    for (qsizetype size = 0; size <= 50; ++size) {
        char* run = guarded.place(size);
        std::fill_n(run, size, 'x');
        QVERIFY(!ByteScan::Contains(QByteArrayView(run, size), '"', '\0'));
        for (qsizetype hit = 0; hit < size; ++hit) {
            for (const char c : {'"', '\0'}) {
                run[hit] = c;
                QVERIFY2(ByteScan::Contains(QByteArrayView(run, size), '"', '\0'),
                         qPrintable(QStringLiteral("size %1, hit at %2").arg(size).arg(hit)));
                QVERIFY(!ByteScan::Contains(QByteArrayView(run, size), ';', ','));
                run[hit] = 'x';
            }
        }
    }
}

// The first of the two bytes, with the other one (or the same) after it,
// as a line's end is found: CR and LF.
void TestByteScan::indexOfEitherFindsTheFirst()
{
    GuardedRun guarded;
    for (qsizetype size = 0; size <= 50; ++size) {
        char* run = guarded.place(size);
        std::fill_n(run, size, 'x');
        QCOMPARE(ByteScan::IndexOfEither(QByteArrayView(run, size), '\r', '\n'), size);
        for (qsizetype hit = 0; hit < size; ++hit) {
            for (const char c : {'\r', '\n'}) {
                run[hit] = c;
                if (hit + 1 < size)
                    run[size - 1] = c == '\r' ? '\n' : '\r';
                QVERIFY2(ByteScan::IndexOfEither(QByteArrayView(run, size), '\r', '\n') == hit,
                         qPrintable(QStringLiteral("size %1, hit at %2").arg(size).arg(hit)));
                std::fill_n(run, size, 'x');
            }
        }
    }
}

QTEST_APPLESS_MAIN(TestByteScan)
#include "tst_bytescan.moc"
