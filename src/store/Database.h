#pragma once
// The one open database: the locked data file, the in-memory index, the
// current position and address, and the change flags, with the primitive
// operations every other piece of the program goes through.
//
// The texts of the fifteen segment boxes live here too (segmentText), so the
// store works the same with the main window on top, in tests and in the
// benchmarks; the window mirrors them through DatabaseObserver.

#include "AddressRecord.h"
#include "IndexEntry.h"
#include "LockedFile.h"
#include "Outcome.h"

#include <QString>

#include <array>
#include <memory>
#include <vector>

class Prompter;

// What an index file held when it was read: its size and its bytes (at most
// those of the 20000 entries an index holds).
struct IndexFileImage {
    bool present = false;
    qint64 size = 0;
    QByteArray bytes;
};

// The message of an index file that is there but cannot be read.
QString IndexUnreadableText(const QString& indexPath, int err);

// The displays of the open database (the main window's labels, boxes, scroll
// bar and status line). Every method has an empty default.
class DatabaseObserver {
public:
    virtual ~DatabaseObserver() = default;
    // Status line text (empty clears it).
    virtual void statusText(const QString&) { }
    // The segment texts were replaced by those of the address now shown.
    virtual void segmentsShown() { }
    // Position label.
    virtual void positionShown(int) { }
    // Scroll bar value (and position label).
    virtual void scrollPositionShown(int) { }
    // Count label.
    virtual void liveCountShown(int) { }
    // Scroll bar maximum.
    virtual void scrollRangeShown(int) { }
    // Free-space label.
    virtual void freeSpaceShown(const QString&) { }
};

class Database;

// The records that the index positions first..last name, read at once in
// large blocks (Database::ReadRecords) from the start of the data file up to
// the highest record number among them, for the operations that go through
// many addresses in index order. record(position) is what ReadAddress would
// read for that position: nullptr where it fails (a record wholly beyond the
// end of the data file, or after a failed read).
class AddressBlock {
public:
    // Reads them; a failed read leaves its errno in dataFile.systemError().
    void Load(Database& db, int first, int last);
    const char* record(int position) const;
    // Asks the processor to bring the record of a position ahead into its
    // cache: the index order jumps around the data file, and a loop that
    // waits for each record in turn spends most of its time waiting.
    void prefetch(int position) const
    {
        if (const char* bytes = record(position))
            for (int line = 0; line < kRecordSize; line += 64)
                __builtin_prefetch(bytes + line);
    }
    // Back to empty, the memory given back.
    void clear();

private:
    int first_ = 1;
    int readable_ = 0; // records 1..readable_ are in bytes_
    std::vector<std::int16_t> numbers_; // record number of position first_ + k
    std::unique_ptr<char[]> bytes_; // records 1..readable_, as read (not cleared first)
};

// The data file as the database copies write it (the copy, the ASCII save),
// read a part at a time into memory of the caller's: 450 × the highest
// record number named by entries 1..entryCount or carried after them
// (recordsBeyondIndex) bytes, record n at 450 × (n − 1). A named record the
// data file holds only in part is completed with spaces, one wholly beyond
// its end is 450 spaces; a record number no entry names (only in an index
// that breaks the rules) is NUL bytes, as in a file that grew over a gap.
class DataFileImage {
public:
    // Which records the image holds; false with err (EINVAL) when an entry
    // names a record number below 1.
    bool begin(const Database& db, int& err);
    // Records 1..records() make the image.
    int records() const { return highest_; }
    // Records first..first + count − 1 of the image into data (450 × count
    // bytes), read in large blocks; false with err on a failed read.
    bool read(Database& db, int first, int count, char* data, int& err) const;

private:
    int highest_ = 0;
    int carried_ = 0; // records 1..carried_ are copied unless unnamed within the index
    int entryCount_ = 0;
    std::vector<char> named_; // 1 for every record number an entry names
};

class Database {
public:
    explicit Database(Prompter& prompter);

    void setObserver(DatabaseObserver* observer) { observer_ = observer ? observer : &silent_; }
    Prompter& prompter() const { return prompter_; }

    // --- state -----------------------------------------------------------
    // Positions 1..entryCount are used, position 0 never.
    std::vector<IndexEntry> indexTable; // positions 0..20000
    std::vector<IndexEntry> scratchTable; // positions 0..20001, work space of the sorts
    int entryCount = 0;
    int liveCount = 0;
    int currentPosition = 0;
    AddressRecord currentRecord;
    LockedFile dataFile;
    // Folder and base name without extension: "/home/anna/daten/KUNDEN".
    QString basePath;
    // Data file name with extension, no folder: "KUNDEN.WDB" (the file label's text).
    QString dataFileName;
    // The data file's extension: basePath + dataExtension is the data file.
    QString dataExtension = QStringLiteral(".WDB");
    // The database folder with its trailing '/'.
    QString folder;
    bool recordChanged = false;
    bool indexChanged = false;
    bool busy = false;
    // The free-space figure shown; lowered by 450 for every appended record.
    double freeSpace = 0;

    // The texts of the segment boxes; any change marks the address changed.
    const QString& segmentText(int seg) const { return segments_[size_t(seg)]; }
    void setSegmentText(int seg, const QString& text);
    // Empties currentRecord and the segment texts.
    void clearCurrent();

    // --- paths -----------------------------------------------------------
    // basePath + dataExtension.
    QString dataFilePath() const;
    // basePath + ".WID".
    QString indexFilePath() const;

    // --- primitives ------------------------------------------------------
    bool IsRecordChanged() const { return recordChanged; }
    // Builds the index from the index file when it is trusted, from the data
    // file otherwise; currentPosition becomes 1. An index file whose record
    // numbers leave the data file or repeat is rebuilt as well, with a
    // message; so is the hint that a data file of more than 20000 records is
    // worked on in its first 20000. An index file that is there but cannot
    // be read is no damage: the index is then built from the data file for
    // the moment, the read error is shown (IndexUnreadableText) and the
    // result is false. The messages are shown through the prompter.
    bool LoadIndex();
    // The same with the messages in the outcome: the read error a failure,
    // the notes on a rebuilt index the information of a success.
    Outcome LoadIndexFile();
    // The same from an index file read before (ReadIndexFile).
    [[nodiscard]] Outcome LoadIndex(const IndexFileImage& image);
    // Reads the index file at path (at most the 20000 entries an index can
    // hold; a longer file is not trusted anyway). A missing file gives an
    // image without bytes; false (err set) when the file is there and a read
    // fails.
    static bool ReadIndexFile(const QString& path, IndexFileImage& image, int& err);
    // Shows the address at currentPosition.
    void ShowRecord();
    // Writes the segment texts to the record of the entry at currentPosition
    // and marks the entry live. The record is flushed (fdatasync) before the
    // status line clears and the save counts as done; a failed write or
    // flush is a failed save (the message, the address stays changed).
    void SaveCurrentRecord();
    // The same for an address that an operation saves just before it saves
    // another one (the edited address before "Datensatz &einfügen" or
    // "&kopieren" adds the new one): written now, a failed write told now,
    // but flushed by the next SaveCurrentRecord together with the other
    // record, in one flush instead of two. The status line shows the saving
    // until then, so nothing counts as saved before it is on the disk.
    void SaveCurrentRecordWithNext();
    // Room for one new address at position liveCount + 1, reusing the record
    // of the first deleted entry; stores the segment texts there.
    void AddRecordSlot();
    // The one address an opened database without live addresses gets: a blank
    // one. When every entry is marked deleted, it is a new record appended
    // at position 1, so the deleted addresses can still be restored; at
    // 20000 entries the first deleted one is restored instead. Other
    // databases get it from AddRecordSlot.
    void AddFirstAddress();
    // Writes the index file if indexChanged is set; a failure is shown
    // through the prompter.
    void WriteIndexFile();
    // The same; a failure is the outcome's information ("Indizes können
    // nicht gespeichert werden!"), the index stays marked changed.
    Outcome WriteIndex();
    // Opens and locks a data file; a closed handle on failure, and why
    // holds the message (InUse when another program holds the lock).
    // A data file of another user that this one may not write, in a folder
    // this one may write, is taken over as a copy of this user's
    // (TakeOverDataFile). A symbolic link of another user in a folder others
    // can write is refused, and so is a data file whose file system cannot
    // lock it for other workstations (an error of the lock call, or
    // LockedFile::LocksOnlyHere): NoLockFolderText.
    LockedFile OpenDataFile(const QString& path, Outcome& why);
    // The same, a failure shown through the prompter.
    LockedFile OpenDataFile(const QString& path);
    // Flushes what was written to the disk, unlocks and closes; failures are
    // ignored. The flush protects records written since the last save's own
    // flush (a save flushes what it wrote before it counts as done, so this
    // is mostly a write whose flush failed); a file this run only read is
    // closed without one.
    static void CloseDataFile(LockedFile& file)
    {
        file.syncWritten();
        file.close();
    }
    // When the data file is open: flushes what was written and not yet
    // flushed (as CloseDataFile), makes the very file opened read-only
    // (attribute 33, through its descriptor) and closes it; true. False,
    // doing nothing, when it is not open.
    bool CloseDataFileReadOnly();
    // Closes and reopens the data file and shows the free space again; the
    // outcome says why the data file could not be opened again.
    Outcome ReopenDataFile();
    // The same, a failure shown through the prompter.
    void RefreshFileStatus();

    // --- reading without changing the shown address ----------------------
    // Reads the record named by the entry at position into record; on failure
    // record is left as it was and false is given.
    bool ReadAddress(int position, AddressRecord& record);
    bool ReadRecordNumber(int recordNumber, AddressRecord& record);
    // Reads the records first..first + count − 1 into data (450 × count
    // bytes) in blocks of about 1 MiB, one read each. Gives the number of
    // records read: those up to the end of the file, a last record the file
    // holds only in part padded with blanks. Reading stops at the end of the
    // file or at a failed read (then −1 when nothing was read, *failed set
    // when given, the errno in dataFile.systemError()).
    int ReadRecords(int first, int count, char* data, bool* failed = nullptr);
    // The whole DataFileImage at once. False with err on a failed read or a
    // record number below 1.
    bool ReadFileImage(QByteArray& image, int& err);
    // The records of the data file after record entryCount: none in a
    // consistent database; those beyond the first 20000 in a larger one.
    // Every file written whole carries them along unchanged.
    int recordsBeyondIndex() const;

    // Sets the free-space figure and shows it.
    void showFreeSpace(double bytes);
    QString freeSpaceText() const;
    // Tells the observer about position, count and status changes.
    void showStatus(const QString& text) { observer_->statusText(text); }
    void showLiveCount() { observer_->liveCountShown(liveCount); }
    void showScrollRange() { observer_->scrollRangeShown(liveCount); }

private:
    Prompter& prompter_;
    DatabaseObserver silent_;
    DatabaseObserver* observer_ = &silent_;
    std::array<QString, kSegmentCount> segments_;
    // Written by SaveCurrentRecordWithNext, not flushed yet.
    bool unflushed_ = false;
    // Writes the segment texts to the current record; false with err.
    bool writeCurrentRecord(int& err);
};

// "<path>" / "liegt in einem Ordner ohne Dateisperren!" / "Die Datenbank kann dort
// nicht gemeinsam bearbeitet werden." (CR after the path, CR LF after that).
QString NoLockFolderText(const QString& path);

// The database is in use for the rest of a scope: a close request without
// question waits, and a database handed over by another start waits.
class BusyMark {
public:
    explicit BusyMark(Database& db) : busy_(db.busy), was_(db.busy) { busy_ = true; }
    ~BusyMark() { busy_ = was_; }
    BusyMark(const BusyMark&) = delete;
    BusyMark& operator=(const BusyMark&) = delete;

private:
    bool& busy_;
    bool was_;
};
