#pragma once
// CSV as spreadsheets read it today (RFC 4180, UTF-8): the writer of the
// UTF-8 CSV export and the reader of its import. The layout is at the top
// of Utf8Csv.cpp. Widget-free.

#include "AddressRecord.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

// The byte order mark the export starts with, so spreadsheets read UTF-8.
inline const QByteArray kUtf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

// The header row: the segment captions without their colon, in screen
// order. Without the line end.
QByteArray Utf8CsvHeader();
// The row of an address appended to out, without the line end: every
// segment without trailing blanks, quoted only where a comma, a double
// quote, a line break or a leading blank asks for it.
void AppendUtf8CsvRow(QByteArray& out, RecordView record);

// A whole file read: the separator ("," or ";", whichever the header row
// has more of outside quotes, "," on a tie), UTF-8 with or without BOM
// (bytes that are not UTF-8 are read as Windows-1252), quoted fields with
// doubled quotes and line breaks inside. Gives the rows including the header.
QList<QStringList> ParseCsv(const QByteArray& bytes);

// What a row of CsvReader keeps: its first `fields` fields (−1: all), and of each
// field its first `chars` characters (−1: all). A field cut where what
// was cut holds more than blanks and NULs gets "…" after its first
// `chars`, so that it still reads as longer once trailing blanks go.
struct CsvLimits {
    qsizetype fields = -1;
    qsizetype chars = -1;
};

// The same reading, one row at a time from a file (a seekable device at its
// start), never holding more than the row being read and a block of the
// file. The character set is decided on the bytes of the rows that are read
// (at most rows of them, the header included; −1: all): the file is gone
// through twice up to the end of the last of them, first to check its bytes,
// then to give the rows.
class CsvReader {
public:
    explicit CsvReader(QIODevice& device, qint64 rows = -1);

    // The next row, each field as it is complete, with its place (0, 1, …);
    // false at the end, after `rows` rows, or when a read failed.
    bool next(const std::function<void(qsizetype place, QString&& field)>& take, const CsvLimits& limits = {});
    bool next(QStringList& row, const CsvLimits& limits = {});
    // A read of the file failed (the rows given before it stand).
    bool failed() const { return failed_; }

private:
    int get();
    int peek();
    bool fill();
    void restart();

    QIODevice& device_;
    qint64 start_ = 0; // after the byte order mark
    qint64 rowsLeft_ = -1;
    QByteArray block_;
    qsizetype at_ = 0;
    bool ended_ = false;
    bool failed_ = false;
    bool utf8_ = true;
    char separator_ = ',';
};

// The segment (screen order index) a header name stands for: the caption
// with or without colon, letter case and blanks ignored, "ss" for "ß";
// nullopt for any other name.
std::optional<int> SegmentOfCsvHeader(const QString& name);

// The segment a field name of a foreign source most likely holds: its
// caption (SegmentOfCsvHeader), or a name other programs give it — "Name"
// and "Familienname" the last name, "Stadt" the town, "PLZ", "Firma",
// "Strasse", "Fax", "Bemerkung", English names such as "City" or "Zip" —
// compared the same way. nullopt when none fits.
std::optional<int> ProposedSegmentOf(const QString& name);
