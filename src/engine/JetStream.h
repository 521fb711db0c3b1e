#pragma once
// The stream in which the Jet reader (vennacor-jetread, a program of its
// own) hands a Jet file's tables to the engine. The reader gets the file's
// bytes on its standard input and one request on its command line:
//
//     vennacor-jetread list            the catalog's tables
//     vennacor-jetread table <name>    one table's fields and rows (the name
//                                      exactly as the list gave it, UTF-8)
//     vennacor-jetread list-table <name>
//                                      both in one start: the list's 'T'
//                                      records, a 'C' record, then what
//                                      "table <name>" gives; a catalog that
//                                      cannot be read ends before the 'C'
//                                      as "list" would
//
// Its standard output is a sequence of records, each
//
//     offset  size  meaning
//     0       1     kind: 'T', 'F', 'R' or 'E'
//     1       4     payload length n, little endian (at most kMaxRecord)
//     5       n     payload
//
// Payloads (numbers little endian, texts UTF-8 without a terminator):
//
//     'T' a table of the catalog, in catalog order
//         0  1  1: a system table (MSys...), 0: an ordinary one
//         1  …  the name
//     'F' a field of the table asked for, in field order
//         0  1  type: 0 text, 1 memo, 2 yes/no
//         1  4  size in characters (text), 0 otherwise
//         5  1  1: variable length
//         6  …  the name
//     'R' a row: one value per field, in field order, each
//         1 byte tag: 0 missing, 1 no, 2 yes, 3 text,
//         for a text followed by its length (4) and its bytes
//     'C' (list-table only) the list is whole; no payload
//     'E' the end, always the last record
//         0  4  0 when everything asked for was given, else the engine's
//               error number (3343 a damaged file, 3078 no such table)
//         4  1  1: the text is the reason why the file is not read (the
//               engine names the file before it), 0: the whole text
//         5  …  the error's text (English, as the engine's texts)
//
// A stream that does not end with 'E', a record longer than its payload or
// than kMaxRecord, and any output after 'E' mean the reader failed; the
// engine then reports the file as unreadable, whatever came before.

#include <cstdint>

namespace JetStream {
constexpr char Table = 'T';
constexpr char Field = 'F';
constexpr char Row = 'R';
constexpr char ListEnd = 'C';
constexpr char End = 'E';

constexpr std::uint8_t FieldText = 0;
constexpr std::uint8_t FieldMemo = 1;
constexpr std::uint8_t FieldYesNo = 2;

constexpr std::uint8_t ValueMissing = 0;
constexpr std::uint8_t ValueNo = 1;
constexpr std::uint8_t ValueYes = 2;
constexpr std::uint8_t ValueText = 3;

constexpr int HeaderSize = 5;
// No record is longer: a row of 255 memo fields of 64 K characters.
constexpr std::uint32_t MaxRecord = 64u * 1024 * 1024;
} // namespace JetStream
