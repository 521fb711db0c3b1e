// Conversion between the Windows ("ANSI", Windows-1252) and DOS ("OEM", code
// page 850) character sets, and the Windows-1252 text codec.

#include "Charset.h"

#include <QTest>

#include <iconv.h>

class TestCharset : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ansiToOem_data();
    void ansiToOem();
    void oemToAnsiUnmappable_data();
    void oemToAnsiUnmappable();
    void wholeTextsKeepLengthAndRoundTrip();
    void everyPlaceOfARunConverts();
    void ansiCodecRoundTripsEveryByte();
    void ansiDecodesAsIconvDoes();
};

void TestCharset::ansiToOem_data()
{
    QTest::addColumn<uchar>("ansi");
    QTest::addColumn<uchar>("oem");
    QTest::addColumn<bool>("reversible");
    QTest::newRow("ä") << uchar(0xE4) << uchar(0x84) << true;
    QTest::newRow("ö") << uchar(0xF6) << uchar(0x94) << true;
    QTest::newRow("ü") << uchar(0xFC) << uchar(0x81) << true;
    QTest::newRow("Ä") << uchar(0xC4) << uchar(0x8E) << true;
    QTest::newRow("Ö") << uchar(0xD6) << uchar(0x99) << true;
    QTest::newRow("Ü") << uchar(0xDC) << uchar(0x9A) << true;
    QTest::newRow("ß") << uchar(0xDF) << uchar(0xE1) << true;
    QTest::newRow("é") << uchar(0xE9) << uchar(0x82) << true;
    QTest::newRow("§") << uchar(0xA7) << uchar(0xF5) << true;
    QTest::newRow("ASCII letter") << uchar('K') << uchar('K') << true;
    QTest::newRow("line feed") << uchar(0x0A) << uchar(0x0A) << true;
    QTest::newRow("€ is not in code page 850") << uchar(0x80) << uchar('?') << false;
    QTest::newRow("undefined byte 0x81") << uchar(0x81) << uchar('?') << false;
}

void TestCharset::ansiToOem()
{
    QFETCH(uchar, ansi);
    QFETCH(uchar, oem);
    QFETCH(bool, reversible);
    const QByteArray in(1, char(ansi));
    QCOMPARE(AnsiToOem(in), QByteArray(1, char(oem)));
    if (reversible)
        QCOMPARE(OemToAnsi(QByteArray(1, char(oem))), in);
}

void TestCharset::oemToAnsiUnmappable_data()
{
    QTest::addColumn<uchar>("oem");
    QTest::newRow("light shade") << uchar(0xB0);
    QTest::newRow("box corner") << uchar(0xC9);
    QTest::newRow("dotless i") << uchar(0xD5);
}

void TestCharset::oemToAnsiUnmappable()
{
    QFETCH(uchar, oem);
    QCOMPARE(OemToAnsi(QByteArray(1, char(oem))), QByteArray("?"));
}

void TestCharset::wholeTextsKeepLengthAndRoundTrip()
{
    const QString german = QStringLiteral("Größe Müller-Lüdenscheidt, Äpfel & Öl über Straße Nr. 12");
    const QByteArray ansi = Ansi::Encode(german);
    const QByteArray copy = ansi;
    const QByteArray oem = AnsiToOem(ansi);
    QCOMPARE(oem.size(), ansi.size());
    QCOMPARE(ansi, copy); // the argument is left alone
    QCOMPARE(OemToAnsi(oem), ansi);
    QCOMPARE(Ansi::Decode(OemToAnsi(oem)), german);

    // Unmappable characters keep their place, so the length never changes.
    const QByteArray mixed = QByteArray("a\x80\xE4\x81z");
    QCOMPARE(AnsiToOem(mixed), QByteArray("a?\x84?z"));
    QCOMPARE(AnsiToOem(QByteArray()), QByteArray());
}

void TestCharset::everyPlaceOfARunConverts()
{
    // Runs of plain ASCII are taken in chunks: a byte to convert at any
    // place of a run of any length (shorter and longer than the chunks,
    // starting anywhere in memory) converts like the byte alone, the rest
    // stays, in a copy and in place.
    const QByteArray oemOfE4 = AnsiToOem(QByteArray("\xE4"));
    const QByteArray pad(8, '.');
    for (int length = 1; length <= 40; ++length)
        for (int start = 0; start < 8; ++start)
            for (int at = 0; at < length; ++at) {
                QByteArray run = pad.left(start) + QByteArray(length, 'a') + pad;
                run[start + at] = '\xE4';
                QByteArray expected = run;
                expected[start + at] = oemOfE4[0];
                const QByteArray middle = run.mid(start, length);
                QCOMPARE(AnsiToOem(middle), expected.mid(start, length));
                AnsiToOemInPlace(run.data() + start, length);
                QCOMPARE(run, expected);
            }
}

void TestCharset::ansiCodecRoundTripsEveryByte()
{
    QByteArray all(256, Qt::Uninitialized);
    for (int b = 0; b < 256; ++b)
        all[b] = char(b);
    const QString text = Ansi::Decode(all);
    QCOMPARE(text.size(), 256);
    QCOMPARE(text.at(0x80), QChar(0x20AC));
    QCOMPARE(text.at(0xE4), QChar(0xE4));
    QCOMPARE(Ansi::Encode(text), all);
    QCOMPARE(Ansi::Encode(QStringLiteral("Ω")), QByteArray("?"));
}

// Every byte decodes to what glibc's iconv makes of it; a byte iconv
// refuses (undefined in Windows-1252) keeps its own value.
void TestCharset::ansiDecodesAsIconvDoes()
{
    iconv_t cd = iconv_open("UTF-32LE", "WINDOWS-1252");
    QVERIFY(cd != iconv_t(-1));
    int undefined = 0;
    for (int b = 0; b < 256; ++b) {
        char in = char(b);
        unsigned char out[4] = {};
        char* inPtr = &in;
        char* outPtr = reinterpret_cast<char*>(out);
        size_t inLeft = 1, outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char32_t expected = char32_t(b);
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1))
            expected = char32_t(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
        else
            ++undefined;
        QCOMPARE(char32_t(Ansi::DecodeChar(char(b)).unicode()), expected);
    }
    iconv_close(cd);
    QCOMPARE(undefined, 5);
}

QTEST_APPLESS_MAIN(TestCharset)
#include "tst_charset.moc"
