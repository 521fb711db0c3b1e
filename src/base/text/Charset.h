#pragma once
// The two 8-bit code pages the program's files use: Windows-1252 ("ANSI") for
// the database files and exports, code page 850 ("OEM", DOS) for the ASCII
// copies. Text is converted between bytes and QString only here.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace Ansi {
// Windows-1252 bytes to text. The five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become U+0081 … so that they survive a round trip.
QString Decode(QByteArrayView bytes);
// Text to Windows-1252 bytes; a character outside the code page becomes '?'.
QByteArray Encode(QStringView text);
// One character.
char EncodeChar(QChar c);
QChar DecodeChar(char byte);
// Windows-1252 bytes written at d as UTF-8, without a QString between; d
// has room for 3 × bytes.size(). Gives the end of what was written.
char* WriteUtf8(char* d, QByteArrayView bytes);
} // namespace Ansi

// Byte-for-byte conversion between Windows-1252 and code page 850; the result
// has the length of the argument, and a character the target code page lacks
// becomes '?'.
QByteArray AnsiToOem(QByteArrayView text);
QByteArray OemToAnsi(QByteArrayView text);
// The same conversion to code page 850 over size bytes in place.
void AnsiToOemInPlace(char* bytes, qsizetype size);
