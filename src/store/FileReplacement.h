#pragma once
// Files replaced whole: a new content staged beside the file it replaces and
// renamed over it in one step, a database's data file and index put in place
// in the one safe order, the leftovers of runs that were killed before their
// rename cleared away, and another user's data file taken over by a copy of
// this user's.

#include "IndexEntry.h"
#include "LockedFile.h"

#include <QByteArray>
#include <QString>

#include <vector>

class StagedFile;

// Writes bytes as the whole new content of path: beside it under a temporary
// name, locked, flushed and made read-only, then renamed over path. On failure
// path is left as it was, the temporary file is gone, err holds the errno.
bool WriteWholeFile(const QString& path, const QByteArray& bytes, int& err);
// The same up to the rename: staged holds bytes beside path, flushed and
// read-only, and takes its name later (or is removed with staged).
bool StageWholeFile(StagedFile& staged, const QString& path, const QByteArray& bytes, int& err);
// Puts a staged data file and its staged index in place in the one order in
// which a database opened at any moment in between is whole: a file at
// dataPath is removed first, then the index takes indexPath, then the data
// takes dataPath. Stopped anywhere, the disk holds the old pair, no data
// file at all, or the new pair; never new data beside an older index or
// without one, nor old data beside the new index.
bool PlaceDataWithIndex(StagedFile& data, const QString& dataPath, StagedFile& index, const QString& indexPath,
                        int& err);
// Entries 1..count of table as an index file at path, written the same way.
bool WriteIndexEntries(const QString& path, const std::vector<IndexEntry>& table, int count, int& err);

// Removes what runs that were killed left in the folder of basePath (folder
// and base name, "/…/KUNDEN"): staged files beside any file of that base
// name ("KUNDEN.WID.~a1B2c3", "KUNDEN.DBK.~…"), the reorganisation's
// basePath + ".TMP", and the probe folders of TestFolderWritable. Only what
// this user owns, as a plain file (or empty folder) and not locked by a
// running program, is removed.
void RemoveLeftovers(const QString& basePath);
// Removes the staged files that runs which were killed left beside target
// ("shop.csv.~a1B2c3" beside "shop.csv"), by the same rules.
void RemoveStagedLeftoversOf(const QString& target);

// The data file at path belongs to another user and may not be written by
// this one, but the folder may: it is replaced by a copy of this user's (the
// same content, the same permission bits plus the owner's write bit, the
// same group where that can be kept), locked, which is given back. While the
// copy is made the old file is held with a read lock, so a program that has
// it open keeps it (the open fails with a lock error, 70) and none gets in
// between. On failure the handle is closed and carries the error.
LockedFile TakeOverDataFile(const QString& path);
