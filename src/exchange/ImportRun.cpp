#include "ImportRun.h"

#include "Charset.h"
#include "Database.h"
#include "FileHelpers.h"
#include "PromptedDialogs.h"
#include "Prompter.h"
#include "StagedFile.h"
#include "Utf8Csv.h"
#include "VCard.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

const QString kDataExtension = QStringLiteral(".WDB");
const QString kLogExtension = QStringLiteral(".KOR");
const QString kIndexExtension = QStringLiteral(".WID");
constexpr char kVT = '\x0B';
// Panels in the order their segments are stored: Nachname first, then the
// others in screen order.
constexpr int kStoredPanelOrder[kImportPanels] = {3, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// The answer of the caller's ask; without one, nothing is replaced.
bool Ask(const ImportParams& params, const Question& question)
{
    return params.ask && params.ask(question);
}

// A run that ended without a new database.
ImportResult Refused(Outcome outcome)
{
    return {std::move(outcome), std::nullopt};
}

// The new database at base, with the outcome's boxes.
ImportResult Imported(const QString& base, Outcome outcome = Outcome::Done())
{
    outcome.file = base + kDataExtension;
    return {std::move(outcome), base};
}

// out as width blanks, reusing its buffer when it holds it alone.
void Blanks(QByteArray& out, int width)
{
    if (out.size() == width && out.isDetached())
        std::fill_n(out.data(), width, ' ');
    else
        out = QByteArray(width, ' ');
}

// The pieces of line between the separators (the last one the rest).
void SplitAt(QByteArrayView line, char separator, QList<QByteArrayView>& pieces)
{
    pieces.clear();
    qsizetype start = 0;
    for (qsizetype at = line.indexOf(separator); at >= 0; at = line.indexOf(separator, start)) {
        pieces.append(line.sliced(start, at - start));
        start = at + 1;
    }
    pieces.append(line.sliced(start));
}

// bytes cut to width or padded with blanks to it, into out (with each VT
// as a blank where asked); true when it was cut.
bool FitBytes(QByteArrayView bytes, int width, QByteArray& out, bool vtAsBlank = false)
{
    Blanks(out, width);
    char* d = out.data();
    const qsizetype n = std::min<qsizetype>(bytes.size(), width);
    std::copy_n(bytes.data(), n, d);
    if (vtAsBlank)
        std::replace(d, d + n, kVT, ' ');
    return bytes.size() > width;
}

// bytes without the blanks on both sides (other white space is kept).
QByteArrayView BlanksTrimmed(QByteArrayView bytes)
{
    while (!bytes.isEmpty() && bytes.front() == ' ')
        bytes = bytes.sliced(1);
    while (!bytes.isEmpty() && bytes.back() == ' ')
        bytes.chop(1);
    return bytes;
}

// The lines of a text file one by one; a line ends with CR LF, LF or CR.
class LineReader {
public:
    explicit LineReader(const QString& path) : file_(path) { }
    bool open(int& err)
    {
        if (file_.open(QIODevice::ReadOnly))
            return true;
        err = ErrnoOf(file_);
        return false;
    }
    // False at the end (err 0) or on a read failure (err set).
    bool next(QByteArray& line, int& err)
    {
        for (;;) {
            qsizetype end = pos_;
            while (end < buffer_.size() && buffer_[end] != '\r' && buffer_[end] != '\n')
                ++end;
            // A CR at the end of the buffer may still be followed by its LF.
            const bool found = end < buffer_.size() && (buffer_[end] == '\n' || end + 1 < buffer_.size() || atEnd_);
            if (found) {
                line = buffer_.mid(pos_, end - pos_);
                pos_ = end + 1;
                if (buffer_[end] == '\r' && pos_ < buffer_.size() && buffer_[pos_] == '\n')
                    ++pos_;
                return true;
            }
            if (atEnd_) {
                if (pos_ >= buffer_.size())
                    return false;
                line = buffer_.mid(pos_);
                pos_ = buffer_.size();
                return true;
            }
            buffer_.remove(0, pos_);
            pos_ = 0;
            const QByteArray more = file_.read(1 << 16);
            if (more.isEmpty()) {
                if (file_.error() != QFileDevice::NoError) {
                    err = ErrnoOf(file_);
                    return false;
                }
                atEnd_ = true;
            }
            buffer_ += more;
        }
    }

private:
    static int ErrnoOf(const QFile& file)
    {
        return file.error() == QFileDevice::OpenError && !QFileInfo::exists(file.fileName()) ? ENOENT
                                                                                             : (errno ? errno : EIO);
    }

    QFile file_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    bool atEnd_ = false;
};

bool IsBlankRecord(QByteArrayView record)
{
    static const std::array<char, kRecordSize> kBlank = [] {
        std::array<char, kRecordSize> b;
        b.fill(' ');
        return b;
    }();
    for (; !record.isEmpty(); record = record.sliced(std::min<qsizetype>(record.size(), kRecordSize)))
        if (std::memcmp(record.data(), kBlank.data(), size_t(std::min<qsizetype>(record.size(), kRecordSize))) != 0)
            return false;
    return true;
}

// The two new files of a run, written beside their targets. The correction
// log (.KOR), Windows-1252, every line ending with CR LF:
//
//   line  content
//   1     " Konvertierung von " + source path
//   2     " nach " + path of the new database
//   3     empty
//   4     " Korrektur für folgende Adressen-Segmente notwendig:"
//   5 …   " " + number + ":" + the line or record that needed cutting
//   last  (a table file cut short) " " + IncompleteTableNote
//
// The data file (.WDB) is the records appended one after the other, 450
// bytes each, in the stored order of AddressRecord.h.
class ImportOutput {
public:
    ImportOutput(const QString& source, const QString& base)
        : source_(source), target_(base + kDataExtension), log_(base + kLogExtension), index_(base + kIndexExtension)
    {
    }

    bool create(int& err)
    {
        return data_.createBeside(target_, err) && logFile_.createBeside(log_, err) &&
               logLine(QStringLiteral(" Konvertierung von ") + source_, err) &&
               logLine(QStringLiteral(" nach ") + target_, err) && logLine(QString(), err) &&
               logLine(QStringLiteral(" Korrektur für folgende Adressen-Segmente notwendig:"), err);
    }
    // One converted line or record: stored unless it is all blanks, and
    // logged with logText when one of its values had to be cut. logText
    // (a QByteArray or a callable giving one) is only made for the log.
    template <typename LogText>
    bool add(int number, const QByteArray& record, bool marked, const LogText& logText, int& err)
    {
        if (!IsBlankRecord(record) && !data_.append(record, err))
            return false;
        if (!marked)
            return true;
        QByteArray text;
        if constexpr (std::is_invocable_v<LogText>)
            text = logText();
        else
            text = logText;
        return logFile_.append(' ' + QByteArray::number(number) + ':' + text + "\r\n", err);
    }
    // A line of its own after the records: one blank and the text.
    bool note(const QString& text, int& err) { return logLine(QLatin1Char(' ') + text, err); }
    // Both files complete on the disk, then in place: the log first, then
    // the data. An index file of the target's name belongs to an older file
    // and goes before the new data takes the name.
    bool commit(int& err)
    {
        if (!(data_.flush(err) && logFile_.flush(err) && data_.setMode(ReplacementMode(target_), err) &&
              logFile_.setMode(ReplacementMode(log_), err)))
            return false;
        if (!logFile_.renameOver(log_, err))
            return false;
        if (FileExists(index_) && SetFileAttributes(index_, kAttrArchive) == 0)
            QFile::remove(index_);
        if (!data_.renameOver(target_, err))
            return false;
        data_.close();
        logFile_.close();
        return true;
    }
    void discard()
    {
        data_.discard();
        logFile_.discard();
    }

private:
    bool logLine(const QString& text, int& err) { return logFile_.append(Ansi::Encode(text) + "\r\n", err); }

    QString source_, target_, log_, index_;
    StagedFile data_, logFile_;
};

// The record of one line or row: the value of each panel's column in the
// stored panel order (columnValues[k] is column k, fitted), the skipped
// company segments left out, an unassigned panel or a column the line does
// not have blanks; cut or padded to 450, through OemToAnsi for ASCII.
QByteArray AssembleRecord(const ImportParams& params, const CompanySpan& span,
                          const std::vector<QByteArray>& columnValues)
{
    // 450 blanks, the values copied in place: one allocation a record.
    QByteArray record(kRecordSize, ' ');
    char* d = record.data();
    qsizetype at = 0;
    for (int panel : kStoredPanelOrder) {
        if (span.skipped[size_t(panel)])
            continue;
        const int column = params.targets[size_t(panel)];
        qsizetype width = column > 0 && column == span.column ? span.width : kSegmentWidth;
        if (column > 0 && size_t(column) < columnValues.size()) {
            const QByteArray& value = columnValues[size_t(column)];
            width = value.size();
            std::copy_n(value.constData(), std::min<qsizetype>(width, kRecordSize - at),
                        d + std::min(at, qsizetype(kRecordSize)));
        }
        at += width;
        if (at >= kRecordSize)
            break;
    }
    return params.ascii ? OemToAnsi(record) : record;
}

bool SameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a), fb(b);
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

// The checks before a run writes anything: the folder writable, the target
// not the open database, an existing target only replaced after the
// question (and when it is free). The base path of the new database, or
// nullopt when refused (the message shown).
ImportResult CheckImportTarget(const ImportParams& params, const QString& source, const QString& protectedLine,
                               const QString& protectedTitle)
{
    if (const int err = TestFolderWritable(source); err != ErrNo::None)
        return Refused(Outcome::Ended(OutcomeKind::Protected,
                                      Lines({MessageText::kAttention, MessageText::kMediumProtected, protectedLine}),
                                      MsgIcon::Critical, protectedTitle)
                           .withError(err));
    const QString base = ImportBasePath(source);
    const QString target = base + kDataExtension;
    const QString open = params.db->dataFilePath();
    if (target == open || (!params.db->basePath.isEmpty() && SameFile(target, open)))
        return Refused(
            Outcome::Ended(OutcomeKind::Declined,
                           Lines({QStringLiteral("Die aktuelle Datei"), QStringLiteral("wird nicht überschrieben!")}),
                           MsgIcon::Information));
    if (Outcome refused = CheckTarget(target); !refused)
        return Refused(refused);
    if (Outcome refused = CheckTarget(base + kLogExtension); !refused)
        return Refused(refused);
    if (FileExists(target)) {
        const bool overwrite = Ask(params, {MessageText::kOverwriteQuestion});
        if (Outcome unreadable = CheckFileReadable(target); !unreadable)
            return Refused(unreadable);
        if (!overwrite)
            return Refused(Outcome::Ended(OutcomeKind::Declined));
    }
    return {Outcome::Done(), base};
}

void ShowProgress(const ImportParams& params, int number)
{
    if (params.progress)
        params.progress(QStringLiteral("Importieren des Datensatzes ") + QString::number(number));
}

// The merge-data line has more fields than its header allows: the text the
// old run-time system gave for an index outside its array.
const QString kTooManyFields = QStringLiteral("Index außerhalb des gültigen Bereichs");

} // namespace

QString IncompleteTableNote(const SourceTable::Cut& cut)
{
    return QStringLiteral("Die Tabelle ist unvollständig: %1 Datensätze angekündigt, %2 vollständig vorhanden.")
        .arg(cut.announced)
        .arg(cut.whole);
}

QString IncompleteTableText(const SourceTable::Cut& cut, const QString& logPath)
{
    return QStringLiteral("Die Tabelle ist unvollständig!") + kCrLf +
           QStringLiteral("Angekündigt sind %1 Datensätze, vollständig vorhanden %2.")
               .arg(cut.announced)
               .arg(cut.whole) +
           kCrLf + QStringLiteral("Nur die vollständigen wurden importiert, vermerkt in") + kCrLf + logPath;
}

QString ImportBasePath(const QString& sourcePath)
{
    const qsizetype dot = sourcePath.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = sourcePath.lastIndexOf(QLatin1Char('/'));
    if (dot >= 0 && dot >= sourcePath.size() - 4 && dot > slash)
        return sourcePath.left(dot);
    return sourcePath;
}

QString ImportTargetPath(const QString& sourcePath)
{
    return ImportBasePath(sourcePath) + kDataExtension;
}

QString ImportLogPath(const QString& sourcePath)
{
    return ImportBasePath(sourcePath) + kLogExtension;
}

QStringList MergeDataFieldNames(const QString& path)
{
    return MergeDataFieldNames(path, false);
}

QStringList MergeDataFieldNames(const QString& path, bool utf8)
{
    LineReader reader(path);
    QByteArray header;
    int err = 0;
    if (!reader.open(err))
        return {};
    reader.next(header, err);
    if (utf8 && header.startsWith(kUtf8Bom))
        header.remove(0, kUtf8Bom.size());
    QStringList names;
    for (const QByteArray& piece : header.split(';'))
        names << (utf8 ? QString::fromUtf8(piece) : Ansi::Decode(piece));
    return names;
}

bool MergeDataIsUtf8(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray head = file.read(1 << 16);
    if (head.startsWith(kUtf8Bom))
        return true;
    // A sequence cut at the end of what was read is not held against it.
    for (int back = 0; back < 3 && !head.isEmpty() && (quint8(head.back()) & 0xC0) == 0x80; ++back)
        head.chop(1);
    if (!head.isEmpty() && (quint8(head.back()) & 0xC0) == 0xC0)
        head.chop(1);
    bool beyondAscii = false;
    for (char c : head)
        beyondAscii = beyondAscii || quint8(c) >= 0x80;
    if (!beyondAscii)
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(head);
    return !decoder.hasError();
}

QList<QStringList> MergeDataPreview(const QString& path, bool ascii, bool utf8, int rows)
{
    LineReader reader(path);
    QByteArray line;
    int err = 0;
    QList<QStringList> out;
    if (!reader.open(err) || !reader.next(line, err))
        return out;
    while (out.size() < rows && reader.next(line, err)) {
        QStringList values;
        for (const QByteArray& piece : line.split(';')) {
            QByteArray value = piece;
            value.replace(kVT, ' ');
            values << (utf8 ? QString::fromUtf8(value) : Ansi::Decode(ascii ? OemToAnsi(value) : value));
        }
        out << values;
    }
    return out;
}

QList<QStringList> TablePreview(const SourceLocation& source, const QString& passwordPart, int rows, DbEngine& engine)
{
    QList<QStringList> out;
    std::unique_ptr<SourceTable> table;
    if (OpenSourceTable(source, passwordPart, table, engine))
        return out;
    QList<QVariant> row;
    while (out.size() < rows && table->next(row)) {
        QStringList values;
        for (const QVariant& v : row)
            values << (v.isValid() ? v.toString() : QString());
        out << values;
    }
    table->close();
    return out;
}

namespace {

QList<QStringList> CsvRows(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ParseCsv(file.readAll());
}

} // namespace

QList<QStringList> Utf8CsvPreview(const QString& path, int rows)
{
    QList<QStringList> all = CsvRows(path);
    if (all.isEmpty())
        return {};
    all.removeFirst();
    return all.mid(0, rows);
}

QStringList Utf8CsvFieldNames(const QString& path)
{
    const QList<QStringList> rows = CsvRows(path);
    return rows.isEmpty() ? QStringList() : rows.first();
}

bool Utf8CsvNamesAreCaptions(const QStringList& names)
{
    bool any = false;
    for (const QString& name : names) {
        if (name.trimmed().isEmpty())
            continue;
        if (!SegmentOfCsvHeader(name))
            return false;
        any = true;
    }
    return any;
}

std::array<int, kImportPanels + 1> ProposedTargets(const QStringList& fieldNames)
{
    std::array<int, kImportPanels + 1> targets{};
    for (qsizetype k = 0; k < fieldNames.size(); ++k) {
        const std::optional<int> seg = ProposedSegmentOf(fieldNames[k]);
        if (seg && targets[size_t(*seg + 1)] == 0)
            targets[size_t(*seg + 1)] = int(k) + 1;
    }
    return targets;
}

QStringList ImportSourceEntries(const QStringList& fieldNames)
{
    return QStringList{kClearAssignmentEntry} + fieldNames;
}

CompanySpan CompanySpanOf(int c1, int c2, int c3)
{
    CompanySpan span;
    if (c1 > 0 && c2 == 0 && c3 == 0) {
        span.column = c1;
        span.width = 3 * kSegmentWidth;
        span.skipped[6] = span.skipped[7] = true;
    } else if (c1 > 0 && c2 == 0 && c3 > 0) {
        span.column = c1;
        span.width = 2 * kSegmentWidth;
        span.skipped[6] = true;
    } else if (c2 > 0 && c3 == 0) {
        span.column = c2;
        span.width = 2 * kSegmentWidth;
        span.skipped[7] = true;
    }
    return span;
}

bool HasAssignment(const ImportParams& params)
{
    for (int panel = 1; panel <= kImportPanels; ++panel)
        if (params.targets[size_t(panel)] > 0)
            return true;
    return false;
}

// Merge data: a text file, Windows-1252 (or code page 850 with "ASCII"),
// lines ending with CR LF:
//
//   line 1   the field names, separated by ";" (n fields)
//   line 2…  the values, separated by ";" (at most n + 11 fields); a value
//            may hold several lines separated by VT (0x0B)
//
// Column k of a line is the text before its k-th ";", the last column the
// rest of the line. The span column's lines are 30 characters each (an
// empty last line adds nothing) and the whole is span-width characters;
// any other value has its VTs as blanks and is 30 characters. A column the
// line does not have is blank.
ImportResult RunMergeDataImport(const ImportParams& params)
{
    const QString source = params.mergeDataPath;
    const ImportResult checked = CheckImportTarget(params, source, MessageText::kCannotConvert, kProgramTitle);
    if (!checked)
        return checked;
    const std::optional<QString>& base = checked.base;

    ImportOutput output(source, *base);
    LineReader reader(source);
    const CompanySpan span = CompanySpanOf(params.targets[5], params.targets[6], params.targets[7]);
    int err = 0;
    QString failure;
    bool ok = output.create(err) && reader.open(err);
    QByteArray line;
    int fields = 0;
    if (ok) {
        if (reader.next(line, err))
            fields = int(line.split(';').size());
        ok = err == 0;
    }
    // UTF-8: each line as Windows-1252 bytes; a character it lacks (a "?"
    // now) marks the line for the log.
    bool lossy = false;
    const auto toAnsi = [&](QByteArray& bytes) {
        const QString text = QString::fromUtf8(bytes);
        bytes = Ansi::Encode(text);
        lossy = Ansi::Decode(bytes) != text;
    };

    std::vector<QByteArray> columnValues;
    QList<QByteArrayView> columns;
    for (int number = 1; ok && number <= kMaxImportRecords; ++number) {
        if (!reader.next(line, err)) {
            ok = err == 0;
            break;
        }
        ShowProgress(params, number);
        if (params.utf8)
            toAnsi(line);
        SplitAt(line, ';', columns);
        if (columns.size() > fields + kExtraMergeFields) {
            failure = kTooManyFields;
            ok = false;
            break;
        }
        bool marked = params.utf8 && lossy;
        columnValues.resize(size_t(columns.size()) + 1);
        for (qsizetype k = 1; k <= columns.size(); ++k) {
            const QByteArrayView value = columns[k - 1];
            QByteArray& out = columnValues[size_t(k)];
            if (k == span.column) {
                // Each line of the company text 30 wide, the last one left
                // out when it is empty; together cut or padded to the span.
                Blanks(out, span.width);
                qsizetype at = 0;
                qsizetype start = 0;
                for (;;) {
                    const qsizetype vt = value.indexOf(kVT, start);
                    const QByteArrayView part = value.sliced(start, (vt < 0 ? value.size() : vt) - start);
                    if (vt < 0 && part.isEmpty())
                        break;
                    marked |= part.size() > kSegmentWidth;
                    const qsizetype n = std::min<qsizetype>({part.size(), kSegmentWidth, span.width - at});
                    if (n > 0)
                        std::copy_n(part.data(), n, out.data() + at);
                    at += kSegmentWidth;
                    if (vt < 0)
                        break;
                    start = vt + 1;
                }
                marked |= at > span.width;
            } else {
                marked |= FitBytes(value, kSegmentWidth, out, true);
            }
        }
        const QByteArray record = AssembleRecord(params, span, columnValues);
        ok = output.add(
            number, record, marked, [&] { return "  " + line; }, err);
    }
    if (ok)
        ok = output.commit(err);
    if (!ok) {
        output.discard();
        return Refused(
            Outcome::Failed(Lines({MessageText::kConvertFailed, failure.isEmpty() ? SystemErrorText(err) : failure}))
                .withError(ErrorNumberFromErrno(err), SystemMessage(err)));
    }
    return Imported(*base);
}

// A database table: the fields in table order are the columns. A value is
// the field's text without blanks on either side, a missing value and
// "#NULL#" empty, NUL characters as blanks (then trimmed again), in
// Windows-1252, cut or padded to 30 (the span column to its width).
ImportResult RunTableImport(const ImportParams& params)
{
    const QString source = params.table.filePath();
    const ImportResult checked = CheckImportTarget(
        params, source, QStringLiteral("Daten können nicht importiert werden."), params.caption);
    if (!checked)
        return checked;
    const std::optional<QString>& base = checked.base;

    ImportOutput output(source, *base);
    const CompanySpan span = CompanySpanOf(params.targets[5], params.targets[6], params.targets[7]);
    std::unique_ptr<SourceTable> table;
    int err = 0;
    DbError failure;
    bool ok = output.create(err);
    if (ok) {
        failure = OpenSourceTable(params.table, params.passwordPart, table,
                                  params.engine ? *params.engine : DefaultDbEngine());
        ok = !failure;
    }

    FieldBytes row;
    std::vector<QByteArray> columnValues;
    QByteArray cleaned;
    bool reachedEnd = false;
    for (int number = 1; ok && number <= kMaxImportRecords; ++number) {
        if (!table->next(row)) {
            failure = table->error();
            ok = !failure;
            reachedEnd = ok;
            break;
        }
        ShowProgress(params, number);
        bool marked = false;
        if (columnValues.size() != size_t(row.size()) + 1)
            columnValues.assign(size_t(row.size()) + 1, QByteArray());
        // The values are Windows-1252 bytes, one for each character of
        // the text, so blanks, NULs and the cut are the text's own.
        for (qsizetype k = 1; k <= row.size(); ++k) {
            QByteArrayView value = BlanksTrimmed(row.value(k - 1));
            if (value.size() == 6 && value == "#NULL#") {
                value = {};
            } else if (!value.isEmpty() && std::memchr(value.data(), 0, size_t(value.size()))) {
                cleaned = value.toByteArray();
                cleaned.replace('\0', ' ');
                value = BlanksTrimmed(cleaned);
            }
            marked |= FitBytes(value, k == span.column ? span.width : kSegmentWidth, columnValues[size_t(k)]);
        }
        const QByteArray record = AssembleRecord(params, span, columnValues);
        ok = output.add(number, record, marked, marked ? ' ' + record : QByteArray(), err);
    }
    // A table file cut short gave what it holds whole: the log and the
    // message say that the rest is missing.
    const std::optional<SourceTable::Cut> cut = ok && table && reachedEnd ? table->cut() : std::nullopt;
    if (table)
        table->close();
    if (ok && cut)
        ok = output.note(IncompleteTableNote(*cut), err);
    if (ok)
        ok = output.commit(err);
    if (!ok) {
        output.discard();
        const QString text = failure ? DbErrorText(failure) : SystemErrorText(err);
        const int number = failure ? failure.number : ErrorNumberFromErrno(err);
        return Refused(Outcome::Failed(Lines({QStringLiteral("Abbruch des Importvorganges!"),
                                              text + QLatin1Char(' ') + QString::number(number)}))
                           .withError(number, failure ? failure.text : SystemMessage(err)));
    }
    if (cut)
        return Imported(*base, Outcome::Ended(OutcomeKind::Incomplete, IncompleteTableText(*cut, ImportLogPath(source)),
                                              MsgIcon::Exclamation, params.caption));
    return Imported(*base);
}

namespace {

// Whether n bytes at p hold a NUL: eight at a time, a word test (a value
// of 30 bytes or less is shorter than a call of memchr takes).
bool HasNul(const char* p, qsizetype n)
{
    constexpr std::uint64_t k01 = 0x0101010101010101u;
    constexpr std::uint64_t k80 = 0x8080808080808080u;
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if ((w - k01) & ~w & k80)
            return true;
    }
    for (; i < n; ++i)
        if (p[i] == '\0')
            return true;
    return false;
}

// The records of a later part of a vCard file (from a card's start on, see
// VCardReader::CardStartNear), read and built by a thread of the run's own
// while the run reads the first: reading the cards is most of the run.
// The thread opens the file itself and shares nothing with the run but this
// object's plain members: the run reads them only after join(), and stop is
// the only thing both touch while it runs. The object joins the thread when
// it goes, so the thread never outlives the run, on every path out of it.
class CardPart {
public:
    // The cards of length bytes of path from at on (to its end when length
    // is −1; bytes is the size of the part as it is now), no more than
    // kMaxImportRecords; false when no thread could be started (the run
    // then reads the file alone).
    bool start(const QString& path, qint64 at, qint64 length, qint64 bytes)
    {
        // Room for the records of cards of 100 bytes and more: what is not
        // used is never touched.
        records_.reserve(size_t(std::min<qint64>(bytes / 100 + 1, kMaxImportRecords)) * kRecordSize);
        try {
            thread_ = std::thread([this, path, at, length] { read(path, at, length); });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }
    ~CardPart()
    {
        stop();
        join();
    }
    void stop() { stop_.store(true, std::memory_order_relaxed); }
    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }
    // After join(): the records (kRecordSize bytes each) and whether each
    // was cut; whether the part could not be read whole (up to its last
    // record given).
    qsizetype count() const { return qsizetype(marked_.size()); }
    const char* record(qsizetype k) const { return records_.data() + size_t(k) * kRecordSize; }
    bool marked(qsizetype k) const { return marked_[size_t(k)]; }
    bool failed() const { return failed_; }

private:
    void read(const QString& path, qint64 at, qint64 length)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(at)) {
            failed_ = true;
            return;
        }
        VCardReader reader(file, VCardDecoding::Bytes, length);
        VCardSegments segments;
        while (!stop_.load(std::memory_order_relaxed) && count() < kMaxImportRecords && reader.next(segments)) {
            const size_t k = records_.size();
            records_.resize(k + kRecordSize);
            marked_.push_back(StoredRecord(segments, records_.data() + k));
        }
        failed_ = reader.failed();
    }

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::vector<char> records_;
    std::vector<bool> marked_;
    bool failed_ = false;
};

// A vCard file from this size on is read in parts at once: the run's own
// and the later ones, each beginning at the first card's start from its
// share of the file on. The run's part is the largest, as the run also
// writes the records of all.
constexpr qint64 kCardPartsFrom = 1 << 20;
constexpr std::array<int, 2> kLaterPartsFrom{40, 70}; // per cent of the file

} // namespace

bool StoredRecord(const VCardSegments& segments, char* record)
{
    std::fill_n(record, kRecordSize, ' ');
    bool marked = false;
    for (int seg = 0; seg < kSegmentCount; ++seg) {
        char* const d = record + SegmentOffset(seg);
        if (segments.ansi) {
            // One byte a character: the text's rules on the bytes.
            QByteArrayView value = segments.bytes[size_t(seg)];
            while (!value.isEmpty() && (value.back() == ' ' || value.back() == '\0'))
                value.chop(1);
            const qsizetype n = std::min<qsizetype>(value.size(), kSegmentWidth);
            if (n > 0) {
                std::memcpy(d, value.data(), size_t(n));
                if (HasNul(d, n))
                    std::replace(d, d + n, '\0', ' ');
            }
            marked |= value.size() > kSegmentWidth;
            continue;
        }
        // NUL characters as blanks, the blanks at the end left out.
        QStringView value = segments.text[size_t(seg)];
        while (!value.isEmpty() && (value.back() == QLatin1Char(' ') || value.back() == QChar(u'\0')))
            value.chop(1);
        const qsizetype n = std::min<qsizetype>(value.size(), kSegmentWidth);
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = value[i] == QChar(u'\0') ? QLatin1Char(' ') : value[i];
            const char16_t u = c.unicode();
            d[i] = u < 0x80 ? char(u) : Ansi::EncodeChar(c);
            // A character Windows-1252 lacks became "?": logged too.
            marked |= Ansi::DecodeChar(d[i]) != c;
        }
        marked |= value.size() > kSegmentWidth;
    }
    return marked;
}

ImportResult RunAddressBookImport(const ImportParams& params, AddressBookFormat format)
{
    const QString source = params.mergeDataPath;
    const ImportResult checked = CheckImportTarget(params, source, MessageText::kCannotConvert, kProgramTitle);
    if (!checked)
        return checked;
    const std::optional<QString>& base = checked.base;

    const auto fail = [&](const QString& text) {
        return Refused(Outcome::Failed(Lines({MessageText::kConvertFailed, text})));
    };
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return fail(SystemErrorText(file.error() == QFileDevice::OpenError && !file.exists() ? ENOENT : EIO));

    // The file is read address by address, each written at once; reading
    // stops after the 20000th. Of a value more than 30 characters are
    // never kept: what the record holds, and whether it was cut.
    constexpr qsizetype kKeptChars = 2 * kSegmentWidth;
    ImportOutput output(source, *base);
    int err = 0;
    bool ok = false;
    QByteArray record(kRecordSize, ' '); // each address's, in turn
    int number = 0;
    // The record in record as the next address.
    const auto store = [&](bool marked) {
        if (params.ascii)
            record = OemToAnsi(record);
        return output.add(
            number, record, marked, [&] { return ' ' + record; }, err);
    };
    const auto add = [&](const VCardSegments& segments) {
        ShowProgress(params, ++number);
        return store(StoredRecord(segments, record.data()));
    };
    bool readFailed = false;
    if (format == AddressBookFormat::Utf8Csv) {
        CsvReader reader(file, qint64(kMaxImportRecords) + 1);
        // The columns that name a segment, by their place; the pane's
        // mapping instead: the panel's entry k is column k.
        std::vector<std::pair<qsizetype, int>> columns; // place, segment
        const bool mapped = HasAssignment(params);
        qsizetype fields = 0;
        if (mapped) {
            for (int panel = 1; panel <= kImportPanels; ++panel)
                if (const int k = params.targets[size_t(panel)]; k > 0) {
                    columns.emplace_back(k - 1, panel - 1);
                    fields = std::max<qsizetype>(fields, k);
                }
            reader.next([](qsizetype, QString&&) {}, {0, 0}); // the header
        } else {
            reader.next(
                [&](qsizetype place, QString&& name) {
                    if (const std::optional<int> seg = SegmentOfCsvHeader(name)) {
                        columns.emplace_back(place, *seg);
                        fields = place + 1;
                    }
                },
                {-1, 256});
        }
        readFailed = reader.failed();
        if (!readFailed && columns.empty())
            return fail(QStringLiteral("Die erste Zeile der Datei nennt kein Adressen-Segment."));
        std::sort(columns.begin(), columns.end()); // later columns win, as they come
        ok = !readFailed && output.create(err);
        std::vector<QString> row(static_cast<size_t>(fields));
        qsizetype present = 0;
        while (ok && reader.next(
                         [&](qsizetype place, QString&& field) {
                             row[size_t(place)] = std::move(field);
                             present = place + 1;
                         },
                         {fields, kKeptChars})) {
            VCardSegments segments;
            for (const auto& [place, seg] : columns)
                if (place < present)
                    segments.text[size_t(seg)] = row[size_t(place)];
            present = 0;
            ok = add(segments);
        }
        readFailed = reader.failed();
    } else {
        // A large file is read in parts at once: the cards before the
        // first split here, the others by threads (CardPart). Their records
        // are stored in the file's order, numbered on, as one reading
        // stores them.
        std::array<CardPart, kLaterPartsFrom.size()> later;
        std::array<qint64, kLaterPartsFrom.size() + 1> splits; // where each part begins; the end
        size_t parts = 0; // the later parts started
        if (const qint64 size = file.size(); size >= kCardPartsFrom) {
            for (size_t k = 0; k < kLaterPartsFrom.size(); ++k) {
                const qint64 at = VCardReader::CardStartNear(file, size * kLaterPartsFrom[k] / 100);
                if (at < 0 || (parts > 0 && at <= splits[parts - 1]))
                    break;
                splits[parts++] = at;
            }
            splits[parts] = size;
            // The threads open the very file read here, even when another
            // has taken its name since.
            const QString same = QStringLiteral("/proc/self/fd/") + QString::number(file.handle());
            const QString path = QFileInfo::exists(same) ? same : source;
            for (size_t k = 0; k < parts; ++k)
                if (!later[k].start(path, splits[k], k + 1 < parts ? splits[k + 1] - splits[k] : -1,
                                    splits[k + 1] - splits[k])) {
                    // Without all of them the file is read here alone.
                    for (size_t j = 0; j < k; ++j)
                        later[j].stop();
                    for (size_t j = 0; j < k; ++j)
                        later[j].join();
                    parts = 0;
                    break;
                }
            if (!file.seek(0))
                return fail(SystemErrorText(EIO));
        }
        VCardReader reader(file, VCardDecoding::Bytes, parts > 0 ? splits[0] : -1);
        ok = output.create(err);
        VCardSegments segments;
        while (ok && number < kMaxImportRecords && reader.next(segments))
            ok = add(segments);
        readFailed = reader.failed();
        for (size_t k = 0; k < parts; ++k) {
            CardPart& part = later[k];
            if (!ok || readFailed || number >= kMaxImportRecords)
                part.stop();
            part.join();
            for (qsizetype i = 0; ok && !readFailed && number < kMaxImportRecords && i < part.count(); ++i) {
                ShowProgress(params, ++number);
                std::memcpy(record.data(), part.record(i), kRecordSize);
                ok = store(part.marked(i));
            }
            // Its failure counts where one reading would have come to it.
            readFailed = readFailed || (ok && number < kMaxImportRecords && part.failed());
        }
    }
    if (ok && readFailed) {
        ok = false;
        err = EIO;
    }
    if (ok)
        ok = output.commit(err);
    if (!ok) {
        output.discard();
        return fail(SystemErrorText(err));
    }
    return Imported(*base);
}

std::optional<QString> ShowImport(Prompter& prompter, const ImportResult& result)
{
    Show(prompter, result.outcome);
    return result.base;
}
