#pragma once
// A Paradox table under another password, for tests of protected sources.
// Needs pxlib (PkgConfig::PXLIB) linked into the test.

#include <QByteArray>
#include <QtEndian>

extern "C" long px_passwd_checksum(const char* password);
extern "C" void px_decrypt_db_block(unsigned char* src, unsigned char* dest, unsigned long encryption,
                                    unsigned long blocksize, unsigned long blockno);
extern "C" void px_encrypt_db_block(unsigned char* src, unsigned char* dest, unsigned long encryption,
                                    unsigned long blocksize, unsigned long blockno);

// A Paradox table under another password: every data block decrypted with
// the table's checksum (a table without a password has none) and encrypted
// again with the checksum of password, which goes into the header (0x25 before 4.x, 0x5C
// from 4.x on). The header itself is not encrypted.
inline QByteArray ParadoxWithPassword(QByteArray file, const QByteArray& password)
{
    const bool second = quint8(file.at(0x39)) >= 0x05;
    const int at = second ? 0x5C : 0x25;
    const quint32 old = qFromLittleEndian<quint32>(file.constData() + at);
    const quint32 fresh = quint32(px_passwd_checksum(password.constData()));
    const int headerSize = qFromLittleEndian<quint16>(file.constData() + 0x02);
    const int blockSize = quint8(file.at(0x05)) * 1024;
    for (int block = 1; headerSize + qsizetype(block) * blockSize <= file.size(); ++block) {
        auto* data = reinterpret_cast<unsigned char*>(file.data() + headerSize + (block - 1) * blockSize);
        if (old != 0)
            px_decrypt_db_block(data, data, old, blockSize, block);
        px_encrypt_db_block(data, data, fresh, blockSize, block);
    }
    qToLittleEndian<quint32>(fresh, file.data() + at);
    return file;
}
