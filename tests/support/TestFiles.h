#pragma once
// Builders for small database fixtures in temp folders.

#include "AddressRecord.h"
#include "IndexEntry.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <initializer_list>
#include <utility>
#include <vector>

namespace TestFiles {
// Writes bytes to path (replacing it); QFAIL-free: gives false on failure.
bool Write(const QString& path, const QByteArray& bytes);
QByteArray Read(const QString& path);
// A record whose segments are given in display order (missing ones blank).
AddressRecord Record(const QStringList& segments);
// Fifteen segment texts in display order, the named ones set.
QStringList Segments(std::initializer_list<std::pair<AdrSeg, QString>> set);
// The worked example of the print code: Dr. Hans Meier of Muster GmbH,
// Hauptstr. 1, 12345 Musterstadt, Telefon 0123 456, Notiz "Kunde".
QStringList WorkedExampleSegments();
// A record with only the Nachname and Vorname set.
AddressRecord Person(const QString& nachname, const QString& vorname = QString());
QByteArray Records(const std::vector<AddressRecord>& records);
// .WID bytes for entries given as (status, record number) pairs.
QByteArray Index(const std::vector<IndexEntry>& entries);
// .WID bytes for live entries naming these record numbers, position by
// position.
QByteArray LiveIndex(const std::vector<int>& records);
// True when the process may not write to write-protected files: an ordinary
// user, or root without the capabilities that override file modes.
bool WriteBitsEnforced();
// Gives this test program a runtime folder (and so a temp folder) of its
// own, for tests that look at what is left in the temp folder while other
// test programs of the run use theirs.
void UsePrivateRuntimeFolder();
// True when the run asks that no write-protection test be skipped
// (VENNACOR_REQUIRE_WRITE_BITS=1, set by scripts/test.sh).
bool WriteBitsRequired();
// The folder of the foreign sample files (tables and databases written by
// other programs, never copied into the project): $VENNACOR_SAMPLES, else
// shared/fixtures beside the checkout. Looked up when asked, so samples put
// there after the build are found. Empty when neither folder exists.
QString SamplesFolder();
// Where the sample files are looked for (for messages): the folder above,
// or the places tried when there is none.
QString SamplesLookedIn();
// A sample file by its path inside the samples folder ("access/nwind.mdb").
QString Sample(const QString& relative);
// True when the run asks that no test be skipped for want of the sample
// files (VENNACOR_REQUIRE_SAMPLES=1, set by CI).
bool SamplesRequired();
// Notes a test skipped for want of the sample files in the file named by
// $VENNACOR_SAMPLE_SKIPS (one line per test), for the test script's summary.
void NoteSampleSkip(const char* testFunction);
// True when the process runs as root, which tests of mounts, other users'
// files and services need.
bool IsRoot();
// True when the run asks that no root-only test be skipped
// (VENNACOR_REQUIRE_ROOT_TESTS=1, set by CI, which runs as root).
bool RootTestsRequired();
// A user id that is not ours, for files and links that stand for another user's.
constexpr unsigned kOtherUser = 65534;
// A symbolic link at link naming target, owned by the user id owner (needs
// the right to change owners unless owner is ours); false when it cannot be made.
bool PlantLink(const QString& target, const QString& link, unsigned owner = kOtherUser);

// Sets or clears an environment variable for the life of the guard.
class EnvGuard {
public:
    EnvGuard(const char* name, const QByteArray& value, bool set = true) : name_(name)
    {
        had_ = qEnvironmentVariableIsSet(name);
        old_ = qgetenv(name);
        if (set)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~EnvGuard()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    const char* name_;
    QByteArray old_;
    bool had_ = false;
};
} // namespace TestFiles

// A test of the foreign sample files: skipped with the folder looked in
// when they are not there, failed instead when the run requires them.
#define REQUIRE_SAMPLES()                                                                                              \
    do {                                                                                                               \
        if (TestFiles::SamplesFolder().isEmpty()) {                                                                    \
            const QByteArray where = TestFiles::SamplesLookedIn().toLocal8Bit();                                       \
            if (TestFiles::SamplesRequired())                                                                          \
                QFAIL(("the sample files are not in " + where + ", but this run requires them").constData());          \
            TestFiles::NoteSampleSkip(QTest::currentTestFunction());                                                   \
            QSKIP(("the sample files are not in " + where).constData());                                               \
        }                                                                                                              \
    } while (false)

// A test that needs root (mounts, files of other users): skipped with the
// reason for other users, failed instead when the run requires such tests.
#define REQUIRE_ROOT(what)                                                                                             \
    do {                                                                                                               \
        if (!TestFiles::IsRoot()) {                                                                                    \
            if (TestFiles::RootTestsRequired())                                                                        \
                QFAIL("this test needs root (" what "), but the run requires it and is not root");                     \
            QSKIP("needs root: " what);                                                                                \
        }                                                                                                              \
    } while (false)

// A link of another user's at link naming target: skipped where owners
// cannot be changed (only root can give a link another owner), failed
// instead when the run requires root-only tests.
#define PLANT_FOREIGN_LINK(target, link)                                                                               \
    do {                                                                                                               \
        if (!TestFiles::PlantLink((target), (link))) {                                                                 \
            if (TestFiles::RootTestsRequired())                                                                        \
                QFAIL("cannot give a link another owner, but this run requires it");                                   \
            QSKIP("needs root: cannot give a link another owner");                                                     \
        }                                                                                                              \
    } while (false)

// A test of write protection: skipped where write bits are not enforced,
// failed instead when the run requires them.
#define REQUIRE_WRITE_BITS()                                                                                           \
    do {                                                                                                               \
        if (!TestFiles::WriteBitsEnforced()) {                                                                         \
            if (TestFiles::WriteBitsRequired())                                                                        \
                QFAIL("write bits are not enforced, but this run requires them");                                      \
            QSKIP("write bits are not enforced for this user");                                                        \
        }                                                                                                              \
    } while (false)
