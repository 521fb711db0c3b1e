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
// Flushes the folder entry of a renamed file to disk; failures are ignored.
void SyncFolderOf(const QString& path);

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
    // Up to len bytes at offset; the number read, −1 on failure.
    qint64 readAt(qint64 offset, char* data, qint64 len, int& err);
    qint64 size() const { return file_.size(); }
    // Everything written is on the disk.
    bool flush(int& err);
    bool setMode(mode_t mode, int& err);
    // Replaces path with this file in one step; the file stays open and
    // locked under its new name until close().
    bool renameOver(const QString& path, int& err);
    // Unlocks and closes; the file stays (until the end of the scope when it
    // was not renamed).
    void close() { file_.close(); }

private:
    bool adopt(int fd, const QByteArray& name, int& err);

    LockedFile file_;
    QByteArray name_;
    bool renamed_ = false;
};
