// vennacor-jetread: reads a Jet 3 or Jet 4 file through libmdb in a process
// of its own, so that a damaged or hostile file can crash, hang or exhaust
// only this process. The engine (JetEngine.cpp) starts it with limits on
// memory, CPU time and output, gives it the file's bytes on standard input
// and reads the tables in the layout of JetStream.h from standard output.
// libmdb's warnings go to standard error, which the engine caps and drops.

#include "JetStream.h"
#include "JetText.h"

#include <glib.h> // before mdbtools.h, which includes it inside extern "C"
#include <mdbtools.h>

#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kCatalogPage = 2;
constexpr char kPageTableDef = 0x02;

// The stream's bytes not yet written, given to the pipe a MiB at a time.
constexpr size_t kFlushSize = 1u << 20;
std::string g_out;

// How text values are converted: by libmdb, or by our own code where it
// gives libmdb's bytes (JetText.h).
enum class TextForm { Libmdb, Jet3Table, Jet4 };
TextForm g_textForm = TextForm::Libmdb;
JetText::ByteTable g_jet3Table;

void Put32(std::string& b, std::uint32_t v)
{
    const char bytes[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
    b.append(bytes, 4);
}

// Writes what is buffered; a failed write ends the reader (the engine sees
// no end record).
void Flush()
{
    const char* p = g_out.data();
    size_t left = g_out.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n <= 0)
            _exit(3);
        p += n;
        left -= size_t(n);
    }
    g_out.clear();
}

void Record(char kind, const std::string& payload)
{
    g_out += kind;
    Put32(g_out, std::uint32_t(payload.size()));
    g_out += payload;
    if (g_out.size() > kFlushSize)
        Flush();
}

// The end record, and the end of the reader. _exit: nothing libmdb holds
// needs freeing, and a sanitizer's leak report would only spoil the status.
[[noreturn]] void End(std::uint32_t number, const std::string& text, bool reason = false)
{
    std::string payload;
    Put32(payload, number);
    payload += char(reason ? 1 : 0);
    payload += text;
    Record(JetStream::End, payload);
    Flush();
    _exit(0);
}

[[noreturn]] void Damaged(const std::string& why)
{
    End(3343, why, true);
}

std::string Name(const char* s)
{
    return std::string(s, strnlen(s, MDB_MAX_OBJ_NAME + 1));
}

struct File {
    const char* data = nullptr;
    size_t size = 0;
    size_t pageSize = 0;
    size_t pages = 0;
    bool pageIs(std::uint64_t pg, char type) const { return pg < pages && data[size_t(pg) * pageSize] == type; }
};

// Whether every row of the catalog MSysObjects can be read: libmdb reads it
// up to the first page it cannot read and reports no error.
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
    return rows == def->num_rows;
}

std::vector<MdbCatalogEntry*> Tables(MdbHandle* mdb)
{
    std::vector<MdbCatalogEntry*> out;
    GPtrArray* entries = mdb->catalog;
    for (guint i = 0; entries && i < entries->len; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(entries, i));
        if (entry->object_type == MDB_TABLE)
            out.push_back(entry);
    }
    return out;
}

// The catalog's tables, ordinary ones first.
void List(MdbHandle* mdb)
{
    std::vector<std::string> system;
    for (MdbCatalogEntry* entry : Tables(mdb)) {
        if (mdb_is_user_table(entry))
            Record(JetStream::Table, std::string(1, '\0') + Name(entry->object_name));
        else if (mdb_is_system_table(entry))
            system.push_back(Name(entry->object_name));
    }
    for (const std::string& name : system)
        Record(JetStream::Table, std::string(1, '\1') + name);
}

// The text libmdb gives a value of a column that is not yes/no, as its
// bound-column transfer would (mdb_xfer_bound_data, which snprintf's the
// text into a buffer of the bind size): cut at its first NUL and to one
// byte less than the bind size. Text values convert into a buffer of the
// size their bytes can take, not of the bind size. Texts and memos kept in
// their row are converted by our own code where it gives libmdb's bytes
// (JetText.h), without libmdb's buffer and iconv call for each value.
void AppendValue(MdbHandle* mdb, MdbColumn* col, const MdbField& f, size_t bindSize, std::string& out)
{
    char* text = nullptr;
    if (col->col_type == MDB_OLE) {
        // An OLE value binds as the 12 bytes of its reference.
        const size_t n = std::min<size_t>(MDB_MEMO_OVERHEAD, bindSize - 1);
        Put32(out, std::uint32_t(n));
        out.append(reinterpret_cast<const char*>(mdb->pg_buf) + f.start, n);
        return;
    }
    if (g_textForm != TextForm::Libmdb && (col->col_type == MDB_TEXT || col->col_type == MDB_MEMO)) {
        const auto* bytes = static_cast<const unsigned char*>(mdb->pg_buf) + f.start;
        size_t size = size_t(f.siz);
        size_t capacity = bindSize;
        bool ours = true;
        if (col->col_type == MDB_TEXT) {
            capacity = std::min(bindSize, 4 * size + 16);
        } else if (size < MDB_MEMO_OVERHEAD || !(mdb_get_int32(mdb->pg_buf, f.start) & 0x80000000u)) {
            ours = false; // a memo kept on pages of its own, or a damaged one: libmdb's
        } else { // a memo kept in the row, after its 12-byte reference
            bytes += MDB_MEMO_OVERHEAD;
            size -= MDB_MEMO_OVERHEAD;
        }
        if (ours) {
            // The length first, filled in once the text is there.
            const size_t at = out.size();
            Put32(out, 0);
            if (g_textForm == TextForm::Jet4)
                JetText::Jet4ToUtf8(bytes, size, capacity, out);
            else
                JetText::Jet3ToUtf8(g_jet3Table, bytes, size, capacity, out);
            const std::uint32_t n = std::uint32_t(out.size() - at - 4);
            for (int i = 0; i < 4; ++i)
                out[at + size_t(i)] = char((n >> (8 * i)) & 0xFF);
            return;
        }
    }
    if (col->col_type == MDB_NUMERIC) {
        text = mdb_numeric_to_string(mdb, f.start, col->col_scale, col->col_prec);
    } else if (col->col_type == MDB_DATETIME && mdb_col_is_shortdate(col)) {
        const std::string longFormat = mdb->date_fmt;
        mdb_set_date_fmt(mdb, mdb->shortdate_fmt);
        text = mdb_col_to_string(mdb, mdb->pg_buf, f.start, col->col_type, f.siz);
        mdb_set_date_fmt(mdb, longFormat.c_str());
    } else {
        if (col->col_type == MDB_TEXT)
            mdb->bind_size = std::min(bindSize, 4 * size_t(std::max(f.siz, 0)) + 16);
        text = mdb_col_to_string(mdb, mdb->pg_buf, f.start, col->col_type, f.siz);
        mdb->bind_size = bindSize;
    }
    const size_t n = text ? strnlen(text, bindSize - 1) : 0;
    Put32(out, std::uint32_t(n));
    out.append(text ? text : "", n);
    g_free(text);
}

// Whether our own conversion gives libmdb's text for this file: UTF-8 as
// the target (libmdb's default, unless MDBICONV names another) and, for
// Jet 3, Windows-1252 as the source (the file's code page, unless
// MDB_JET3_CHARSET names another). The Jet 3 bytes' UTF-8 comes from
// libmdb's own converter, one byte at a time.
void ChooseTextForm(MdbHandle* mdb)
{
#ifndef VENNACOR_JETREAD_LIBMDB_TEXT
    const char* target = std::getenv("MDBICONV");
    if (target && std::strcmp(target, "UTF-8") != 0)
        return;
    if (mdb->f->jet_version == MDB_VER_JET4) {
        g_textForm = TextForm::Jet4;
        return;
    }
    if (mdb->f->jet_version != MDB_VER_JET3 || std::getenv("MDB_JET3_CHARSET") || mdb->f->code_page != 1252 ||
        mdb->iconv_in == iconv_t(-1))
        return;
    JetText::FillByteTable(mdb->iconv_in, g_jet3Table);
    g_textForm = TextForm::Jet3Table;
#else
    (void)mdb;
#endif
}

// Reads the table's rows. Each row is cracked once (libmdb's own fetch
// would crack it, bind every value as text and give a missing value as the
// empty text; telling them apart took a second crack) and its values
// converted as libmdb's bound columns would give them. A value whose bytes
// do not lie inside its row is a damaged row (libmdb would read past its
// buffer). A table that ends before its stored row count is damaged too,
// so rows are never lost without a word.
[[noreturn]] void Read(const File& file, MdbHandle* mdb, const std::string& name)
{
    MdbCatalogEntry* found = nullptr;
    for (MdbCatalogEntry* entry : Tables(mdb))
        if (Name(entry->object_name) == name)
            found = entry;
    if (!found)
        End(3078, "Could not find table '" + name + "'.");
    // The definition must be a table definition page inside the file;
    // libmdb would read whatever the pointer names.
    if (!file.pageIs(found->table_pg, kPageTableDef))
        Damaged("the definition of table '" + name + "' lies outside the file");
    MdbTableDef* def = mdb_read_table(found);
    if (!def)
        Damaged("the definition of table '" + name + "' cannot be read");

    const bool jet4 = mdb->f->jet_version != MDB_VER_JET3;
    GPtrArray* columns = mdb_read_columns(def);
    const int n = columns ? int(columns->len) : 0;
    std::vector<MdbColumn*> cols(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(columns, i));
        cols[size_t(i)] = col;
        std::string payload;
        std::uint32_t size = 0;
        bool variable = true;
        std::uint8_t type = JetStream::FieldText;
        switch (col->col_type) {
        case MDB_TEXT:
            size = std::uint32_t(jet4 ? col->col_size / 2 : col->col_size);
            break;
        case MDB_MEMO:
            type = JetStream::FieldMemo;
            break;
        case MDB_BOOL:
            type = JetStream::FieldYesNo;
            variable = false;
            break;
        default: // numbers, dates, binary: read as their text
            variable = !col->is_fixed;
            break;
        }
        payload += char(type);
        Put32(payload, size);
        payload += char(variable ? 1 : 0);
        payload += Name(col->name);
        Record(JetStream::Field, payload);
    }

    const size_t bindSize = mdb->bind_size;
    std::vector<MdbField> fields(size_t(n > 0 ? n : 1));
    unsigned read = 0;
    // The rows of the table's data pages in page order, as libmdb's
    // sequential fetch takes them: deleted rows and rows that cannot be
    // found or cracked are left out.
    mdb_rewind_table(def);
    if (n > 0 && mdb_read_next_dpg(def)) {
        do {
            const unsigned rows = mdb_get_int16(mdb->pg_buf, mdb->fmt->row_count_offset);
            for (unsigned r = 0; r < rows; ++r) {
                int start = 0;
                size_t length = 0;
                if (mdb_find_row(mdb, int(r), &start, &length) != 0 || length == 0 || (start & 0x4000))
                    continue;
                const int rowStart = start & 0x1FFF;
                std::fill(fields.begin(), fields.end(), MdbField{});
                const int cracked = mdb_crack_row(def, rowStart, length, fields.data());
                if (cracked < 0)
                    continue;
                ++read;
                // The row is written in place after its record header; the
                // length goes in once the values are there.
                const size_t at = g_out.size();
                g_out += JetStream::Row;
                Put32(g_out, 0);
                std::string& row = g_out;
                for (int i = 0; i < n; ++i) {
                    const MdbField& f = fields[size_t(i)];
                    // Columns past those the row holds count as present
                    // (libmdb's value for them: the empty text).
                    const bool isNull = i < cracked && f.is_null;
                    if (i < cracked && !f.is_null && !f.is_fixed &&
                        (f.siz < 0 || f.start < rowStart ||
                         size_t(f.start) + size_t(f.siz) > size_t(rowStart) + length ||
                         size_t(f.start) + size_t(f.siz) > file.pageSize)) {
                        g_out.resize(at);
                        Damaged("a value of table '" + name + "' lies outside its row");
                    }
                    if (cols[size_t(i)]->col_type == MDB_BOOL) {
                        // Jet keeps a yes/no value in the row's null mask: set is yes.
                        row += char(isNull ? JetStream::ValueNo : JetStream::ValueYes);
                    } else if (isNull) {
                        row += char(JetStream::ValueMissing);
                    } else {
                        row += char(JetStream::ValueText);
                        // libmdb binds a missing value and an empty one as
                        // the empty text (an OLE value always as its reference).
                        if (f.is_null || (f.siz == 0 && cols[size_t(i)]->col_type != MDB_OLE))
                            Put32(row, 0);
                        else
                            AppendValue(mdb, cols[size_t(i)], f, bindSize, row);
                    }
                }
                const std::uint32_t size = std::uint32_t(g_out.size() - at - JetStream::HeaderSize);
                for (int k = 0; k < 4; ++k)
                    g_out[at + 1 + size_t(k)] = char((size >> (8 * k)) & 0xFF);
                if (g_out.size() > kFlushSize)
                    Flush();
            }
        } while (mdb_read_next_dpg(def));
    }
    if (read != def->num_rows)
        End(3343, "The table '" + name + "' is damaged: " + std::to_string(read) + " of its " +
                      std::to_string(def->num_rows) + " rows could be read.");
    End(0, {});
}

} // namespace

int main(int argc, char** argv)
{
    const bool list = argc == 2 && std::strcmp(argv[1], "list") == 0;
    const bool table = argc == 3 && std::strcmp(argv[1], "table") == 0;
    const bool both = argc == 3 && std::strcmp(argv[1], "list-table") == 0;
    if (!list && !table && !both) {
        std::fputs("usage: vennacor-jetread list | table NAME | list-table NAME  (the file on standard input)\n",
                   stderr);
        return 2;
    }
    g_out.reserve(2 * kFlushSize);
    File file;
    // The input is a file of known size (the engine's sealed memory file):
    // mapped, read only. Anything else (a pipe) is read into a buffer.
    std::vector<char> buffer;
    struct stat st { };
    if (fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        void* mapped = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, STDIN_FILENO, 0);
        if (mapped != MAP_FAILED) {
            file.data = static_cast<const char*>(mapped);
            file.size = size_t(st.st_size);
        }
    }
    if (!file.data) {
        size_t have = 0;
        buffer.resize(65536);
        for (;;) {
            if (have == buffer.size())
                buffer.resize(2 * have);
            const ssize_t got = ::read(STDIN_FILENO, buffer.data() + have, buffer.size() - have);
            if (got < 0)
                return 3;
            if (got == 0)
                break;
            have += size_t(got);
        }
        buffer.resize(have);
        file.data = buffer.data();
        file.size = have;
    }
    // The engine has checked the header; the page size follows the version.
    if (file.size < 0x100)
        Damaged("not a Jet database");
    file.pageSize = file.data[0x14] == 0 ? 2048 : 4096;
    file.pages = file.size / file.pageSize;

    MdbHandle* mdb = mdb_open_buffer(const_cast<char*>(file.data), file.size, MDB_NOFLAGS);
    if (!mdb)
        Damaged("libmdb cannot open it");
    // Memo texts up to 64 K characters, each up to three bytes in UTF-8.
    mdb_set_bind_size(mdb, 3 * 65536);
    mdb_set_date_fmt(mdb, "%d.%m.%Y %H:%M:%S");
    mdb_set_shortdate_fmt(mdb, "%d.%m.%Y");
    ChooseTextForm(mdb);
    if (!mdb_read_catalog(mdb, MDB_TABLE) || !CatalogComplete(mdb))
        Damaged("the catalog cannot be read");
    if (list || both) {
        List(mdb);
        if (list)
            End(0, {});
        Record(JetStream::ListEnd, {});
    }
    Read(file, mdb, argv[2]);
}
