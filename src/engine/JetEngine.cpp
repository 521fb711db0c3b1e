#include "JetEngine.h"

#include "Charset.h"
#include "ContainedRun.h"
#include "FileHelpers.h"
#include "JetStream.h"
#include "MessageText.h"

#include <QFile>
#include <QMutex>
#include <QStringDecoder>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <vector>

// Layout of a Jet file. The file is a sequence of pages of 2048 bytes (Jet 3)
// or 4096 bytes (Jet 4). Page 0, the database definition page:
//
//   0x00  4   00 01 00 00
//   0x04  16  "Standard Jet DB" 00
//   0x14  1   version: 0x00 Jet 3, 0x01 Jet 4 (0x02 and up: later engines, "Standard ACE DB")
//   0x18  126 (Jet 3) / 128 (Jet 4) bytes XOR-ed with a fixed stream: the RC4
//             key stream of the key C7 DA 39 6B (0x6B39DAC7, little endian).
//             Inside it:
//   0x3C  2   default code page (1252)
//   0x3E  4   database key (page encryption; libmdb handles it)
//   0x42  20  Jet 3: the database password, one byte a character (Windows-1252),
//             padded with 00; all 00 when there is none
//   0x42  40  Jet 4: the password in UTF-16 LE (20 characters), padded with 00,
//             XOR-ed once more with the four bytes of the creation date (below)
//             truncated to an integer, little endian, repeated
//   0x72  8   Jet 4: creation date, a little-endian double (days since 1899-12-30)
//
// Page 2 is the table definition (page type 0x02) of the catalog MSysObjects.
// Page type is byte 0 of each page: 0x01 data, 0x02 table definition, 0x03
// and 0x04 index pages, 0x05 page usage maps.

namespace {

constexpr char kJetPageTableDef = 0x02;
constexpr int kCatalogPage = 2;
const QString kReaderProgram = QStringLiteral("vennacor-jetread");

int PageSize(char version)
{
    return version == 0 ? 2048 : 4096;
}

DbError BadFormat(const QString& path, const QString& why)
{
    return {DbErr::UnknownFormat, QStringLiteral("Unrecognized database format '%1': %2").arg(path, why)};
}

DbError ReadOnlyError()
{
    return EngineError(DbErr::ReadOnly);
}

// The file's bytes, checked, shared by the database and its tables.
struct JetBytes {
    QByteArray bytes;
    int pageSize = 0;
    qint64 pageCount = 0;
    // Whether page number pg lies in the file and is of the given type.
    bool pageIs(quint64 pg, char type) const
    {
        return pg < quint64(pageCount) && bytes.at(qsizetype(pg) * pageSize) == type;
    }
};

// A German failure of the reader process, for the import's message.
DbError ReaderFailure(const QString& reason)
{
    return {DbErr::UnknownFormat, QStringLiteral("Die Access-Datei kann nicht gelesen werden:") + kCrLf + reason, 0,
            true};
}

QString EndText(const ContainedResult& run)
{
    switch (run.end) {
    case ContainedResult::End::CpuTime:
        return QStringLiteral("Das Lesen hat mehr Rechenzeit gebraucht als erlaubt und wurde abgebrochen.");
    case ContainedResult::End::WallTime:
        return QStringLiteral("Das Lesen hat länger gedauert als erlaubt und wurde abgebrochen.");
    case ContainedResult::End::OutOfMemory:
        return QStringLiteral("Das Lesen hat mehr Speicher gebraucht als erlaubt und wurde abgebrochen.");
    case ContainedResult::End::OutputTooLarge:
        return QStringLiteral("Das Lesen hat mehr Daten ergeben, als die Datei enthalten kann, und wurde abgebrochen.");
    case ContainedResult::End::ErrorFlood:
        return QStringLiteral("Das Lesen hat Warnungen ohne Ende erzeugt und wurde abgebrochen.");
    case ContainedResult::End::Crashed:
        return QStringLiteral("Das Lesen ist abgestürzt (Signal %1, %2).")
            .arg(run.signal)
            .arg(QString::fromLocal8Bit(strsignal(run.signal)));
    case ContainedResult::End::NotStarted:
        return QStringLiteral("Das Programm %1 kann nicht gestartet werden.").arg(kReaderProgram);
    case ContainedResult::End::Exited:
        break;
    }
    return QStringLiteral("Das Lesen wurde mit dem Status %1 beendet.").arg(run.exitCode);
}

quint32 Get32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

// One record of the reader's stream (JetStream.h).
struct StreamRecord {
    char kind = 0;
    const char* data = nullptr;
    quint32 size = 0;
};

// The records of the stream, ending with its end record; false when the
// stream is not whole.
bool SplitStream(const QByteArray& out, QList<StreamRecord>& records)
{
    records.clear();
    qsizetype at = 0;
    while (at < out.size()) {
        if (out.size() - at < JetStream::HeaderSize)
            return false;
        StreamRecord r;
        r.kind = out.at(at);
        r.size = Get32(out.constData() + at + 1);
        if (r.size > JetStream::MaxRecord || qsizetype(r.size) > out.size() - at - JetStream::HeaderSize)
            return false;
        r.data = out.constData() + at + JetStream::HeaderSize;
        at += JetStream::HeaderSize + qsizetype(r.size);
        records << r;
        if (r.kind == JetStream::End)
            return at == out.size() && r.size >= 5;
    }
    return false;
}

} // namespace

// The reader's last whole answer to each kind of request ("list",
// "table"), with the bytes and the request it answered. An import opens its
// file for the table list, for the field names and for the run, each time
// anew; the same bytes give the same answer, so a repeated request is
// answered from here without starting the reader again. Only answers of a
// reader that ended by itself with a whole stream are kept (a run cut short
// by a limit may end otherwise the next time); the bytes are compared whole.
class JetEngine::Answers {
public:
    // The kept answer to request on these bytes: the stream and its records
    // (pointing into it), the end record last.
    bool find(const QByteArray& bytes, const QStringList& request, QByteArray& output, QList<StreamRecord>& records)
    {
        const QMutexLocker lock(&mutex_);
        const Answer& a = slot(request);
        if (a.request != request || a.bytes.size() != bytes.size() || a.bytes != bytes)
            return false;
        output = a.output;
        records = a.records;
        return true;
    }
    void keep(const QByteArray& bytes, const QStringList& request, const QByteArray& output,
              const QList<StreamRecord>& records)
    {
        const QMutexLocker lock(&mutex_);
        slot(request) = {bytes, request, output, records};
    }

private:
    struct Answer {
        QByteArray bytes;
        QStringList request;
        QByteArray output;
        QList<StreamRecord> records;
    };
    Answer& slot(const QStringList& request) { return request.value(0) == QLatin1String("list") ? list_ : table_; }

    QMutex mutex_;
    Answer list_;
    Answer table_;
};

namespace {

// Where the reader is installed, looked up once it has been found.
QString ReaderProgram()
{
    static QMutex mutex;
    static QString found;
    const QMutexLocker lock(&mutex);
    if (found.isEmpty())
        found = HelperProgramPath(kReaderProgram);
    return found;
}

// The limits of one start of the reader on a file of the given size.
ContainedLimits ReaderLimits(qint64 size)
{
    ContainedLimits limits;
    limits.addressSpace = (qint64(1) << 30) + 8 * size;
    limits.cpuSeconds = int(10 + size / (4 << 20));
    limits.wallSeconds = 2 * limits.cpuSeconds + 5;
    limits.outputBytes = (qint64(64) << 20) + 32 * size;
    limits.errorBytes = qint64(1) << 20;
    return limits;
}

// Runs the reader on the file's bytes with one request; the stream's
// records, the end record last, whose error comes back as the result.
DbError RunReader(JetEngine::Answers& answers, const QString& path, const JetBytes& file, const QStringList& request,
                  QByteArray& output, QList<StreamRecord>& records)
{
    const QString program = ReaderProgram();
    if (program.isEmpty())
        return ReaderFailure(QStringLiteral("Das Programm %1 fehlt.").arg(kReaderProgram));
    if (!answers.find(file.bytes, request, output, records)) {
        ContainedResult run = RunContained(program, request, file.bytes, ReaderLimits(file.bytes.size()));
        output = std::move(run.output);
        if (!run.exitedCleanly() || !SplitStream(output, records))
            return ReaderFailure(EndText(run));
        answers.keep(file.bytes, request, output, records);
    }
    const StreamRecord& end = records.last();
    const quint32 number = Get32(end.data);
    const QString text = QString::fromUtf8(end.data + 5, qsizetype(end.size) - 5);
    if (number == 0)
        return {};
    if (end.data[4] == 1)
        return BadFormat(path, text);
    return {int(number), text};
}

// Reads the catalog and the named table in one start of the reader
// ("list-table") and keeps both answers as the requests "list" and "table
// <name>" would have given them: the stream up to the 'C' record with the
// end record of a whole list, and the stream after it. A catalog that
// cannot be read ends the stream before the 'C', as "list" ends it. When
// the reader does not end by itself with a whole stream, nothing is kept:
// the list and the table are then read one after the other as before, so
// every failure is told by the request it belongs to.
void ReadWithCatalog(JetEngine::Answers& answers, const JetBytes& file, const QString& table)
{
    const QStringList list{QStringLiteral("list")};
    QByteArray kept;
    QList<StreamRecord> keptRecords;
    const QString program = ReaderProgram();
    if (program.isEmpty() || answers.find(file.bytes, list, kept, keptRecords))
        return;
    ContainedResult run = RunContained(program, {QStringLiteral("list-table"), table}, file.bytes,
                                       ReaderLimits(file.bytes.size()));
    QList<StreamRecord> records;
    if (!run.exitedCleanly() || !SplitStream(run.output, records))
        return;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const StreamRecord& r = records.at(i);
        if (r.kind != JetStream::ListEnd)
            continue;
        const qsizetype listEnd = qsizetype(r.data - run.output.constData()) - JetStream::HeaderSize;
        // 'E', payload length 5: error number 0, not a reason, no text.
        static const char kWholeList[] = {JetStream::End, 5, 0, 0, 0, 0, 0, 0, 0, 0};
        const QByteArray listPart = run.output.left(listEnd) + QByteArray(kWholeList, sizeof kWholeList);
        QList<StreamRecord> listRecords;
        if (SplitStream(listPart, listRecords))
            answers.keep(file.bytes, list, listPart, listRecords);
        // The table's part stays where it is in the whole stream: its
        // records point into it.
        answers.keep(file.bytes, {QStringLiteral("table"), table}, run.output, records.sliced(i + 1));
        return;
    }
    answers.keep(file.bytes, list, run.output, records);
}

class JetTable final : public DbTable {
public:
    JetTable(QByteArray stream, const QList<StreamRecord>& records, DbError trailing)
        : stream_(std::move(stream)), trailing_(std::move(trailing))
    {
        for (const StreamRecord& r : records) {
            if (r.kind == JetStream::Field && r.size >= 6) {
                FieldDef f;
                const quint8 type = quint8(r.data[0]);
                f.type = type == JetStream::FieldMemo    ? FieldType::Memo
                         : type == JetStream::FieldYesNo ? FieldType::YesNo
                                                         : FieldType::Text;
                f.size = int(qMin<quint32>(Get32(r.data + 1), 0xFFFF));
                f.variableLength = r.data[5] != 0;
                f.allowZeroLength = true;
                f.name = QString::fromUtf8(r.data + 6, qsizetype(r.size) - 6);
                fields_ << f;
            } else if (r.kind == JetStream::Row) {
                rows_.push_back({qsizetype(r.data - stream_.constData()), r.size});
            }
        }
        fetch(0);
    }
    ~JetTable() override { close(); }

    // The outcome of the read of the first row.
    const DbError& error() const { return error_; }

    int fieldCount() const override { return int(fields_.size()); }
    FieldDef field(int position) const override
    {
        return position >= 0 && position < fields_.size() ? fields_.at(position) : FieldDef{};
    }
    int fieldIndex(const QString& name) const override
    {
        for (int i = 0; i < fields_.size(); ++i)
            if (fields_.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    bool atEnd() const override { return atEnd_; }
    DbError moveFirst() override
    {
        if (closed_)
            return closedError();
        fetch(0);
        return error_;
    }
    DbError moveNext() override
    {
        if (closed_)
            return closedError();
        if (atEnd_)
            return EngineError(DbErr::NoCurrentRecord);
        fetch(next_);
        return error_;
    }
    QVariant value(int position) const override
    {
        if (atEnd_ || position < 0 || size_t(position) >= row_.size())
            return QVariant();
        const RowValue& v = row_[size_t(position)];
        switch (v.tag) {
        case JetStream::ValueNo:
        case JetStream::ValueYes:
            return QVariant(v.tag == JetStream::ValueYes);
        case JetStream::ValueText:
            return QVariant(QString::fromUtf8(stream_.constData() + v.offset, v.length));
        default:
            return QVariant();
        }
    }
    bool textBytes(int position, QByteArrayView& utf8, bool& missing) const override
    {
        if (atEnd_ || position < 0 || size_t(position) >= row_.size())
            return false;
        const RowValue& v = row_[size_t(position)];
        if (v.tag == JetStream::ValueNo || v.tag == JetStream::ValueYes)
            return false;
        missing = v.tag != JetStream::ValueText;
        utf8 = missing ? QByteArrayView() : QByteArrayView(stream_.constData() + v.offset, v.length);
        return true;
    }

    DbError addNew() override { return ReadOnlyError(); }
    DbError edit() override { return ReadOnlyError(); }
    DbError setValue(int, const QVariant&) override { return ReadOnlyError(); }
    DbError update() override { return ReadOnlyError(); }
    void cancelUpdate() override { }

    void close() override
    {
        closed_ = true;
        atEnd_ = true;
        row_.clear();
        rows_.clear();
        stream_.clear();
    }

private:
    static DbError closedError() { return EngineError(DbErr::Closed); }

    // Decodes row number index; past the last row the table is at its end,
    // with the reader's error when it stopped short of the stored rows.
    void fetch(size_t index)
    {
        error_ = {};
        row_.clear();
        if (index >= rows_.size()) {
            atEnd_ = true;
            error_ = trailing_;
            return;
        }
        atEnd_ = false;
        next_ = index + 1;
        const char* p = stream_.constData() + rows_[index].first;
        const char* end = p + rows_[index].second;
        row_.resize(size_t(fields_.size()));
        for (RowValue& v : row_) {
            v = {};
            if (p >= end)
                continue;
            const quint8 tag = quint8(*p++);
            if (tag == JetStream::ValueNo || tag == JetStream::ValueYes) {
                v.tag = tag;
            } else if (tag == JetStream::ValueText && end - p >= 4) {
                v.tag = tag;
                v.length = qMin<qsizetype>(Get32(p), end - p - 4);
                v.offset = qsizetype(p + 4 - stream_.constData());
                p += 4 + v.length;
            }
        }
    }

    QByteArray stream_;
    DbError trailing_;
    QList<FieldDef> fields_;
    std::vector<std::pair<qsizetype, quint32>> rows_; // offset and size of each row's payload
    size_t next_ = 0;
    // The current row: each value's tag, and where a text lies in the stream.
    struct RowValue {
        quint8 tag = JetStream::ValueMissing;
        qsizetype offset = 0;
        qsizetype length = 0;
    };
    std::vector<RowValue> row_;
    bool atEnd_ = true;
    bool closed_ = false;
    DbError error_;
};

class JetDatabase final : public DbDatabase {
public:
    JetDatabase(QString path, std::shared_ptr<JetBytes> file, QList<TableInfo> tables,
                std::shared_ptr<JetEngine::Answers> answers)
        : path_(std::move(path)), file_(std::move(file)), tables_(std::move(tables)), answers_(std::move(answers))
    {
    }

    QString path() const override { return path_; }
    // The nearest of the two formats the seam names.
    DbFormat format() const override { return DbFormat::Version20; }
    QString locale() const override { return kDbLocaleGeneral; }

    DbError defineTable(const QString&, const QList<FieldDef>&) override { return ReadOnlyError(); }

    DbError listTables(QList<TableInfo>& tables) override
    {
        tables.clear();
        if (!file_)
            return closed();
        tables = tables_;
        return {};
    }

    DbError tableDefinition(const QString& name, QList<FieldDef>& fields) override
    {
        fields.clear();
        std::unique_ptr<DbTable> table;
        if (DbError e = openTable(name, TableAccess::ReadOnly, table))
            return e;
        for (int i = 0; i < table->fieldCount(); ++i)
            fields << table->field(i);
        return {};
    }

    DbError openTable(const QString& name, TableAccess access, std::unique_ptr<DbTable>& table) override
    {
        table.reset();
        if (!file_)
            return closed();
        if (access == TableAccess::Writable)
            return ReadOnlyError();
        for (const TableInfo& info : tables_) {
            if (info.name.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            QByteArray stream;
            QList<StreamRecord> records;
            DbError e = RunReader(*answers_, path_, *file_, {QStringLiteral("table"), info.name}, stream, records);
            if (e && (e.german || records.size() <= 1))
                return e;
            auto opened = std::make_unique<JetTable>(std::move(stream), records, e);
            if (DbError first = opened->error())
                return first;
            table = std::move(opened);
            return {};
        }
        return {DbErr::TableNotFound, QStringLiteral("Could not find table '%1'.").arg(name)};
    }

    DbError beginTransaction() override
    {
        if (!file_)
            return closed();
        ++depth_;
        return {};
    }
    DbError commit() override { return endTransaction(); }
    DbError rollback() override { return endTransaction(); }
    int transactionDepth() const override { return depth_; }

    void close() override
    {
        depth_ = 0;
        file_.reset();
    }

private:
    static DbError closed() { return EngineError(DbErr::Closed); }
    // Transactions are accepted so that callers can read inside one; there
    // is nothing to commit.
    DbError endTransaction()
    {
        if (depth_ == 0)
            return {DbErr::NoTransaction, QStringLiteral("Commit or Rollback without BeginTrans.")};
        --depth_;
        return {};
    }

    QString path_;
    std::shared_ptr<JetBytes> file_;
    QList<TableInfo> tables_;
    std::shared_ptr<JetEngine::Answers> answers_;
    int depth_ = 0;
};

// RC4's key stream for the given key.
QByteArray Rc4Stream(const QByteArray& key, int length)
{
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<unsigned char>(key.at(i % key.size()))) & 0xFF;
        std::swap(s[i], s[j]);
    }
    QByteArray out(length, '\0');
    for (int n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        out[n] = static_cast<char>(s[(s[i] + s[j]) & 0xFF]);
    }
    return out;
}

} // namespace

QByteArray JetHeader::Signature()
{
    return QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", SignatureSize);
}

QByteArray JetHeader::FixedMask(int length)
{
    return Rc4Stream(QByteArray("\xC7\xDA\x39\x6B", 4), length);
}

QByteArray JetHeader::DateMask(const QByteArray& page0Decoded)
{
    const double date = qFromLittleEndian<double>(page0Decoded.constData() + CreationDateOffset);
    const qint32 truncated = date > -2147483648.0 && date < 2147483648.0 ? qint32(date) : 0;
    QByteArray mask(4, '\0');
    qToLittleEndian<qint32>(truncated, mask.data());
    return mask;
}

void JetHeader::ToggleFixedMask(QByteArray& page0)
{
    const int length = page0.at(VersionOffset) == 0 ? 126 : 128;
    const QByteArray mask = FixedMask(length);
    for (int i = 0; i < length && MaskedOffset + i < page0.size(); ++i)
        page0[MaskedOffset + i] = char(page0.at(MaskedOffset + i) ^ mask.at(i));
}

QString JetHeader::Password(const QByteArray& page0)
{
    if (page0.size() < 0x100)
        return {};
    QByteArray decoded = page0.left(0x100);
    ToggleFixedMask(decoded);
    if (decoded.at(VersionOffset) == 0) {
        const QByteArray bytes = decoded.mid(PasswordOffset, 20);
        const qsizetype end = bytes.indexOf('\0');
        return Ansi::Decode(end < 0 ? bytes : bytes.left(end));
    }
    QByteArray bytes = decoded.mid(PasswordOffset, 40);
    const QByteArray mask = DateMask(decoded);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes.at(i) ^ mask.at(i % 4));
    QString text;
    for (int i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t c = qFromLittleEndian<quint16>(bytes.constData() + i);
        if (c == 0)
            break;
        text += QChar(c);
    }
    return text;
}

JetEngine::JetEngine() : answers_(std::make_shared<Answers>()) { }

QString JetEngine::libraryFile() const
{
    return QStringLiteral("libmdb.so.3");
}

DbError JetEngine::createDatabase(const QString&, const QString&, DbFormat, std::unique_ptr<DbDatabase>& db)
{
    db.reset();
    return ReadOnlyError();
}

bool JetEngine::recognizes(const QString& path) const
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(JetHeader::SignatureSize) == JetHeader::Signature();
}

DbError JetEngine::openDatabase(const QString& path, const DbOpenOptions& options, std::unique_ptr<DbDatabase>& db)
{
    db.reset();
    QFile in(path);
    if (!in.exists())
        return FileNotFoundError(path);
    if (!in.open(QIODevice::ReadOnly)) {
        const int err = errno != 0 ? errno : EACCES;
        return {DbErr::CannotOpen, QStringLiteral("Could not open file '%1': %2").arg(path, SystemMessage(err)), err};
    }

    auto file = std::make_shared<JetBytes>();
    file->bytes = in.readAll();
    in.close();
    const QByteArray& bytes = file->bytes;

    // Our own checks first: libmdb trusts what it reads.
    if (bytes.size() < 0x100 || !bytes.startsWith(JetHeader::Signature()))
        return BadFormat(path, QStringLiteral("not a Jet database"));
    const char version = bytes.at(JetHeader::VersionOffset);
    if (version != 0 && version != 1)
        return BadFormat(path, QStringLiteral("Jet version %1 is not read").arg(int(version)));
    file->pageSize = PageSize(version);
    if (bytes.size() % file->pageSize != 0)
        return BadFormat(path, QStringLiteral("the file ends inside a page"));
    file->pageCount = bytes.size() / file->pageSize;
    if (!file->pageIs(kCatalogPage, kJetPageTableDef))
        return BadFormat(path, QStringLiteral("the catalog is missing"));

    // A stored password needs the same one in the connect text.
    {
        const QString stored = JetHeader::Password(bytes.left(file->pageSize));
        const QString given = ConnectInfo::parse(options.connect).password;
        if (!stored.isEmpty() && given != stored)
            return EngineError(DbErr::PasswordNeeded);
    }

    // The catalog through the reader process, with the table the caller
    // opens next when it names one.
    if (!options.table.isEmpty())
        ReadWithCatalog(*answers_, *file, options.table);
    QByteArray stream;
    QList<StreamRecord> records;
    if (DbError e = RunReader(*answers_, path, *file, {QStringLiteral("list")}, stream, records))
        return e;
    QList<TableInfo> tables;
    for (const StreamRecord& r : records)
        if (r.kind == JetStream::Table && r.size >= 1)
            tables << TableInfo{QString::fromUtf8(r.data + 1, qsizetype(r.size) - 1), r.data[0] != 0};
    db = std::make_unique<JetDatabase>(path, std::move(file), std::move(tables), answers_);
    return {};
}
