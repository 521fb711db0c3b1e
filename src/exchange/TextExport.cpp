#include "TextExport.h"

#include "ExchangeFormats.h"
#include "AddressRecord.h"
#include "ByteScan.h"
#include "Charset.h"
#include "Database.h"
#include "FileHelpers.h"
#include "LineBuilder.h"
#include "PromptedDialogs.h"
#include "Salutation.h"
#include "StagedFile.h"
#include "Utf8Csv.h"
#include "VCard.h"

#include <QFile>

#include <algorithm>
#include <functional>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Every text export works on Windows-1252 bytes as they are stored; with the
// ASCII character set each finished line goes through AnsiToOem just before
// it is written. The conversion is byte for byte and keeps the ASCII range
// (blanks, NUL, delimiters, quotes, VT, CR LF), so converting the line equals
// converting the header and each value on their own.
//
// Files are written beside the target and renamed over it when complete
// (StagedFile): an export that fails half-way, the disk full in its last
// write or its flush to the disk failing, leaves an existing file as it was
// instead of a truncated one, and never a part of the new one under the
// target's name; success is reported only once the file is on the disk. A
// symbolic link of another user's in a folder others can write is refused as
// a target. An existing target's permissions are kept.

namespace {

constexpr char kVT = '\x0B';
const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

// The column names of the delimited formats are the segment captions with
// their colon; the MS-Word header uses them without it.
QByteArray Caption(AdrSeg seg)
{
    return Ansi::Encode(SegmentCaption(int(seg)));
}

QByteArray CaptionWithoutColon(AdrSeg seg)
{
    return Caption(seg).chopped(1);
}

// Values are taken from the stored 30 bytes of a segment, where a NUL
// (record space never written) counts as a blank; only the blank is
// trimmed, other white space is part of the text. The lines are built by
// appending to one buffer that every address reuses.

QByteArrayView StoredView(RecordView record, AdrSeg seg)
{
    return record.rawSegment(int(seg));
}

QByteArrayView TrimmedRight(QByteArrayView bytes)
{
    return bytes.first(ByteScan::TrimmedLength(bytes));
}

// Room for one address's line in the delimited formats and MS-Word: every
// segment at most tripled (";" becomes three bytes), its delimiter, DIF's
// lines around it, and the number.
qsizetype MostPerAddress(qsizetype delimiterSize)
{
    return 64 + kSegmentCount * (3 * kSegmentWidth + delimiterSize + 16);
}

QByteArray Quoted(QByteArrayView value)
{
    QByteArray out;
    LineBuilder(out, 2 * value.size() + 2).quoted(value);
    return out;
}

bool AnyBoxChecked(const ExportChoice& choice)
{
    return std::any_of(choice.boxes.begin(), choice.boxes.end(), [](bool b) { return b; });
}

// The position number of the delimited formats: right-aligned with blanks to
// one more than the number of digits of the last position (width).
qsizetype NumberWidth(int to)
{
    return QByteArray::number(to).size() + 1;
}

// The new content of the target, written beside it (StagedFile) and renamed
// over it by commit(). Lines get CR LF; with ascii they are converted to the
// DOS code page. Lines are gathered in a block of 64 KiB (built in place in
// block(), or handed over by writeLine) and each full block is converted and
// written at once; every write, the flush to the disk and the rename are
// checked, and a failure keeps the errno for the message. An existing
// target's permission bits are kept; a new file gets those the umask allows.
class ExportFile {
public:
    ExportFile(const QString& path, bool ascii) : path_(path), ascii_(ascii) { }

    bool open()
    {
        const QByteArray native = QFile::encodeName(path_);
        struct stat st { };
        if (::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
            // An existing file is replaced only where it could be written.
            if (::access(native.constData(), W_OK) != 0) {
                err_ = errno;
                return false;
            }
        }
        mode_ = ReplacementMode(path_);
        return staged_.createBeside(path_, err_);
    }

    // Whole lines, each with its CR LF, appended here go to the file with
    // the next blockDone() that finds the block full, or with commit().
    QByteArray& block()
    {
        if (block_.capacity() < kBlockSize + 4096)
            block_.reserve(kBlockSize + 4096);
        return block_;
    }
    bool blockDone() { return block_.size() < kBlockSize || writeBlock(); }

    bool writeLine(QByteArrayView line)
    {
        block_.append(line);
        block_.append(kLineEnd);
        return blockDone();
    }

    // The export's two syncs: the staged file's data before its rename
    // (flush: a crash after the rename never leaves the target's name on a
    // file whose data is not on the disk), and the folder after the rename
    // (renameOver: success is reported only once the new name is on the
    // disk). The writes ahead of them only start the way to the disk
    // (StagedFile::append) and protect nothing themselves.
    bool commit()
    {
        const bool done = writeBlock() && staged_.flush(err_) && staged_.setMode(mode_, err_) &&
                          staged_.renameOver(path_, err_);
        staged_.close();
        return done;
    }

    // The staged file goes; the target stays as it was.
    void cancel() { staged_.discard(); }

    const QString errorText() const { return SystemErrorText(err_ != 0 ? err_ : EIO); }

private:
    static constexpr qsizetype kBlockSize = 64 * 1024;

    bool writeBlock()
    {
        if (block_.isEmpty())
            return true;
        const bool written = staged_.append(ascii_ ? AnsiToOem(block_) : block_, err_);
        block_.resize(0); // the capacity stays for the next block
        return written;
    }

    QString path_;
    bool ascii_;
    QByteArray block_;
    StagedFile staged_; // removed again unless renamed over the target
    mode_t mode_ = 0644;
    int err_ = 0;
};

// How many addresses ahead the loops over a block ask for the record.
constexpr int kPrefetchAhead = 4;

// The system's text for a record that could not be read.
QString ReadErrorText(const Database& db)
{
    const int err = db.dataFile.systemError();
    return SystemErrorText(err != 0 ? err : EIO);
}

// Appends the lines of one address, each with its CR LF, to the block being
// built.
using AddressLines = std::function<void(RecordView record, int position, QByteArray& lines)>;

// The lines of every address of the range into out, the records read in one
// block, the fill of progress after each address (given again only when it
// changed: a bar shows a hundred steps, the range has up to 20000). False
// with the system's text in error when a record cannot be read or a block
// not written.
bool WriteAddresses(Database& db, const ExportChoice& choice, ExportProgress& progress, ExportFile& out,
                    const AddressLines& linesOf, QString& error)
{
    AddressBlock block;
    block.Load(db, choice.from, choice.to);
    int shown = -1;
    for (int position = choice.from; position <= choice.to; ++position) {
        const char* bytes = block.record(position);
        if (!bytes) {
            error = ReadErrorText(db);
            return false;
        }
        block.prefetch(position + kPrefetchAhead);
        linesOf(RecordView(bytes), position, out.block());
        if (!out.blockDone()) {
            error = out.errorText();
            return false;
        }
        if (const int percent = ProgressPercent(position, choice.from, choice.to); percent != shown)
            progress.setPercent(shown = percent);
    }
    return true;
}

// "Die aktuelle Datenbank konnte nach" / target / "exportiert werden!", the
// file written.
Outcome Exported(const QString& target)
{
    Outcome done = Outcome::Done(
        Lines({QStringLiteral("Die aktuelle Datenbank konnte nach"), target, QStringLiteral("exportiert werden!")}));
    done.file = target;
    return done;
}

Outcome Protected(const QString& text, int err)
{
    return Outcome::Ended(OutcomeKind::Protected, text).withError(err);
}

// ----------------------------------------------------------------------------
// MS-Word merge data
// ----------------------------------------------------------------------------

// Columns in the MS-Word order: the company first.
constexpr std::array<ExportBox, kExportBoxCount> kMsWordOrder = {
    ExportBox::Firma,    ExportBox::Titel, ExportBox::Vorname, ExportBox::Nachname, ExportBox::Strasse,
    ExportBox::Postfach, ExportBox::Plz,   ExportBox::Ort,     ExportBox::Land,     ExportBox::Telefon,
    ExportBox::Telefax,  ExportBox::Notiz, ExportBox::Anrede};

QByteArray MsWordColumnName(ExportBox box)
{
    return box == ExportBox::Firma ? QByteArrayLiteral("Firma") : CaptionWithoutColon(SegmentsOfBox(box).front());
}

// A value for the merge data: ";" would end the field, so it becomes
// double quote, semicolon, double quote; then the trailing blanks (with
// bothSides also the leading ones) go.
QByteArrayView MsWordTrimmed(RecordView record, AdrSeg seg, bool bothSides)
{
    return bothSides ? BlankTrimmed(StoredView(record, seg)) : TrimmedRight(StoredView(record, seg));
}

void AppendMsWordValue(ByteWriter& out, QByteArrayView trimmed)
{
    out.escaped(trimmed, ';', "\";\"");
}

// The company lines of one field: Firma 1, then Firma 2 and Firma 3 when set,
// separated by VT.
void AppendMsWordCompany(ByteWriter& out, RecordView record)
{
    AppendMsWordValue(out, MsWordTrimmed(record, AdrSeg::Firma1, false));
    for (AdrSeg seg : {AdrSeg::Firma2, AdrSeg::Firma3}) {
        const QByteArrayView more = MsWordTrimmed(record, seg, false);
        if (!more.isEmpty()) {
            out.put(kVT);
            AppendMsWordValue(out, more);
        }
    }
}

QByteArray MsWordHeader(const ExportChoice& choice)
{
    QByteArray header = QByteArrayLiteral("Nr");
    if (choice.cumulative) {
        header += QByteArrayLiteral(";Anschrift");
        if (choice.box(ExportBox::Anrede))
            header += QByteArrayLiteral(";Anrede");
        return header;
    }
    for (ExportBox box : kMsWordOrder)
        if (choice.box(box))
            header += ';' + MsWordColumnName(box);
    return header;
}

// The line of one address with its CR LF.
void AppendMsWordLine(QByteArray& lines, RecordView record, int position, const std::vector<ExportBox>& boxes)
{
    LineBuilder out(lines, MostPerAddress(1));
    out.number(position);
    for (ExportBox box : boxes) {
        out.put(';');
        if (box == ExportBox::Firma)
            AppendMsWordCompany(out, record); // an empty Firma 1 still counts as the first line
        else
            AppendMsWordValue(out, MsWordTrimmed(record, SegmentsOfBox(box).front(), false));
    }
    out.put(kLineEnd);
}

// The name line's title from start to name.end(), without a company line
// before it, goes through SplitAnrede: a leading form of address gets a line
// of its own (VT), and the rest of the title follows without its leading
// blanks. The line break is looked for in SplitAnrede's result, so a title
// that holds a CR LF of its own and no form is split there in the same way.
// The form keeps its length, so it is written over its place.
void SplitLeadingForm(ByteWriter& name, char* start)
{
    const QByteArrayView title(start, name.end() - start);
    const QByteArrayView form = LeadingFormOf(title);
    qsizetype kept = form.size(); // bytes before the VT
    qsizetype rest = form.size(); // where the rest of the title starts
    if (form.isEmpty()) {
        kept = title.indexOf("\r\n");
        if (kept < 0)
            return;
        rest = kept + 2;
    }
    while (rest < title.size() && title[rest] == ' ')
        ++rest;
    const qsizetype restSize = title.size() - rest;
    std::memmove(start + kept + 1, start + rest, size_t(restSize));
    std::copy(form.begin(), form.end(), start);
    start[kept] = kVT;
    name.backTo(start + kept + 1 + restSize);
}

// The line of one address in the cumulative mode, with its CR LF: the
// number, ";", the "Anschrift" field (the recipient address as lines
// separated by VT), then ";" and the Anrede when its box is checked.
void AppendMsWordCumulativeLine(QByteArray& lines, RecordView record, int position, const ExportChoice& choice)
{
    const auto value = [&record](AdrSeg seg) { return MsWordTrimmed(record, seg, true); };
    LineBuilder line(lines, MostPerAddress(1));
    line.number(position);
    line.put(';');
    const char* const block = line.end();
    const auto endsWith = [&](char c) { return line.end() != block && line.end()[-1] == c; };

    if (choice.box(ExportBox::Firma)) {
        const QByteArrayView f1 = value(AdrSeg::Firma1), f2 = value(AdrSeg::Firma2), f3 = value(AdrSeg::Firma3);
        if (!f1.isEmpty() || !f2.isEmpty() || !f3.isEmpty()) {
            AppendMsWordValue(line, f1);
            for (const QByteArrayView more : {f2, f3}) {
                if (!more.isEmpty()) {
                    line.put(kVT);
                    AppendMsWordValue(line, more);
                }
            }
            line.put(kVT);
        }
    }

    if (choice.box(ExportBox::Nachname)) {
        // Title, first and last name: each at most three bytes for one of
        // the segment's, the blanks between and the VT after a form of
        // address.
        char buffer[3 * (3 * kSegmentWidth + 2)];
        ByteWriter name(buffer);
        if (choice.box(ExportBox::Titel)) {
            AppendMsWordValue(name, value(AdrSeg::Titel));
            if (line.end() == block)
                SplitLeadingForm(name, buffer);
        }
        const auto append = [&](QByteArrayView word) {
            if (name.end() != buffer && !word.isEmpty() && name.end()[-1] != kVT)
                name.put(' ');
            AppendMsWordValue(name, word);
        };
        if (choice.box(ExportBox::Vorname))
            append(value(AdrSeg::Vorname));
        append(value(AdrSeg::Nachname));
        if (name.end() != buffer) {
            line.put(QByteArrayView(buffer, name.end() - buffer));
            line.put(kVT);
        }
    }

    // A PO box replaces the street line.
    char* const beforeStreet = line.end();
    if (choice.box(ExportBox::Strasse)) {
        const QByteArrayView strasse = value(AdrSeg::Strasse);
        if (!strasse.isEmpty()) {
            AppendMsWordValue(line, strasse);
            line.put(kVT);
        }
    }
    if (choice.box(ExportBox::Postfach)) {
        const QByteArrayView postfach = value(AdrSeg::Postfach);
        if (!postfach.isEmpty()) {
            line.backTo(beforeStreet);
            AppendMsWordValue(line, postfach);
            line.put(kVT);
        }
    }

    // An empty line, then postcode and town on one line.
    const QByteArrayView plz = value(AdrSeg::Plz);
    if (choice.box(ExportBox::Plz)) {
        line.put(kVT);
        AppendMsWordValue(line, plz);
    }
    if (choice.box(ExportBox::Ort)) {
        const QByteArrayView ort = value(AdrSeg::Ort);
        if (!ort.isEmpty()) {
            if (choice.box(ExportBox::Plz) && !plz.isEmpty() && !endsWith(' '))
                line.put(' ');
            AppendMsWordValue(line, ort);
            line.put(kVT);
        }
    }
    if (choice.box(ExportBox::Land)) {
        const QByteArrayView land = value(AdrSeg::Land);
        if (!land.isEmpty()) {
            AppendMsWordValue(line, land);
            line.put(kVT);
        }
    }
    // Telefon, Telefax and Notiz have no place in the address field.

    if (choice.box(ExportBox::Anrede)) {
        if (endsWith(kVT))
            line.backTo(line.end() - 1);
        line.put(';');
        AppendMsWordValue(line, value(AdrSeg::Anrede));
        line.put(kVT);
    }
    if (endsWith(kVT))
        line.backTo(line.end() - 1);
    line.put(kLineEnd);
}

// ----------------------------------------------------------------------------
// Delimited formats
// ----------------------------------------------------------------------------

std::vector<AdrSeg> DelimitedColumns(const ExportChoice& choice)
{
    std::vector<AdrSeg> columns;
    for (int b = 0; b < kExportBoxCount; ++b)
        if (choice.boxes[size_t(b)])
            for (AdrSeg seg : SegmentsOfBox(ExportBox(b)))
                columns.push_back(seg);
    return columns;
}

// The rules of each format are picked when the program is built (code is a
// template argument), so the loop over the columns of an address holds only
// its own format's steps.
template <int code> void AppendDelimitedValue(ByteWriter& out, RecordView record, AdrSeg seg)
{
    if constexpr (code == DelimitedCode::Csv) {
        out.quoted(StoredView(record, seg)); // the whole 30 characters
    } else {
        const QByteArrayView value = TrimmedRight(StoredView(record, seg));
        if constexpr (code == DelimitedCode::Dif) {
            out.quoted(value);
        } else {
            const bool quoted = code == DelimitedCode::WordPerfect && value.contains(',');
            if (quoted)
                out.put('"'); // quotes inside stay single
            out.escaped(value);
            if (quoted)
                out.put('"');
        }
    }
}

// What every line of a delimited export shares: the columns, the delimiter
// and the width of the position number.
struct DelimitedLayout {
    std::vector<AdrSeg> columns;
    QByteArray delimiter;
    qsizetype width = 0;
};

// The line of one address (DIF: its lines), each with its CR LF.
template <int code>
void AppendDelimitedLine(ByteWriter& out, RecordView record, int position, const DelimitedLayout& layout)
{
    if constexpr (code == DelimitedCode::Dif) {
        out.put("BOT\r\n1,0\r\n\"");
        out.padded(position, layout.width); // blanks and digits: no quote to double
        out.put("\"\r\n");
        for (AdrSeg seg : layout.columns) {
            out.put("1,0\r\n");
            AppendDelimitedValue<code>(out, record, seg);
            out.put(kLineEnd);
        }
        out.put("-1,0\r\n");
    } else {
        const QByteArrayView delimiter = layout.delimiter;
        if constexpr (code == DelimitedCode::Csv)
            out.put('"');
        out.padded(position, layout.width);
        if constexpr (code == DelimitedCode::Csv)
            out.put('"');
        for (AdrSeg seg : layout.columns) {
            if constexpr (code == DelimitedCode::FreeDelimiter)
                out.put(delimiter); // as typed, any length
            else
                out.put(delimiter.front());
            AppendDelimitedValue<code>(out, record, seg);
        }
        if constexpr (code == DelimitedCode::AmiPro)
            out.put('|');
        out.put(kLineEnd);
    }
}

QByteArray DelimiterOf(int code, const ExportChoice& choice)
{
    switch (code) {
    case DelimitedCode::WordPerfect:
        return QByteArrayLiteral(",");
    case DelimitedCode::DocumentTable:
        return QByteArrayLiteral("\t");
    case DelimitedCode::AmiPro:
        return QByteArrayLiteral("~");
    case DelimitedCode::FreeDelimiter:
        return choice.delimiter.isEmpty() ? kLineEnd : Ansi::Encode(choice.delimiter);
    case DelimitedCode::Csv:
        return QByteArrayLiteral(",");
    default:
        return QByteArray();
    }
}

} // namespace

std::optional<TextExportFormat> TextExportFormatOfCommand(int command)
{
    for (const ExchangeFormat& format : ExchangeFormats())
        if (command != int(Kontrollwert::None) && int(format.exporting.command) == command)
            return WriterCode<TextExportFormat>(format, FormatWriter::Text);
    return std::nullopt;
}

int DelimitedCodeOf(TextExportFormat format)
{
    switch (format) {
    case TextExportFormat::MsWord:
        return 0;
    case TextExportFormat::WordPerfect:
        return DelimitedCode::WordPerfect;
    case TextExportFormat::AmiPro:
        return DelimitedCode::AmiPro;
    case TextExportFormat::DocumentTable:
        return DelimitedCode::DocumentTable;
    case TextExportFormat::FreeDelimiter:
        return DelimitedCode::FreeDelimiter;
    case TextExportFormat::Csv:
        return DelimitedCode::Csv;
    case TextExportFormat::Dif:
        return DelimitedCode::Dif;
    case TextExportFormat::VCard40:
    case TextExportFormat::VCard30:
    case TextExportFormat::Utf8Csv:
        return 0;
    }
    return 0;
}

std::optional<TextExportFormat> FormatOfDelimitedCode(int code)
{
    switch (code) {
    case DelimitedCode::WordPerfect:
        return TextExportFormat::WordPerfect;
    case DelimitedCode::DocumentTable:
        return TextExportFormat::DocumentTable;
    case DelimitedCode::AmiPro:
        return TextExportFormat::AmiPro;
    case DelimitedCode::FreeDelimiter:
        return TextExportFormat::FreeDelimiter;
    case DelimitedCode::Dif:
        return TextExportFormat::Dif;
    case DelimitedCode::Csv:
        return TextExportFormat::Csv;
    default:
        return std::nullopt;
    }
}

QString TextExportExtension(TextExportFormat format, bool ascii)
{
    switch (format) {
    case TextExportFormat::MsWord:
    case TextExportFormat::WordPerfect:
    case TextExportFormat::FreeDelimiter:
        return QStringLiteral(".DAT");
    case TextExportFormat::AmiPro:
        return QStringLiteral(".SAM");
    case TextExportFormat::DocumentTable:
        return ascii ? QStringLiteral(".TXT") : QStringLiteral(".DOC");
    case TextExportFormat::Csv:
        return QStringLiteral(".CSV");
    case TextExportFormat::Dif:
        return QStringLiteral(".DIF");
    case TextExportFormat::VCard40:
    case TextExportFormat::VCard30:
        return QStringLiteral(".VCF");
    case TextExportFormat::Utf8Csv:
        return QStringLiteral("-UTF8.CSV");
    }
    return QString();
}

bool OffersAsciiChoice(TextExportFormat format)
{
    return format != TextExportFormat::AmiPro && format != TextExportFormat::VCard40 &&
           format != TextExportFormat::VCard30 && format != TextExportFormat::Utf8Csv;
}

QString TextExportTarget(const Database& db, TextExportFormat format, bool ascii)
{
    return db.basePath + TextExportExtension(format, ascii && OffersAsciiChoice(format));
}

// MS-Word merge data (.DAT), one line per address, fields separated by ";":
//
//   line     content
//   1        "Nr", then ";" and the name of every checked column in the order
//            Firma, Titel, Vorname, Nachname, Straße, Postfach, Plz, Ort, Land,
//            Telefon, Telefax, Notiz, Anrede; cumulative: "Nr;Anschrift" and
//            ";Anrede" when its box is checked
//   2 …      the position number in plain digits, then ";" and each value;
//            the company field holds Firma 1..3 separated by VT (0x0B);
//            cumulative: the address field (lines separated by VT) and
//            ";" + Anrede
//   every line ends with CR LF; Windows-1252, or code page 850 with ASCII.
Outcome ExportMsWord(Database& db, const ExportChoice& choice, ExportProgress& progress, const AskFn& ask,
                     const QString& targetPath)
{
    if (const int err = TestFolderWritable(db.basePath); err != ErrNo::None)
        return Protected(
            Lines({MessageText::kMediumProtected, QStringLiteral("Die Daten können nicht konvertiert werden.")}), err);

    const QString target = targetPath.isEmpty() ? TextExportTarget(db, TextExportFormat::MsWord, choice.ascii)
                                                : targetPath;
    if (Outcome refused = CheckTarget(target); !refused)
        return refused;
    if (FileExists(target)) {
        const bool overwrite = ask({MessageText::kOverwriteQuestion});
        // The file is checked whatever the answer, as it always was: a file in
        // use is reported even when the user keeps it.
        if (Outcome unreadable = CheckFileReadable(target); !unreadable)
            return unreadable;
        if (!overwrite)
            return Outcome::Ended(OutcomeKind::Declined);
        SetFileAttributes(target, kAttrArchive);
    }

    if (!AnyBoxChecked(choice))
        return Outcome::Ended(OutcomeKind::Declined);

    progress.setTitle(QStringLiteral(" Export nach ") + target);
    ExportFile out(target, choice.ascii);
    const auto abort = [&](const QString& error) {
        out.cancel();
        progress.setPercent(0);
        const Outcome reopened = db.ReopenDataFile();
        return Outcome::Failed(Lines({QStringLiteral("Abbruch der Export-Funktion!"), error})).after(reopened);
    };

    if (!out.open() || !out.writeLine(MsWordHeader(choice)))
        return abort(out.errorText());

    std::vector<ExportBox> boxes;
    for (ExportBox box : kMsWordOrder)
        if (choice.box(box))
            boxes.push_back(box);
    QString error;
    const bool written = WriteAddresses(
        db, choice, progress, out,
        [&](RecordView record, int position, QByteArray& lines) {
            if (choice.cumulative)
                AppendMsWordCumulativeLine(lines, record, position, choice);
            else
                AppendMsWordLine(lines, record, position, boxes);
        },
        error);
    if (!written)
        return abort(error);

    progress.setPercent(0);
    // The file is complete and in place before success is reported.
    if (!out.commit())
        return abort(out.errorText());
    const Outcome reopened = db.ReopenDataFile();
    return Exported(target).after(reopened);
}

// The steps the delimited exports, vCard and UTF-8 CSV share once the
// folder is known to be writable: the target checked and its read-only mark
// taken, the header lines, the lines of every address of the range, the
// closing lines, each line ending with CR LF (converted to code page 850 for
// ASCII), the file renamed over the target when complete and the success
// reported; any failure removes the new file, keeps the target as it was
// and says "Abbruch der Datei-Konvertierung!".
Outcome WriteLineExport(Database& db, const ExportChoice& choice, ExportProgress& progress, const QString& target,
                        bool ascii, const QList<QByteArray>& header, const AddressLines& linesOf,
                        const QList<QByteArray>& footer)
{
    if (Outcome refused = CheckTarget(target); !refused)
        return refused.after(db.ReopenDataFile());
    if (FileExists(target)) {
        if (Outcome unreadable = CheckFileReadable(target); !unreadable)
            return unreadable.after(db.ReopenDataFile());
        SetFileAttributes(target, kAttrArchive);
    }

    ExportFile out(target, ascii);
    const auto abort = [&](const QString& error) {
        out.cancel();
        progress.setPercent(0);
        const Outcome reopened = db.ReopenDataFile();
        return Outcome::Failed(Lines({QStringLiteral("Abbruch der Datei-Konvertierung!"), error})).after(reopened);
    };
    if (!out.open())
        return abort(out.errorText());
    for (const QByteArray& line : header)
        if (!out.writeLine(line))
            return abort(out.errorText());

    progress.setTitle(QStringLiteral(" Export nach ") + target);
    QString error;
    if (!WriteAddresses(db, choice, progress, out, linesOf, error))
        return abort(error);
    for (const QByteArray& line : footer)
        if (!out.writeLine(line))
            return abort(out.errorText());

    if (!out.commit())
        return abort(out.errorText());
    progress.setPercent(0);
    const Outcome reopened = db.ReopenDataFile();
    return Exported(target).after(reopened);
}

// The refusal of a write-protected folder before a conversion; a success
// without a box when the folder may be written.
Outcome ConversionFolderWritable(Database& db)
{
    const int err = TestFolderWritable(db.basePath);
    if (err == ErrNo::None)
        return Outcome::Done();
    return Protected(Lines({MessageText::kAttention, MessageText::kMediumProtected, MessageText::kCannotConvert}), err);
}

// Delimited formats; every line ends with CR LF, Windows-1252 or (ASCII)
// code page 850. <d> is the format's delimiter, nr the position number
// right-aligned with blanks to (digits of the last position + 1).
//
//   code  file        header lines                     record line
//   1     .DAT        Nr.,<names>                      nr,<values>   value with "," in "…"
//   2     .DOC/.TXT   Nr.<TAB><names>                  nr<TAB><values>
//   3     .SAM        [ver] / <TAB>4 / [edoc] / ~| /    nr~<values>|
//                     (empty) / Nr.~<names>| / (empty)
//   4     .DAT        Nr.<d><names>                    nr<d><values>  <d> as typed, CR LF if empty
//   5     .DIF        see below                        see below
//   6     .CSV        none                             "nr","<30 chars>",…  quotes doubled
//
// <names> are the captions with colon ("Titel:" … "Notiz:") of the checked
// columns in the order Titel, Vorname, Nachname, Firma 1, Firma 2, Firma 3,
// Straße, Postfach, Plz, Ort, Land, Telefon, Telefax, Notiz, Anrede; values are
// right-trimmed except in CSV.
//
// DIF (code 5), n columns (position number included), t addresses:
//
//   TABLE / 0,1 / "Adressen"
//   VECTORS / 0,n / ""
//   TUPLES / 0,t / ""
//   per column k: LABEL / k,0 / "<name>"     (column 1 is "Nr.:")
//   DATA / 0,0 / ""
//   -1,0
//   per address: BOT, per column 1,0 / "<value>", then -1,0
//   EOD
//
// An empty range gives t = 0 and the header followed directly by EOD: the
// "-1,0" before it is the special value that every BOT and the EOD need, so
// the file is a complete DIF table without rows.
Outcome ExportDelimited(Database& db, int code, const ExportChoice& choice, ExportProgress& progress,
                        const QString& targetPath)
{
    const std::optional<TextExportFormat> format = FormatOfDelimitedCode(code);
    if (!format)
        return Outcome::Ended(OutcomeKind::Declined);
    if (Outcome refused = ConversionFolderWritable(db); !refused)
        return refused;

    const std::vector<AdrSeg> columns = DelimitedColumns(choice);
    // With no segment chosen the formats with a header have nothing to name:
    // stop before any file is touched, as the MS-Word export does. CSV and DIF
    // still give the column of position numbers.
    if (columns.empty() && code <= DelimitedCode::FreeDelimiter)
        return Outcome::Ended(OutcomeKind::Declined);

    const bool ascii = choice.ascii && OffersAsciiChoice(*format);
    const QByteArray delimiter = DelimiterOf(code, choice);
    const QString target = targetPath.isEmpty() ? TextExportTarget(db, *format, ascii) : targetPath;

    QList<QByteArray> names;
    for (AdrSeg seg : columns)
        names << Caption(seg);

    QList<QByteArray> header;
    switch (code) {
    case DelimitedCode::WordPerfect:
    case DelimitedCode::DocumentTable:
    case DelimitedCode::FreeDelimiter:
        header << QByteArrayLiteral("Nr.") + delimiter + names.join(delimiter);
        break;
    case DelimitedCode::AmiPro:
        header << QByteArrayLiteral("[ver]") << QByteArrayLiteral("\t4") << QByteArrayLiteral("[edoc]")
               << QByteArrayLiteral("~|") << QByteArray() << QByteArrayLiteral("Nr.~") + names.join('~') + '|'
               << QByteArray();
        break;
    case DelimitedCode::Dif: {
        const int n = int(columns.size()) + 1;
        const int t = std::max(0, choice.to - choice.from + 1);
        header << QByteArrayLiteral("TABLE") << QByteArrayLiteral("0,1") << QByteArrayLiteral("\"Adressen\"")
               << QByteArrayLiteral("VECTORS") << "0," + QByteArray::number(n) << QByteArrayLiteral("\"\"")
               << QByteArrayLiteral("TUPLES") << "0," + QByteArray::number(t) << QByteArrayLiteral("\"\"");
        names.prepend(QByteArrayLiteral("Nr.:"));
        for (int k = 1; k <= n; ++k)
            header << QByteArrayLiteral("LABEL") << QByteArray::number(k) + ",0" << Quoted(names[k - 1]);
        header << QByteArrayLiteral("DATA") << QByteArrayLiteral("0,0") << QByteArrayLiteral("\"\"")
               << QByteArrayLiteral("-1,0");
        break;
    }
    default: // CSV: no header
        break;
    }

    const DelimitedLayout layout{columns, delimiter, NumberWidth(choice.to)};
    const qsizetype most = MostPerAddress(delimiter.size());
    const QList<QByteArray> footer = code == DelimitedCode::Dif ? QList<QByteArray>{QByteArrayLiteral("EOD")}
                                                                : QList<QByteArray>{};
    const auto run = [&](auto appendLine) {
        return WriteLineExport(
            db, choice, progress, target, ascii, header,
            [&](RecordView record, int position, QByteArray& lines) {
                LineBuilder out(lines, most);
                appendLine(out, record, position, layout);
            },
            footer);
    };
    switch (code) {
    case DelimitedCode::WordPerfect:
        return run(AppendDelimitedLine<DelimitedCode::WordPerfect>);
    case DelimitedCode::DocumentTable:
        return run(AppendDelimitedLine<DelimitedCode::DocumentTable>);
    case DelimitedCode::AmiPro:
        return run(AppendDelimitedLine<DelimitedCode::AmiPro>);
    case DelimitedCode::FreeDelimiter:
        return run(AppendDelimitedLine<DelimitedCode::FreeDelimiter>);
    case DelimitedCode::Dif:
        return run(AppendDelimitedLine<DelimitedCode::Dif>);
    default:
        return run(AppendDelimitedLine<DelimitedCode::Csv>);
    }
}

Outcome ExportAddressBook(Database& db, TextExportFormat format, const ExportChoice& choice, ExportProgress& progress,
                          const QString& targetPath)
{
    if (Outcome refused = ConversionFolderWritable(db); !refused)
        return refused;
    const QString target = targetPath.isEmpty() ? TextExportTarget(db, format, false) : targetPath;
    if (format == TextExportFormat::Utf8Csv)
        return WriteLineExport(db, choice, progress, target, false, {kUtf8Bom + Utf8CsvHeader()},
                               [](RecordView record, int, QByteArray& lines) {
                                   AppendUtf8CsvRow(lines, record);
                                   lines.append(kLineEnd);
                               },
                               {});
    const VCardVersion version = format == TextExportFormat::VCard30 ? VCardVersion::V30 : VCardVersion::V40;
    return WriteLineExport(db, choice, progress, target, false, {},
                           [version](RecordView record, int, QByteArray& lines) {
                               // The card's lines already end with CR LF.
                               AppendVCard(lines, record, version);
                           },
                           {});
}

Outcome RunTextExport(Database& db, TextExportFormat format, const ExportChoice& choice, ExportProgress& progress,
                      const AskFn& ask, const QString& target)
{
    if (format == TextExportFormat::MsWord)
        return ExportMsWord(db, choice, progress, ask, target);
    if (format == TextExportFormat::VCard40 || format == TextExportFormat::VCard30 ||
        format == TextExportFormat::Utf8Csv)
        return ExportAddressBook(db, format, choice, progress, target);
    return ExportDelimited(db, DelimitedCodeOf(format), choice, progress, target);
}
