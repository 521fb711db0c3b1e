// Building export lines byte by byte: the moves and scans that take a value
// in chunks give what a byte-by-byte copy gives, at every length a value can
// have and with the byte to replace at every place, and never write beyond
// the bytes they write.

#include "LineBuilder.h"

#include <QTest>

#include <memory>

class TestLineBuilder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyLengthAndPlace();
};

namespace {

// What escaped() writes, byte by byte.
QByteArray Expected(QByteArrayView value, char special, QByteArrayView replacement)
{
    QByteArray out;
    for (const char c : value) {
        if (c == '\0')
            out += ' ';
        else if (special != 0 && c == special)
            out += replacement.toByteArray();
        else
            out += c;
    }
    return out;
}

} // namespace

void TestLineBuilder::everyLengthAndPlace()
{
    // Each value has memory of exactly its length (a read beyond it shows in
    // the sanitizer runs); the room written into is followed by guard bytes.
    for (int length = 0; length <= 40; ++length)
        for (int at = -1; at < length; ++at)
            for (const char odd : {'\0', '"', ';', 'x'}) {
                const std::unique_ptr<char[]> memory(new char[size_t(length)]);
                for (int i = 0; i < length; ++i)
                    memory[size_t(i)] = char('a' + (i % 26));
                if (at >= 0)
                    memory[size_t(at)] = odd;
                const QByteArrayView value(memory.get(), length);
                const QByteArray source = value.toByteArray();
                const QString where = QStringLiteral("length %1, byte %2 at %3").arg(length).arg(int(odd)).arg(at);

                QByteArray room(3 * length + 2 + 16, '#');
                ByteWriter plain(room.data());
                plain.put(value);
                QCOMPARE(QByteArray(room.constData(), plain.end() - room.constData()), source);
                QVERIFY2(room.mid(length).count('#') == room.size() - length, qPrintable(where));

                room.fill('#');
                ByteWriter quoted(room.data());
                quoted.quoted(value);
                const QByteArray expected = '"' + Expected(value, '"', "\"\"") + '"';
                QVERIFY2(QByteArray(room.constData(), quoted.end() - room.constData()) == expected, qPrintable(where));
                QVERIFY2(room.mid(expected.size()).count('#') == room.size() - expected.size(), qPrintable(where));

                room.fill('#');
                ByteWriter merge(room.data());
                merge.escaped(value, ';', "\";\"");
                QVERIFY2(QByteArray(room.constData(), merge.end() - room.constData()) == Expected(value, ';', "\";\""),
                         qPrintable(where));
            }
}

QTEST_APPLESS_MAIN(TestLineBuilder)
#include "tst_linebuilder.moc"
