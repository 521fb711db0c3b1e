#include "Database.h"

#include "FileFaults.h"
#include "FileHelpers.h"
#include "FileReplacement.h"
#include "LockedFile.h"
#include "PromptedDialogs.h"
#include "Prompter.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSavingRecord = QStringLiteral("Einträge werden gespeichert...");
const QString kWritingIndex = QStringLiteral("Schreibe Index-Datei...");

// A last record the data file holds only in part is completed with blanks
// before a new record is written after it, so no NUL gap opens between them.
// Failures are left to the write of the new record to report.
void BlankUpTo(LockedFile& file, int newRecord)
{
    const qint64 start = qint64(newRecord - 1) * kRecordSize;
    const qint64 length = file.size();
    if (length > 0 && length < start) {
        const QByteArray blanks(start - length, ' ');
        file.writeAt(length, blanks.constData(), blanks.size());
    }
}

} // namespace

Database::Database(Prompter& prompter) : indexTable(kMaxEntries + 1), scratchTable(kMaxEntries + 2), prompter_(prompter)
{
}

void Database::setSegmentText(int seg, const QString& text)
{
    segments_[size_t(seg)] = text;
    recordChanged = true;
}

void Database::clearCurrent()
{
    currentRecord.clear();
    for (int i = 0; i < kSegmentCount; ++i)
        setSegmentText(i, QString());
    observer_->segmentsShown();
}

QString Database::dataFilePath() const
{
    return basePath + dataExtension;
}

QString Database::indexFilePath() const
{
    return basePath + QStringLiteral(".WID");
}

QString IndexUnreadableText(const QString& indexPath, int err)
{
    return QStringLiteral("Die Index-Datei ") + indexPath + kCrLf + QStringLiteral("kann nicht gelesen werden!") +
           kCrLf + SystemErrorText(err != 0 ? err : EIO);
}

bool Database::ReadIndexFile(const QString& path, IndexFileImage& image, int& err)
{
    image = {};
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return true;
        err = errno;
        return false;
    }
    struct stat st { };
    if (::fstat(fd, &st) != 0) {
        err = errno;
        ::close(fd);
        return false;
    }
    image.present = true;
    image.size = st.st_size;
    // More than 20000 entries never match a data file: those bytes are not needed.
    const qint64 wanted = std::min<qint64>(st.st_size, qint64(kMaxEntries + 1) * kIndexEntrySize);
    image.bytes.resize(wanted);
    qint64 done = 0;
    while (done < wanted) {
        const ssize_t n = FileFaults::Due(FileFaults::Op::Read)
                              ? -1
                              : ::pread(fd, image.bytes.data() + done, size_t(wanted - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A file that ends before its size is a read that failed too.
            err = n < 0 ? errno : EIO;
            ::close(fd);
            image = {};
            return false;
        }
        done += n;
    }
    ::close(fd);
    return true;
}

bool Database::LoadIndex()
{
    return Show(prompter_, LoadIndexFile());
}

Outcome Database::LoadIndexFile()
{
    IndexFileImage image;
    int err = 0;
    if (ReadIndexFile(indexFilePath(), image, err))
        return LoadIndex(image);
    // The entries the data file gives, in its order, for the moment; the
    // index file itself is left as it is.
    Outcome outcome = LoadIndex(IndexFileImage{});
    outcome.kind = OutcomeKind::Failed;
    outcome.say(IndexUnreadableText(indexFilePath(), err), MsgIcon::Critical).withError(ErrorNumberFromErrno(err));
    return outcome;
}

Outcome Database::LoadIndex(const IndexFileImage& image)
{
    indexChanged = false;
    const qint64 dataLength = dataFile.isOpen() ? dataFile.size() : QFileInfo(dataFilePath()).size();
    const qint64 recordCount = RoundedCount(dataLength, kRecordSize);
    // The in-memory index holds 20000 entries. The records of a larger data
    // file beyond them stay untouched in the file; every operation that
    // writes a whole database carries them along (recordsBeyondIndex).
    const int entries = int(std::min<qint64>(recordCount, kMaxEntries));

    auto rebuild = [this, entries] {
        entryCount = liveCount = entries;
        if (entryCount == 0)
            entryCount = 1;
        for (int k = 1; k <= entryCount; ++k)
            indexTable[size_t(k)] = IndexEntry::Live(k);
    };

    // An index file is trusted when its entry count (its length / 3, rounded)
    // equals the number of entries the data file gives: its record count, or
    // 20000 for a larger file. A last entry cut short reads its missing bytes
    // as 0. A trusted index must still name each record 1..entries exactly
    // once: a number outside the data file would make the next save grow it
    // over a gap, a repeated one would hide an address.
    bool damaged = false;
    if (!image.present) {
        rebuild();
    } else {
        if (RoundedCount(image.size, kIndexEntrySize) == entries) {
            QByteArray bytes = image.bytes.left(qsizetype(entries) * kIndexEntrySize);
            if (bytes.size() < qsizetype(entries) * kIndexEntrySize)
                bytes.append(QByteArray(qsizetype(entries) * kIndexEntrySize - bytes.size(), '\0'));
            std::vector<char> named(size_t(entries) + 1, 0);
            entryCount = entries;
            liveCount = 0;
            for (int k = 1; k <= entries && !damaged; ++k) {
                const IndexEntry entry = DecodeIndexEntry(bytes.constData() + (k - 1) * kIndexEntrySize);
                const int record = entry.recordNumber;
                damaged = record < 1 || record > entries || named[size_t(record)];
                if (damaged)
                    break;
                named[size_t(record)] = 1;
                indexTable[size_t(k)] = entry;
                if (!entry.isDeleted())
                    liveCount = k;
            }
            if (damaged)
                rebuild();
        } else {
            rebuild();
        }
    }
    currentPosition = 1;
    observer_->positionShown(1);

    Outcome outcome;
    if (damaged)
        outcome.say(Lines({QStringLiteral("Die Index-Datei ist beschädigt und wurde neu aufgebaut."),
                           QStringLiteral("Alle Adressen sind wieder in der Reihenfolge der Datei zu sehen.")}),
                    MsgIcon::Information);
    if (recordCount > kMaxEntries)
        outcome.say(Lines({QStringLiteral("Die Datenbank enthält ") + QString::number(recordCount) +
                               QStringLiteral(" Datensätze;"),
                           QStringLiteral("bearbeitet werden können die ersten ") + QString::number(kMaxEntries) +
                               QStringLiteral("."),
                           QStringLiteral("Die übrigen bleiben in der Datei erhalten.")}),
                    MsgIcon::Information);
    return outcome;
}

int Database::recordsBeyondIndex() const
{
    const qint64 records = dataFile.isOpen() ? RoundedCount(dataFile.size(), kRecordSize) : 0;
    return int(std::clamp<qint64>(records - entryCount, 0, std::numeric_limits<int>::max()));
}

bool Database::ReadRecordNumber(int recordNumber, AddressRecord& record)
{
    if (recordNumber < 1)
        return false;
    // A last record the data file holds only in part reads as if padded with
    // blanks; one wholly beyond the end cannot be read.
    AddressRecord buffer;
    const std::int64_t got = dataFile.readSome(qint64(recordNumber - 1) * kRecordSize, buffer.bytes.data(),
                                               kRecordSize);
    if (got <= 0)
        return false;
    record = buffer;
    return true;
}

int Database::ReadRecords(int first, int count, char* data, bool* failed)
{
    if (failed)
        *failed = false;
    // Records read at a time: just under 1 MiB.
    constexpr int kBlockRecords = (1 << 20) / kRecordSize;
    if (first < 1 || count <= 0)
        return 0;
    int done = 0;
    while (done < count) {
        const int n = std::min(kBlockRecords, count - done);
        char* at = data + qint64(done) * kRecordSize;
        const std::int64_t got = dataFile.readSome(qint64(first - 1 + done) * kRecordSize, at, qint64(n) * kRecordSize);
        if (got < 0) {
            if (failed)
                *failed = true;
            return done > 0 ? done : -1;
        }
        const int whole = int(got / kRecordSize);
        done += whole;
        if (whole < n) {
            if (got % kRecordSize != 0) {
                // A last record the file holds only in part reads as if padded with blanks.
                std::fill(at + got, at + qint64(whole + 1) * kRecordSize, ' ');
                done += 1;
            }
            break; // the end of the file
        }
    }
    return done;
}

bool DataFileImage::begin(const Database& db, int& err)
{
    entryCount_ = db.entryCount;
    carried_ = entryCount_ + db.recordsBeyondIndex();
    highest_ = carried_;
    named_.assign(size_t(kMaxEntries) + 2, 0);
    for (int k = 1; k <= entryCount_; ++k) {
        const int record = db.indexTable[size_t(k)].recordNumber;
        if (record < 1) {
            err = EINVAL;
            highest_ = 0;
            return false;
        }
        highest_ = std::max(highest_, record);
        if (size_t(record) >= named_.size())
            named_.resize(size_t(record) + 1, 0);
        named_[size_t(record)] = 1;
    }
    return true;
}

bool DataFileImage::read(Database& db, int first, int count, char* data, int& err) const
{
    if (count <= 0)
        return true;
    bool failed = false;
    const int got = db.ReadRecords(first, count, data, &failed);
    if (failed) {
        err = db.dataFile.systemError() != 0 ? db.dataFile.systemError() : EIO;
        return false;
    }
    // Past the end of the file: spaces for the records to copy.
    std::fill(data + qint64(std::max(got, 0)) * kRecordSize, data + qint64(count) * kRecordSize, ' ');
    // Records that no entry names and that are not carried stay NUL.
    for (int k = 0; k < count; ++k) {
        const int record = first + k;
        const bool inNamed = size_t(record) < named_.size() && named_[size_t(record)];
        const bool copied = record <= carried_ ? (record > entryCount_ || inNamed) : inNamed;
        if (!copied)
            std::fill_n(data + qint64(k) * kRecordSize, kRecordSize, '\0');
    }
    return true;
}

bool Database::ReadFileImage(QByteArray& image, int& err)
{
    DataFileImage plan;
    if (!plan.begin(*this, err))
        return false;
    image = QByteArray(qsizetype(plan.records()) * kRecordSize, Qt::Uninitialized);
    return plan.read(*this, 1, plan.records(), image.data(), err);
}

void AddressBlock::Load(Database& db, int first, int last)
{
    readable_ = 0;
    numbers_.clear();
    bytes_.reset();
    first = std::max(first, 1);
    last = std::min(last, kMaxEntries);
    first_ = first;
    if (last < first)
        return;
    numbers_.reserve(size_t(last - first + 1));
    int highest = 0;
    for (int position = first; position <= last; ++position) {
        const std::int16_t number = db.indexTable[size_t(position)].recordNumber;
        numbers_.push_back(number);
        highest = std::max<int>(highest, number);
    }
    if (highest < 1)
        return;
    bytes_.reset(new char[size_t(highest) * kRecordSize]);
    readable_ = std::max(db.ReadRecords(1, highest, bytes_.get()), 0);
}

const char* AddressBlock::record(int position) const
{
    const qint64 k = qint64(position) - first_;
    if (k < 0 || k >= qint64(numbers_.size()))
        return nullptr;
    const int number = numbers_[size_t(k)];
    if (number < 1 || number > readable_)
        return nullptr;
    return bytes_.get() + qint64(number - 1) * kRecordSize;
}

void AddressBlock::clear()
{
    numbers_ = {};
    bytes_.reset();
    readable_ = 0;
}

bool Database::ReadAddress(int position, AddressRecord& record)
{
    if (position < 1 || position > kMaxEntries)
        return false;
    return ReadRecordNumber(indexTable[size_t(position)].recordNumber, record);
}

void Database::ShowRecord()
{
    if (currentPosition <= 0)
        currentPosition = 1;
    observer_->scrollPositionShown(currentPosition);
    ReadAddress(currentPosition, currentRecord);
    for (int i = 0; i < kSegmentCount; ++i)
        segments_[size_t(i)] = currentRecord.segment(i);
    observer_->segmentsShown();
    recordChanged = false;
}

bool Database::writeCurrentRecord(int& err)
{
    for (int i = 0; i < kSegmentCount; ++i)
        currentRecord.setSegment(i, segments_[size_t(i)]);
    err = EINVAL;
    if (currentPosition < 1 || currentPosition > kMaxEntries)
        return false;
    IndexEntry& entry = indexTable[size_t(currentPosition)];
    entry.status = IndexEntry::kLive;
    if (entry.recordNumber < 1)
        return false;
    // Record n at 450 × (n − 1), its 450 bytes as AddressRecord.h lays them out.
    const bool written = dataFile.writeAt(qint64(entry.recordNumber - 1) * kRecordSize, currentRecord.bytes.data(),
                                          kRecordSize);
    err = dataFile.systemError();
    return written;
}

void Database::SaveCurrentRecord()
{
    observer_->statusText(kSavingRecord);
    busy = true;
    int err = 0;
    bool written = writeCurrentRecord(err);
    // The one flush of a save: it puts this record, and one written just
    // before by SaveCurrentRecordWithNext, on the disk before the save
    // counts as done. The data is all it needs: the record lies inside the
    // file, or the file grew and fdatasync carries the new length along.
    // Made even when this write failed, for the record written before.
    const bool pending = std::exchange(unflushed_, false);
    if (written || pending) {
        const bool flushed = dataFile.syncData();
        if (!flushed) {
            err = dataFile.systemError();
            written = false;
        }
    }
    // A failed save leaves the address shown changed, for the next attempt
    // (also a copy whose edited original was marked saved by the write).
    recordChanged = !written;
    if (!written)
        prompter_.inform(QStringLiteral("Einträge können nicht gespeichert werden!") + kCrLf + SystemErrorText(err),
                         MsgIcon::Critical);
    observer_->statusText(QString());
    busy = false;
}

void Database::SaveCurrentRecordWithNext()
{
    observer_->statusText(kSavingRecord);
    int err = 0;
    if (writeCurrentRecord(err)) {
        // Counts as saved only once the next save's flush has been made;
        // the status line keeps showing the saving until then.
        unflushed_ = true;
        recordChanged = false;
        return;
    }
    prompter_.inform(QStringLiteral("Einträge können nicht gespeichert werden!") + kCrLf + SystemErrorText(err),
                     MsgIcon::Critical);
    observer_->statusText(QString());
}

void Database::AddRecordSlot()
{
    const bool reuse = liveCount < entryCount;
    liveCount += 1;
    if (entryCount < liveCount) {
        entryCount = liveCount;
        showFreeSpace(freeSpace - kRecordSize);
    }
    observer_->liveCountShown(liveCount);
    observer_->positionShown(liveCount);
    if (!reuse) {
        indexTable[size_t(liveCount)].recordNumber = std::int16_t(liveCount);
        BlankUpTo(dataFile, liveCount);
    }
    currentPosition = liveCount;
    SaveCurrentRecord();
    observer_->scrollRangeShown(liveCount);
    observer_->scrollPositionShown(liveCount);
}

void Database::AddFirstAddress()
{
    clearCurrent();
    const bool allDeleted = liveCount == 0 && entryCount >= 1 && indexTable[1].isDeleted();
    if (!allDeleted) {
        AddRecordSlot();
        return;
    }
    if (entryCount >= kMaxEntries) {
        // No room for another record: the first deleted address comes back.
        indexTable[1].status = IndexEntry::kLive;
        liveCount = 1;
    } else {
        // A new record at the end of the data file, in front of the deleted
        // entries, which keep their order behind it.
        std::copy_backward(indexTable.begin() + 1, indexTable.begin() + entryCount + 1,
                           indexTable.begin() + entryCount + 2);
        entryCount += 1;
        liveCount = 1;
        indexTable[1] = IndexEntry::Live(entryCount);
        BlankUpTo(dataFile, entryCount);
        showFreeSpace(freeSpace - kRecordSize);
        currentPosition = 1;
        SaveCurrentRecord();
    }
    indexChanged = true;
    currentPosition = 1;
    observer_->liveCountShown(liveCount);
    observer_->scrollRangeShown(liveCount);
    observer_->scrollPositionShown(1);
}

void Database::WriteIndexFile()
{
    Show(prompter_, WriteIndex());
}

Outcome Database::WriteIndex()
{
    if (!indexChanged)
        return Outcome::Done();
    observer_->statusText(kWritingIndex);
    busy = true;

    int err = 0;
    WriteIndexEntries(indexFilePath(), indexTable, entryCount, err);

    Outcome outcome;
    if (err != 0) {
        // Told as information: the addresses themselves are saved.
        outcome
            .say(Lines({QStringLiteral("Indizes können nicht gespeichert werden!"), SystemErrorText(err)}),
                 MsgIcon::Information)
            .withError(ErrorNumberFromErrno(err), SystemMessage(err));
    } else {
        indexChanged = false;
    }
    observer_->statusText(QString());
    busy = false;
    return outcome;
}

QString NoLockFolderText(const QString& path)
{
    return path + QLatin1Char('\r') + QStringLiteral("liegt in einem Ordner ohne Dateisperren!") + kCrLf +
           QStringLiteral("Die Datenbank kann dort nicht gemeinsam bearbeitet werden.");
}

LockedFile Database::OpenDataFile(const QString& path)
{
    Outcome why;
    LockedFile file = OpenDataFile(path, why);
    Show(prompter_, why);
    return file;
}

LockedFile Database::OpenDataFile(const QString& path, Outcome& why)
{
    why = Outcome::Done();
    LockedFile file = LockedFile::Open(path);
    // Another member of a shared folder closed it read-only.
    if (!file.isOpen() && file.systemError() == EACCES && FileExists(path))
        file = TakeOverDataFile(path);
    // Without a lock that other workstations see, a second program could
    // write the shared database at the same time: refused.
    if (file.isOpen() && LockedFile::LocksOnlyHere(file.descriptor(), path)) {
        file.close();
        file = LockedFile::Failed(path, ENOLCK);
    }
    if (file.isOpen())
        return file;
    if (file.systemError() == ELOOP && IsForeignLink(path)) {
        why = Outcome::Failed(ForeignLinkRefusedText(path));
    } else if (file.errorNumber() == ErrNo::PermissionDenied) {
        why = Outcome::Ended(OutcomeKind::InUse, path + QLatin1Char('\r') + QStringLiteral("wird bereits bearbeitet!"));
    } else if (file.systemError() == ENOLCK) {
        why = Outcome::Failed(NoLockFolderText(path));
    } else {
        why = Outcome::Failed(Lines({QStringLiteral("Fehler beim Ladevorgang von"), path + QLatin1Char(':'),
                                     SystemErrorText(file.systemError()) + QStringLiteral(" (Fehler No. ") +
                                         QString::number(file.errorNumber()) + QLatin1Char(')')}));
    }
    why.withError(file.errorNumber(), SystemMessage(file.systemError()));
    return file;
}

bool Database::CloseDataFileReadOnly()
{
    if (!dataFile.isOpen())
        return false;
    dataFile.syncWritten();
    dataFile.setAttributes(kAttrReadOnly);
    dataFile.close();
    return true;
}

void Database::RefreshFileStatus()
{
    Show(prompter_, ReopenDataFile());
}

Outcome Database::ReopenDataFile()
{
    CloseDataFile(dataFile);
    showFreeSpace(FreeDiskSpace(DriveOf(basePath)));
    Outcome why;
    dataFile = OpenDataFile(dataFilePath(), why);
    return why;
}

void Database::showFreeSpace(double bytes)
{
    freeSpace = bytes;
    observer_->freeSpaceShown(freeSpaceText());
}

QString Database::freeSpaceText() const
{
    return QString::number(qint64(freeSpace)) + QStringLiteral(" Bytes frei");
}
