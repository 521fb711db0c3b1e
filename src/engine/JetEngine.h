#pragma once
// The backend for Access databases written by other programs: genuine Jet 3
// (Access 95/97) and Jet 4 (Access 2000-2003) .MDB files, read through
// libmdb in a process of its own (vennacor-jetread, under the limits of
// ContainedRun.h; its stream is laid out in JetStream.h). Read-only: every
// write is refused with DbErr::ReadOnly. See JetEngine.cpp for the header
// layout it checks.

#include "DbEngine.h"

#include <QByteArray>

#include <memory>

class JetEngine final : public DbEngine {
public:
    JetEngine();
    // "libmdb.so.3".
    QString libraryFile() const override;
    // Refused with DbErr::ReadOnly: this backend writes no files.
    DbError createDatabase(const QString& path, const QString& locale, DbFormat format,
                           std::unique_ptr<DbDatabase>& db) override;
    // Reads the whole file into memory and checks its header and page
    // structure before the reader sees it (DbErr::UnknownFormat when they do
    // not hold; also, with a German text, when the reader fails). A database password in the header needs the same password in
    // the connect text ("PWD=...;"), else DbErr::PasswordNeeded. The open is
    // always read-only, whatever the options ask; the file is not held.
    DbError openDatabase(const QString& path, const DbOpenOptions& options, std::unique_ptr<DbDatabase>& db) override;
    // True for a file that starts with the Jet signature.
    bool recognizes(const QString& path) const override;

    // The reader's last answers, kept by the engine for its databases
    // (JetEngine.cpp).
    class Answers;

private:
    std::shared_ptr<Answers> answers_;
};

// The header of a Jet file, decoded (exposed for the tests, which build
// password-protected copies of the fixtures).
namespace JetHeader {
constexpr int SignatureSize = 0x14;
constexpr int VersionOffset = 0x14; // 0 = Jet 3, 1 = Jet 4
constexpr int MaskedOffset = 0x18; // start of the masked part of page 0
constexpr int PasswordOffset = 0x42;
constexpr int CreationDateOffset = 0x72; // Jet 4: a double, days since 1899-12-30
// The signature: 00 01 00 00 "Standard Jet DB" 00.
QByteArray Signature();
// Page 0's bytes from 0x18 on are XOR-ed with this fixed stream; Jet 3
// masks 126 bytes, Jet 4 128.
QByteArray FixedMask(int length);
// Jet 4 XORs its password bytes once more with the four bytes of the
// truncated creation date (little endian), repeated.
QByteArray DateMask(const QByteArray& page0Decoded);
// Applies the fixed mask to page 0 in place (it is its own inverse).
void ToggleFixedMask(QByteArray& page0);
// The stored database password; empty when there is none.
QString Password(const QByteArray& page0);
} // namespace JetHeader
