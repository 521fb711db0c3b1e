#pragma once
// A new file written beside the one it is to replace, locked whole while it
// is written, and renamed over that one in one step when complete. Until
// then the file it replaces is untouched; a staged file that was not renamed
// is removed when it goes out of scope.

#include "LockedFile.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Permission bits of a read-only file made by this user: the read bits the
// umask allows, no write bits.
mode_t ReadOnlyMode();
// Permission bits of a file that replaces path: those of the plain file at
// path, or for a new file the read and write bits the umask allows.
mode_t ReplacementMode(const QString& path);
// Flushes the folder entry of a renamed file to disk; false (errno set)
// when that failed on a file system that can do it.
bool SyncFolderOf(const QString& path);

// The name a staged file gets beside path: path + ".~" + six characters of
// its own ("KUNDEN.WID.~a1B2c3").
bool IsStagedNameOf(const QString& name, const QString& target);
// The name of the file that a staged file of this name was to replace
// ("KUNDEN.WID" for "KUNDEN.WID.~a1B2c3"); empty when name is no staged
// file's name.
QString StagedTargetOf(const QString& name);

// Every operation that fails puts the errno into err.
class StagedFile {
public:
    StagedFile() = default;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile();

    // A fresh file of a name of its own beside path.
    bool createBeside(const QString& path, int& err);
    // A fresh file at exactly path, where no file may be; mode as for open().
    bool createAt(const QString& path, mode_t mode, int& err);

    bool writeAt(qint64 offset, const char* data, qint64 len, int& err);
    // Appends after everything appended so far (from offset 0), collected in
    // blocks of 64 KiB so the file sees few large writes; flush() writes what
    // is still collected. After a failure every later append fails too.
    // Each further MiB appended is sent on its way to the disk at once, so
    // that the flush at the end has little left to wait for.
    bool append(const char* data, qint64 len, int& err);
    bool append(const QByteArray& bytes, int& err) { return append(bytes.constData(), bytes.size(), err); }
    // Up to len bytes at offset; the number read, −1 on failure.
    qint64 readAt(qint64 offset, char* data, qint64 len, int& err);
    qint64 size() const { return file_.size(); }
    // Sends what writeAt() wrote on its way to the disk: only a start, as
    // for each MiB appended; flush() then has little left to wait for.
    void startWriting();
    // Everything written (and appended) is on the disk.
    bool flush(int& err);
    bool setMode(mode_t mode, int& err);
    // Replaces path with this file in one step (a symbolic link at path is
    // itself replaced, never what it names) and flushes the folder; the file
    // stays open and locked under its new name until close(). A failure of
    // that last flush is reported, with the file already in place.
    bool renameOver(const QString& path, int& err);
    bool renamed() const { return renamed_; }
    int descriptor() const { return file_.descriptor(); }
    // After renameOver: the open, locked file itself.
    LockedFile takeFile() { return std::move(file_); }
    // Unlocks and closes; the file stays (until the end of the scope when it
    // was not renamed).
    void close() { file_.close(); }
    // Closes and removes the file unless it was renamed.
    void discard();

private:
    bool adopt(int fd, const QByteArray& name, int& err);

    bool writeAppended(int& err);
    void startWriteBack();

    LockedFile file_;
    QByteArray name_;
    bool renamed_ = false;
    QByteArray appended_; // collected, not yet written
    qint64 appendAt_ = 0; // where the collected bytes go
    qint64 writtenBack_ = 0; // appended bytes whose writing to the disk has begun
    int appendError_ = 0;
};
