#pragma once
// The pieces of a Jet 4 database file (.mdb, Access 2000 to 2003) as the
// Access export writes them: the database definition page, table
// definitions, data pages with their rows, index leaf pages, page usage
// maps and the property blocks of the catalog. Our own codec; the byte
// layout of each piece is in JetFile.cpp. Reading Jet files is the engine's
// business (JetEngine, through libmdb).

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <variant>

namespace Jet4 {

constexpr int kPageSize = 4096;
// A usage map row: 1 type byte and 68 bytes (a start page and a 64-byte
// bitmap, or 17 references to bitmap pages).
constexpr int kUsageMapRowSize = 69;
// The value every table definition of a Jet 4 file carries at offset 12 and
// each of its columns at their bytes 1 to 4.
constexpr quint32 kDefinitionMark = 0x0659;

enum class ColumnType : quint8 {
    Bool = 0x01,
    Byte = 0x02,
    Int = 0x03, // 16 bits
    Long = 0x04, // 32 bits
    DateTime = 0x08, // double, days since 1899-12-30
    Binary = 0x09, // up to 255 bytes
    Text = 0x0A, // up to 255 characters
    Ole = 0x0B, // long binary
    Memo = 0x0C, // long text
};

// Column flags (byte 15 of a column entry).
namespace ColumnFlag {
constexpr quint8 Fixed = 0x01;
constexpr quint8 Updatable = 0x02;
constexpr quint8 System = 0x10; // the catalog's own columns carry it
constexpr quint8 Binary = 0x20; // the Owner and SID binary columns
} // namespace ColumnFlag

struct Column {
    QString name;
    ColumnType type = ColumnType::Text;
    int length = 0; // bytes in the row: text 2 per character; long values 0
    quint8 flags = ColumnFlag::Updatable;
    bool compressedText = false;

    bool fixed() const { return flags & ColumnFlag::Fixed; }
    // Memo and OLE values live outside the row or inline behind a 12-byte header.
    bool longValue() const { return type == ColumnType::Memo || type == ColumnType::Ole; }
};

// A value of a row: missing, a yes/no, a whole number (Byte, Int, Long), a
// date, a text (Text, Memo) or bytes (Binary, Ole).
using Value = std::variant<std::monostate, bool, qint64, QDateTime, QString, QByteArray>;

// Days since 1899-12-30 and the fraction of the day, as Jet stores dates.
double OleDate(const QDateTime& when);

// Text as Jet 4 stores it: compressed (FF FE, one byte a character, a 00 byte
// switching to and from two bytes a character) when the column allows it and
// that is shorter, otherwise UTF-16 LE.
QByteArray EncodeText(QStringView text, bool compress);

// The layout of a table's rows: fixed columns first at their offsets, then
// the variable ones with their offset table, then the null mask.
class RowLayout {
public:
    explicit RowLayout(QList<Column> columns);
    const QList<Column>& columns() const { return columns_; }
    int variableCount() const { return variableCount_; }
    int fixedOffset(int column) const { return fixedOffsets_.at(column); }
    int variableIndex(int column) const { return variableIndexes_.at(column); }
    // One row; values in column order (missing ones at the end may be left out).
    QByteArray encode(const QList<Value>& values) const;

private:
    QList<Column> columns_;
    QList<int> fixedOffsets_;
    QList<int> variableIndexes_;
    int fixedSize_ = 0;
    int variableCount_ = 0;
};

// A row's place: page number << 8 | row number on the page.
constexpr quint32 RowPointer(int page, int row)
{
    return quint32(page) << 8 | quint32(row);
}

// Fills data pages of one table, a row after the other.
class DataPages {
public:
    explicit DataPages(int owner) : owner_(owner) { }
    // The row's place on the pages built so far, counted from the first: the
    // page index and the row on that page.
    struct Place {
        int page;
        int row;
    };
    Place add(const QByteArray& row);
    int count() const { return int(pages_.size()); }
    // The finished pages, each kPageSize bytes, in order.
    QByteArray bytes() const;

private:
    struct Page {
        QByteArray rows; // from the page's end towards its start
        QList<int> offsets;
    };
    int owner_;
    QList<Page> pages_;
};

// Usage map rows and pages.
QByteArray InlineUsageMap(int startPage, const QList<int>& pages);
QByteArray ReferenceUsageMap(const QList<int>& bitmapPages);
QByteArray UsageBitmapPage(int bitmapIndex, const QList<int>& pages);
// Pages a reference map's bitmap page covers.
constexpr int kPagesPerBitmapPage = (kPageSize - 4) * 8;

// The usage maps of a long-value column, as the table definition names them.
struct LongValueMaps {
    int column;
    quint32 usedMap;
    quint32 freeMap;
};

// An index of a table, on up to ten columns in ascending order, with its
// entries on one leaf page.
struct IndexDefinition {
    QString name;
    QList<int> columns;
    bool primary = false;
    quint32 usedMap = 0; // row pointer of the map of its pages
    int leafPage = 0;
};
// The key of a row in an index: per column 7F and the value in sort order
// (numbers big endian with the sign bit flipped, texts in the General sort
// order's codes and 01 00), 00 alone for a missing value.
QByteArray IndexKey(const QList<Column>& columns, const IndexDefinition& index, const QList<Value>& row);
// The leaf page of an index owned by the table whose definition is on
// owner: the entries (key, the row's page in three bytes big endian and its
// row number) sorted. An empty array when they do not fit one page.
QByteArray IndexLeafPage(int owner, QList<QByteArray> entries);
// An entry of a leaf page: the key and the row's place.
QByteArray IndexEntry(const QByteArray& key, int page, int row);

struct TableDefinition {
    QString name;
    bool system = false;
    QList<Column> columns;
    qint32 rows = 0;
    quint32 usedMap = 0; // row pointers
    quint32 freeMap = 0;
    QList<LongValueMaps> longValueMaps;
    QList<IndexDefinition> indexes;
};
// A table definition that fits one page; an empty array when it does not.
QByteArray TableDefinitionPage(const TableDefinition& table);

// The database definition page (page 0), masked as Jet 4 stores it: code
// page 1252, sort order General, no database key, no password.
QByteArray DatabaseDefinitionPage(const QDateTime& created);

// A property block of the catalog's LvProp column ("MR2" 00 and chunks).
class PropertyBlock {
public:
    // A property of the object itself, or of one of its columns.
    void add(const QString& owner, const QString& name, ColumnType type, const QByteArray& value);
    QByteArray bytes() const;

private:
    struct Property {
        int name;
        ColumnType type;
        QByteArray value;
    };
    QStringList names_;
    QList<std::pair<QString, QList<Property>>> owners_;
};

} // namespace Jet4
