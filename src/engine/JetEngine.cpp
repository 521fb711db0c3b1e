#include "JetEngine.h"

#include "Charset.h"
#include "FileHelpers.h"

#include <QFile>
#include <QStringDecoder>
#include <QtEndian>

#include <mdbtools.h>

#include <cerrno>
#include <cstring>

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
    return {DbErr::ReadOnly, QStringLiteral("Cannot update. Database or object is read-only.")};
}

QString FromUtf8(const char* s)
{
    return QString::fromUtf8(s, qsizetype(strnlen(s, MDB_MAX_OBJ_NAME + 1)));
}

// The file's bytes and the libmdb handle over them, shared by the database
// and its open tables so that a table outlives neither.
struct JetFile {
    QByteArray bytes;
    MdbHandle* mdb = nullptr;
    int pageSize = 0;
    qint64 pageCount = 0;
    ~JetFile()
    {
        if (mdb)
            mdb_close(mdb);
    }
    // Whether page number pg lies in the file and is of the given type.
    bool pageIs(quint64 pg, char type) const
    {
        return pg < quint64(pageCount) && bytes.at(qsizetype(pg) * pageSize) == type;
    }
};

class JetTable final : public DbTable {
public:
    JetTable(std::shared_ptr<JetFile> file, MdbTableDef* def) : m_file(std::move(file)), m_def(def)
    {
        const bool jet4 = m_file->mdb->f->jet_version != MDB_VER_JET3;
        GPtrArray* columns = mdb_read_columns(m_def);
        const int n = columns ? int(columns->len) : 0;
        m_buffers.resize(n);
        m_lengths.assign(n, 0);
        for (int i = 0; i < n; ++i) {
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(columns, i));
            FieldDef f;
            f.name = FromUtf8(col->name);
            switch (col->col_type) {
            case MDB_TEXT:
                f.type = FieldType::Text;
                f.size = jet4 ? col->col_size / 2 : col->col_size;
                break;
            case MDB_MEMO:
                f.type = FieldType::Memo;
                break;
            case MDB_BOOL:
                f.type = FieldType::YesNo;
                f.variableLength = false;
                break;
            default: // numbers, dates, binary: read as their text
                f.type = FieldType::Text;
                f.variableLength = !col->is_fixed;
                break;
            }
            f.allowZeroLength = true;
            m_fields << f;
            m_buffers[i].assign(m_file->mdb->bind_size + 1, '\0');
            mdb_bind_column(m_def, i + 1, m_buffers[i].data(), &m_lengths[i]);
        }
        m_crack.resize(n > 0 ? n : 1);
        fetch();
    }
    ~JetTable() override { close(); }

    int fieldCount() const override { return int(m_fields.size()); }
    FieldDef field(int position) const override
    {
        return position >= 0 && position < m_fields.size() ? m_fields.at(position) : FieldDef{};
    }
    int fieldIndex(const QString& name) const override
    {
        for (int i = 0; i < m_fields.size(); ++i)
            if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    // The outcome of the read of the first row.
    const DbError& error() const { return m_error; }

    bool atEnd() const override { return m_atEnd; }
    DbError moveFirst() override
    {
        if (!m_def)
            return closedError();
        mdb_rewind_table(m_def);
        m_read = 0;
        fetch();
        return m_error;
    }
    DbError moveNext() override
    {
        if (!m_def)
            return closedError();
        if (m_atEnd)
            return {DbErr::NoCurrentRecord, QStringLiteral("No current record.")};
        fetch();
        return m_error;
    }
    QVariant value(int position) const override
    {
        return !m_atEnd && position >= 0 && position < m_row.size() ? m_row.at(position) : QVariant();
    }

    DbError addNew() override { return ReadOnlyError(); }
    DbError edit() override { return ReadOnlyError(); }
    DbError setValue(int, const QVariant&) override { return ReadOnlyError(); }
    DbError update() override { return ReadOnlyError(); }
    void cancelUpdate() override { }

    void close() override
    {
        if (!m_def)
            return;
        mdb_free_tabledef(m_def); // frees the columns read above as well
        m_def = nullptr;
        m_atEnd = true;
        m_row.clear();
        m_file.reset();
    }

private:
    static DbError closedError() { return {DbErr::Closed, QStringLiteral("Object invalid or no longer set.")}; }

    // Reads the next live row. libmdb binds every value as text and gives a
    // missing value as the empty text; the row is cracked once more to tell
    // the two apart. A table that ends before its stored row count was
    // reached (a page pointer past the end, a damaged page) is an error, so
    // that rows are never lost without a word.
    void fetch()
    {
        m_error = {};
        m_row.clear();
        if (!mdb_fetch_row(m_def)) {
            m_atEnd = true;
            if (m_read != m_def->num_rows)
                m_error = {DbErr::UnknownFormat,
                           QStringLiteral("The table '%1' is damaged: %2 of its %3 rows could be read.")
                               .arg(FromUtf8(m_def->name))
                               .arg(m_read)
                               .arg(m_def->num_rows)};
            return;
        }
        ++m_read;
        m_atEnd = false;
        QList<bool> isNull(m_fields.size(), false);
        int start = 0;
        size_t length = 0;
        MdbHandle* mdb = m_file->mdb;
        if (m_def->cur_row > 0 && mdb_find_row(mdb, int(m_def->cur_row) - 1, &start, &length) == 0) {
            std::fill(m_crack.begin(), m_crack.end(), MdbField{});
            const int cracked = mdb_crack_row(m_def, start & 0x1FFF, length, m_crack.data());
            for (int i = 0; i < cracked && i < int(m_crack.size()); ++i) {
                const int col = m_crack[i].colnum;
                if (col >= 0 && col < isNull.size())
                    isNull[col] = m_crack[i].is_null;
            }
        }
        for (int i = 0; i < m_fields.size(); ++i) {
            if (m_fields.at(i).type == FieldType::YesNo) {
                // Jet keeps a yes/no value in the row's null mask: set is yes.
                m_row << QVariant(!isNull.at(i));
            } else if (isNull.at(i)) {
                m_row << QVariant();
            } else {
                const int n = qBound(0, m_lengths[i], int(m_buffers[i].size()) - 1);
                m_row << QVariant(QString::fromUtf8(m_buffers[i].data(), n));
            }
        }
    }

    std::shared_ptr<JetFile> m_file;
    MdbTableDef* m_def = nullptr;
    QList<FieldDef> m_fields;
    std::vector<std::vector<char>> m_buffers;
    std::vector<int> m_lengths;
    std::vector<MdbField> m_crack;
    QList<QVariant> m_row;
    unsigned m_read = 0;
    bool m_atEnd = true;
    DbError m_error;
};

class JetDatabase final : public DbDatabase {
public:
    JetDatabase(QString path, std::shared_ptr<JetFile> file) : m_path(std::move(path)), m_file(std::move(file)) { }

    QString path() const override { return m_path; }
    // The nearest of the two formats the seam names.
    DbFormat format() const override { return DbFormat::Version20; }
    QString locale() const override { return kDbLocaleGeneral; }

    DbError defineTable(const QString&, const QList<FieldDef>&) override { return ReadOnlyError(); }

    DbError listTables(QList<TableInfo>& tables) override
    {
        tables.clear();
        if (!m_file)
            return closed();
        QList<TableInfo> system;
        for (MdbCatalogEntry* entry : catalog()) {
            if (mdb_is_user_table(entry))
                tables << TableInfo{FromUtf8(entry->object_name), false};
            else if (mdb_is_system_table(entry))
                system << TableInfo{FromUtf8(entry->object_name), true};
        }
        tables << system;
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
        if (!m_file)
            return closed();
        if (access == TableAccess::Writable)
            return ReadOnlyError();
        for (MdbCatalogEntry* entry : catalog()) {
            if (FromUtf8(entry->object_name).compare(name, Qt::CaseInsensitive) != 0)
                continue;
            // The definition must be a table definition page inside the file;
            // libmdb would read whatever the pointer names.
            if (!m_file->pageIs(entry->table_pg, kJetPageTableDef))
                return BadFormat(m_path,
                                 QStringLiteral("the definition of table '%1' lies outside the file").arg(name));
            MdbTableDef* def = mdb_read_table(entry);
            if (!def)
                return BadFormat(m_path, QStringLiteral("the definition of table '%1' cannot be read").arg(name));
            auto opened = std::make_unique<JetTable>(m_file, def);
            if (DbError e = opened->error())
                return e;
            table = std::move(opened);
            return {};
        }
        return {DbErr::TableNotFound, QStringLiteral("Could not find table '%1'.").arg(name)};
    }

    DbError beginTransaction() override
    {
        if (!m_file)
            return closed();
        ++m_depth;
        return {};
    }
    DbError commit() override { return endTransaction(); }
    DbError rollback() override { return endTransaction(); }
    int transactionDepth() const override { return m_depth; }

    void close() override
    {
        m_depth = 0;
        m_file.reset();
    }

private:
    static DbError closed() { return {DbErr::Closed, QStringLiteral("Object invalid or no longer set.")}; }
    // Transactions are accepted so that callers can read inside one; there
    // is nothing to commit.
    DbError endTransaction()
    {
        if (m_depth == 0)
            return {DbErr::NoTransaction, QStringLiteral("Commit or Rollback without BeginTrans.")};
        --m_depth;
        return {};
    }
    // The catalog's tables, as libmdb read them at open.
    QList<MdbCatalogEntry*> catalog() const
    {
        QList<MdbCatalogEntry*> out;
        GPtrArray* entries = m_file->mdb->catalog;
        for (guint i = 0; entries && i < entries->len; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(entries, i));
            if (entry->object_type == MDB_TABLE)
                out << entry;
        }
        return out;
    }

    QString m_path;
    std::shared_ptr<JetFile> m_file;
    int m_depth = 0;
};

// Whether every row of the catalog MSysObjects can be read: libmdb reads
// it up to the first page it cannot read and reports no error.
bool CatalogComplete(MdbHandle* mdb)
{
    MdbCatalogEntry entry{};
    entry.mdb = mdb;
    std::strcpy(entry.object_name, "MSysObjects");
    entry.object_type = MDB_TABLE;
    entry.table_pg = kCatalogPage;
    MdbTableDef* def = mdb_read_table(&entry);
    if (!def)
        return false;
    mdb_read_columns(def);
    mdb_rewind_table(def);
    unsigned rows = 0;
    while (mdb_fetch_row(def))
        ++rows;
    const bool complete = rows == def->num_rows;
    mdb_free_tabledef(def);
    return complete;
}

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
        return {DbErr::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(path)};
    if (!in.open(QIODevice::ReadOnly)) {
        const int err = errno != 0 ? errno : EACCES;
        return {DbErr::CannotOpen, QStringLiteral("Could not open file '%1': %2").arg(path, SystemMessage(err)), err};
    }

    auto file = std::make_shared<JetFile>();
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
            return {DbErr::PasswordNeeded, QStringLiteral("Not a valid password.")};
    }

    file->mdb = mdb_open_buffer(file->bytes.data(), size_t(file->bytes.size()), MDB_NOFLAGS);
    if (!file->mdb)
        return BadFormat(path, QStringLiteral("libmdb cannot open it"));
    // Memo texts up to 64 K characters, each up to three bytes in UTF-8.
    mdb_set_bind_size(file->mdb, 3 * 65536);
    mdb_set_date_fmt(file->mdb, "%d.%m.%Y %H:%M:%S");
    mdb_set_shortdate_fmt(file->mdb, "%d.%m.%Y");
    if (!mdb_read_catalog(file->mdb, MDB_TABLE) || !CatalogComplete(file->mdb))
        return BadFormat(path, QStringLiteral("the catalog cannot be read"));
    db = std::make_unique<JetDatabase>(path, std::move(file));
    return {};
}
