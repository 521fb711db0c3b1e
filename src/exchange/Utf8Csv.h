#pragma once
// CSV as spreadsheets read it today (RFC 4180, UTF-8): the writer of the
// UTF-8 CSV export and the reader of its import. The layout is at the top
// of Utf8Csv.cpp. Widget-free.

#include "AddressRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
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
