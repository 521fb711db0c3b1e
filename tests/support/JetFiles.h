#pragma once
// Password-protected copies of unprotected Jet files, for tests.

#include <QByteArray>
#include <QString>

namespace JetFiles {

// Sets a database password in a copy of an unprotected Jet file. The
// password field at 0x42 of an unprotected file holds the masks over zero
// bytes: Jet 3 the fixed mask alone (it begins 86 FB EC 37 5D 44 9C FA, seen
// in nwind.mdb), Jet 4 the fixed mask XOR the four bytes of the truncated
// creation date. XOR-ing the plain password into place therefore stores it
// exactly as the engine that wrote the file would: Windows-1252 bytes for
// Jet 3 (20 bytes), UTF-16 LE for Jet 4 (40 bytes).
inline QByteArray WithPassword(QByteArray file, const QString& password)
{
    const bool jet4 = file.at(0x14) == 1;
    const QByteArray plain = jet4 ? QByteArray(reinterpret_cast<const char*>(password.utf16()), password.size() * 2)
                                  : password.toLatin1();
    for (int i = 0; i < plain.size(); ++i)
        file[0x42 + i] = char(file.at(0x42 + i) ^ plain.at(i));
    return file;
}

} // namespace JetFiles
