// The Jet reader's own text conversion against libmdb's: the conversion
// functions beside mdb_unicode2ascii on every character and on random
// values at every buffer size, and the whole reader's stream beside that of
// a build of the same reader that leaves every text to libmdb, for every
// table of every sample and hostile Access file.

#include "ContainedRun.h"
#include "JetText.h"
#include "TestFiles.h"

#include <glib.h> // before mdbtools.h, which includes it inside extern "C"
#include <mdbtools.h>

#include <QDir>
#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>

#include <cstring>
#include <string>
#include <vector>

namespace {

// libmdb's text of a value, into a buffer of the given size, cut at its
// first NUL as the reader cuts it.
std::string Libmdb(MdbHandle* mdb, const std::string& value, size_t capacity)
{
    std::vector<char> buffer(capacity + 1, '\x7F');
    mdb_unicode2ascii(mdb, value.data(), value.size(), buffer.data(), capacity);
    return std::string(buffer.data(), strnlen(buffer.data(), capacity));
}

std::string Ours(MdbHandle* mdb, const JetText::ByteTable& table, const std::string& value, size_t capacity)
{
    std::string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(value.data());
    if (IS_JET3(mdb))
        JetText::Jet3ToUtf8(table, bytes, value.size(), capacity, out);
    else
        JetText::Jet4ToUtf8(bytes, value.size(), capacity, out);
    return out;
}

// The bytes of a literal, NULs included.
template <size_t N> std::string Bytes(const char (&literal)[N])
{
    return std::string(literal, N - 1);
}

std::string Unit(std::uint32_t c)
{
    return std::string{char(c & 0xFF), char(c >> 8)};
}

QByteArray Hex(const std::string& s)
{
    return QByteArray(s.data(), qsizetype(s.size())).toHex(' ');
}

// The records of a reader's stream: kind and payload.
QList<QPair<char, QByteArray>> Records(const QByteArray& out)
{
    QList<QPair<char, QByteArray>> records;
    for (qsizetype at = 0; at + 5 <= out.size();) {
        const quint32 n = qFromLittleEndian<quint32>(out.constData() + at + 1);
        records.append({out.at(at), out.mid(at + 5, n)});
        at += 5 + qsizetype(n);
    }
    return records;
}

ContainedResult Run(const char* program, const QStringList& request, const QByteArray& file)
{
    ContainedLimits limits;
    limits.addressSpace = (qint64(1) << 30) + 8 * file.size();
    limits.cpuSeconds = 10;
    limits.wallSeconds = 25;
    limits.outputBytes = (qint64(64) << 20) + 32 * file.size();
    return RunContained(QString::fromLocal8Bit(program), request, file, limits);
}

} // namespace

class TestJetText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void convertsAsLibmdb_data();
    void convertsAsLibmdb();
    void readerStreamAsLibmdb_data();
    void readerStreamAsLibmdb();
    void otherTargetCharsetLeftToLibmdb();
};

void TestJetText::init()
{
    // libmdb's converters come with a file it has opened: a Jet 3 and a Jet
    // 4 sample.
    REQUIRE_SAMPLES();
}

void TestJetText::convertsAsLibmdb_data()
{
    QTest::addColumn<QString>("sample");
    QTest::newRow("Jet 3, Windows-1252") << "access/nwind.mdb";
    QTest::newRow("Jet 4, UCS-2") << "access/adressen16_jet4.mdb";
}

void TestJetText::convertsAsLibmdb()
{
    QFETCH(QString, sample);
    MdbHandle* mdb = mdb_open(QFile::encodeName(TestFiles::Sample(sample)).constData(), MDB_NOFLAGS);
    QVERIFY(mdb);
    const bool jet3 = IS_JET3(mdb);
    if (jet3)
        QCOMPARE(int(mdb->f->code_page), 1252);
    JetText::ByteTable table;
    JetText::FillByteTable(mdb->iconv_in, table);

    std::vector<std::string> values;
    if (jet3) {
        for (int b = 0; b < 256; ++b) {
            values.push_back(std::string(1, char(b)));
            values.push_back("a" + std::string(1, char(b)) + "z");
        }
    } else {
        // Every code unit alone, and in the compressed form: after FF FE
        // as one byte, and inside a run of two-byte units.
        for (std::uint32_t c = 0; c < 0x10000; ++c) {
            values.push_back(Unit(c));
            values.push_back("A" + std::string(1, '\0') + Unit(c) + "B");
            values.push_back(std::string("\xFF\xFE", 2) + "x" + std::string(1, '\0') + Unit(c) + std::string(1, '\0') +
                             "y");
            if (c < 0x100)
                values.push_back(std::string("\xFF\xFE", 2) + "ab" + char(c) + "c");
        }
        // Switches, odd ends, a switch where a two-byte unit would begin.
        for (const std::string& v :
             {Bytes("\xFF\xFE"), Bytes("\xFF\xFE\x00"), Bytes("\xFF\xFE\x00\x41"), Bytes("\xFF\xFE\x00\x41\x00\x42"),
              Bytes("\xFF\xFE\x41\x00\x00\x01\x42\x00\x43"), Bytes("\xFF\xFE\x00\x00\x00\x41"), Bytes("\xFF"),
              Bytes("\x41"), Bytes("\x41\x00\x42"), Bytes("\xFE\xFF\x41\x00")})
            values.push_back(v);
    }
    // Runs of ASCII of every length up to 20 with one other byte (a NUL,
    // a byte from 0x80 on) at every place, every buffer size each.
    for (size_t length = 0; length <= 20; ++length) {
        for (size_t at = 0; at <= length; ++at) {
            for (const char other : {'\0', '\x7F', '\x80', '\xE4', '\xFF'}) {
                std::string v = jet3 ? std::string() : Bytes("\xFF\xFE");
                for (size_t k = 0; k < length; ++k)
                    v += char('a' + (k % 26));
                v.insert(v.size() - length + at, 1, other);
                values.push_back(v);
            }
        }
    }
    const size_t everySize = values.size();
    // Random values: bytes drawn mostly from NUL, ASCII, FF, FE, the
    // surrogates' high bytes and all the rest.
    QRandomGenerator random(20270102);
    const unsigned char pool[] = {0,    0,    'a',  'Z',  ' ',  0xFF, 0xFE, 0xD8,
                                  0xDC, 0xDF, 0xE0, 0x80, 0x81, 0x9D, 0xC4, 0xFC};
    for (int i = 0; i < 40000; ++i) {
        std::string v;
        if (!jet3 && random.bounded(2))
            v = "\xFF\xFE";
        const int length = int(random.bounded(24));
        for (int k = 0; k < length; ++k)
            v += char(random.bounded(3) ? pool[random.bounded(int(sizeof pool))] : random.bounded(256));
        values.push_back(v);
    }

    int compared = 0;
    for (size_t index = 0; index < values.size(); ++index) {
        const std::string& v = values[index];
        // Every buffer size up to one that holds the whole text (for the
        // longer random values the small ones and every third), and the
        // size the reader gives a text value.
        const size_t whole = 3 * v.size() + 2;
        for (size_t capacity = 1; capacity <= whole + 1; ++capacity) {
            if (index >= everySize && v.size() > 6 && capacity > 4 && capacity < whole && capacity % 3 != 0)
                continue;
            const std::string expected = Libmdb(mdb, v, capacity);
            const std::string got = Ours(mdb, table, v, capacity);
            if (got != expected)
                QFAIL(qPrintable(QStringLiteral("value %1, buffer %2: libmdb %3, ours %4")
                                     .arg(QString::fromLatin1(Hex(v)))
                                     .arg(capacity)
                                     .arg(QString::fromLatin1(Hex(expected)), QString::fromLatin1(Hex(got)))));
            ++compared;
        }
        const size_t reader = 4 * v.size() + 16;
        QCOMPARE(Ours(mdb, table, v, reader), Libmdb(mdb, v, reader));
    }
    QVERIFY(compared > 100000);
    mdb_close(mdb);
}

void TestJetText::readerStreamAsLibmdb_data()
{
    QTest::addColumn<QString>("file");
    for (const char* folder : {"access", "hostile"}) {
        const QDir dir(TestFiles::Sample(QString::fromLatin1(folder)));
        for (const QString& name : dir.entryList({QStringLiteral("*.mdb")}, QDir::Files, QDir::Name))
            QTest::addRow("%s/%s", folder, qPrintable(name)) << dir.filePath(name);
    }
}

// Every table of the file, the system tables too, read by both readers:
// the same stream byte for byte, or the same way of failing.
void TestJetText::readerStreamAsLibmdb()
{
    QFETCH(QString, file);
    const QByteArray bytes = TestFiles::Read(file);
    QVERIFY(!bytes.isEmpty());
    const ContainedResult list = Run(JETREAD, {QStringLiteral("list")}, bytes);
    const ContainedResult libmdbList = Run(JETREAD_LIBMDB_TEXT, {QStringLiteral("list")}, bytes);
    QCOMPARE(int(list.end), int(libmdbList.end));
    QCOMPARE(list.output, libmdbList.output);
    int tables = 0;
    for (const auto& [kind, payload] : Records(list.output)) {
        if (kind != 'T')
            continue;
        const QStringList request{QStringLiteral("table"), QString::fromUtf8(payload.mid(1))};
        const ContainedResult ours = Run(JETREAD, request, bytes);
        const ContainedResult theirs = Run(JETREAD_LIBMDB_TEXT, request, bytes);
        QCOMPARE(int(ours.end), int(theirs.end));
        QCOMPARE(ours.exitCode, theirs.exitCode);
        QCOMPARE(ours.signal, theirs.signal);
        if (ours.output != theirs.output)
            QFAIL(qPrintable(QStringLiteral("table %1: the streams differ").arg(request.last())));
        ++tables;
    }
    // The samples' catalogs are read (the hostile ones may fail there).
    if (file.contains(QLatin1String("/access/")))
        QVERIFY(tables > 0);
}

// With another target character set named for libmdb, every text is
// libmdb's again (here Latin-1 bytes in place of UTF-8).
void TestJetText::otherTargetCharsetLeftToLibmdb()
{
    const QByteArray bytes = TestFiles::Read(TestFiles::Sample(QStringLiteral("access/adressen16_jet4.mdb")));
    QVERIFY(!bytes.isEmpty());
    const ContainedResult list = Run(JETREAD, {QStringLiteral("list")}, bytes);
    QVERIFY(list.exitedCleanly());
    qputenv("MDBICONV", "ISO-8859-1");
    bool latin1 = false;
    for (const auto& [kind, payload] : Records(list.output)) {
        if (kind != 'T' || payload.at(0) != 0)
            continue;
        const QStringList request{QStringLiteral("table"), QString::fromUtf8(payload.mid(1))};
        const ContainedResult ours = Run(JETREAD, request, bytes);
        const ContainedResult theirs = Run(JETREAD_LIBMDB_TEXT, request, bytes);
        QVERIFY(ours.exitedCleanly());
        QCOMPARE(ours.output, theirs.output);
        latin1 = latin1 || ours.output.contains("M\xFC") || ours.output.contains("\xE4");
    }
    qunsetenv("MDBICONV");
    QVERIFY(latin1);
}

QTEST_GUILESS_MAIN(TestJetText)
#include "tst_jettext.moc"
