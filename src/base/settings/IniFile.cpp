/*
 * Keeps an INI file as a list of lines, each with its raw bytes, its end and its decoded text. The
 * constructor fills the list, find parses the texts afresh on each call to locate a section and an
 * entry, and the value readers and setValue work from the place it gives. setValue changes memory
 * only; save then joins raw bytes and ends and replaces the file. What loading finds out (utf8_,
 * bom_, readable_, whole_) later decides how text is encoded and whether save may write.
 */
#include "IniFile.h"

#include "Charset.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r');
}

QStringView TrimmedBlanks(QStringView s)
{
    qsizetype from = 0, to = s.size();
    while (from < to && IsBlank(s[from]))
        ++from;
    while (to > from && IsBlank(s[to - 1]))
        --to;
    return s.sliced(from, to - from);
}

bool SameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// One line taken apart by the profile rules.
struct Parsed {
    enum Kind { Section, Entry, Other } kind = Other;
    QStringView name; // section or key
    QStringView value; // entry only, as written
};

// Name and value are views into line, so they hold only while that text lives unchanged.
Parsed Parse(QStringView line)
{
    Parsed p;
    const QStringView t = TrimmedBlanks(line);
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype close = t.lastIndexOf(QLatin1Char(']'));
        if (close > 0) {
            p.kind = Parsed::Section;
            p.name = TrimmedBlanks(t.sliced(1, close - 1));
        }
        return p;
    }
    if (t.startsWith(QLatin1Char(';')))
        return p;
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq < 0)
        return p;
    p.name = TrimmedBlanks(t.first(eq));
    if (p.name.isEmpty())
        return p;
    p.kind = Parsed::Entry;
    p.value = TrimmedBlanks(t.sliced(eq + 1));
    return p;
}

bool QuotedPair(QStringView v)
{
    // A lone quote is its own front and back, hence the minimum of two characters.
    return v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front();
}

// The profile functions drop one pair of quotes around a value.
QString Unquoted(QStringView v)
{
    return (QuotedPair(v) ? v.sliced(1, v.size() - 2) : v).toString();
}

// The text that reads back as value.
QString Written(const QString& value)
{
    // The value "x" with its quotes goes out as ""x"", and Unquoted takes off the outer pair
    // alone. An empty value has no front(), so emptiness is tested first.
    const bool quote = QuotedPair(value) || (!value.isEmpty() && (IsBlank(value.front()) || IsBlank(value.back())));
    return quote ? QLatin1Char('"') + value + QLatin1Char('"') : value;
}

bool HasBreak(QStringView s)
{
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r')) || s.contains(QChar(u'\0'));
}

bool Writable(QStringView section, QStringView key, QStringView value)
{
    const QStringView k = TrimmedBlanks(key);
    // Parse trims names, so a key or section with a blank at either end could not be found again;
    // hence the comparison of sizes.
    return !HasBreak(section) && !HasBreak(key) && !HasBreak(value) && !section.contains(QLatin1Char(']')) &&
           !k.isEmpty() && k.size() == key.size() && !key.contains(QLatin1Char('=')) &&
           !key.startsWith(QLatin1Char('[')) && !key.startsWith(QLatin1Char(';')) &&
           TrimmedBlanks(section).size() == section.size();
}

// Flushes a folder's entries to the disk.
bool SyncFolder(const QString& file)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL; // some file systems cannot sync folders
    ::close(fd);
    return ok;
}

} // namespace

IniFile::IniFile(const QString& path) : path_(path)
{
    QFile file(path);
    if (!file.exists())
        return;
    existed_ = true;
    if (!file.open(QIODevice::ReadOnly)) {
        readable_ = false;
        return;
    }
    // A settings file is a few KiB: of a larger one only the first
    // kMaxIniFileBytes are read (up to the end of the last whole line), and
    // it is never saved over, since that would lose the rest.
    QByteArray bytes = file.read(kMaxIniFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        readable_ = false;
        return;
    }
    // The read asked for one byte beyond the limit, so a file of exactly that size still counts as
    // whole.
    if (bytes.size() > kMaxIniFileBytes) {
        whole_ = false;
        bytes.truncate(kMaxIniFileBytes);
        bytes.truncate(bytes.lastIndexOf('\n') + 1);
    }
    if (bytes.startsWith(kBom)) {
        // Kept apart from the lines, the mark survives a rewrite of the first one.
        bom_ = true;
        bytes.remove(0, kBom.size());
    }
    // Stateless makes a sequence cut off at the end an error. The call gives a proxy only; turning
    // it into a QString runs the decoding that hasError reports on.
    QStringDecoder check(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(check(bytes));
    utf8_ = !check.hasError();

    qsizetype from = 0;
    while (from < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', from);
        Line line;
        if (lf < 0) {
            line.raw = bytes.sliced(from);
            from = bytes.size();
        } else {
            // For "a=1\r\n" lf is 4 and cr true, so raw takes 3 bytes. In a line with nothing
            // before its LF, lf equals from, and the byte before belongs to the previous line or
            // does not exist.
            const bool cr = lf > from && bytes[lf - 1] == '\r';
            line.raw = bytes.sliced(from, lf - from - (cr ? 1 : 0));
            line.end = cr ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
            from = lf + 1;
        }
        line.text = utf8_ ? QString::fromUtf8(line.raw) : Ansi::Decode(line.raw);
        lines_.push_back(std::move(line));
    }
    if (!lines_.empty() && !lines_.front().end.isEmpty())
        newline_ = lines_.front().end;
}

IniFile::Place IniFile::find(QStringView section, QStringView key) const
{
    Place place;
    for (int i = 0; i < int(lines_.size()); ++i) {
        const Parsed p = Parse(lines_[size_t(i)].text);
        if (p.kind == Parsed::Section) {
            if (place.section >= 0)
                break; // the end of the first section of that name
            if (SameName(p.name, section))
                place.section = place.lastInSection = i;
            continue;
        }
        if (place.section < 0)
            continue;
        // Comments and unknown text move it too, blank lines do not: with the header at 0, an
        // entry at 1, a blank at 2 and the next header at 3 it ends at 1, and setValue inserts at
        // 2.
        if (!TrimmedBlanks(lines_[size_t(i)].text).isEmpty())
            place.lastInSection = i;
        if (p.kind == Parsed::Entry && place.entry < 0 && SameName(p.name, key))
            place.entry = i;
    }
    return place;
}

std::optional<QString> IniFile::valueAsWritten(QStringView section, QStringView key) const
{
    const Place place = find(section, key);
    if (place.entry < 0)
        return std::nullopt;
    return Parse(lines_[size_t(place.entry)].text).value.toString();
}

std::optional<QString> IniFile::value(QStringView section, QStringView key) const
{
    const Place place = find(section, key);
    if (place.entry < 0)
        return std::nullopt;
    return Unquoted(Parse(lines_[size_t(place.entry)].text).value);
}

QByteArray IniFile::encode(const QString& text) const
{
    return utf8_ ? text.toUtf8() : Ansi::Encode(text);
}

// One file has one character set, so every line is encoded anew from its text, not just the one
// being set.
void IniFile::useUtf8()
{
    if (utf8_)
        return;
    utf8_ = true;
    for (Line& line : lines_)
        line.raw = line.text.toUtf8();
}

void IniFile::insertLine(int at, const QString& text)
{
    // The line before it gets its end if it was the file's unended last line.
    if (at > 0 && lines_[size_t(at - 1)].end.isEmpty())
        lines_[size_t(at - 1)].end = newline_;
    Line line;
    line.text = text;
    line.raw = encode(text);
    line.end = newline_;
    lines_.insert(lines_.begin() + at, std::move(line));
}

bool IniFile::setValue(QStringView section, QStringView key, const QString& value)
{
    if (!Writable(section, key, value))
        return false;
    const Place place = find(section, key);
    // Compared without quotes: key='x' set to x leaves the line and modified_ alone.
    if (place.entry >= 0 && Unquoted(Parse(lines_[size_t(place.entry)].text).value) == value)
        return true;

    const QString entry = key.toString() + QLatin1Char('=') + Written(value);
    const QString header = QLatin1Char('[') + section.toString() + QLatin1Char(']');
    // Text that does not survive the trip through Ansi and back moves the file to UTF-8, before
    // anything below is encoded by utf8_.
    if (!utf8_ && Ansi::Decode(Ansi::Encode(entry + header)) != entry + header)
        useUtf8();

    if (place.entry >= 0) {
        Line& line = lines_[size_t(place.entry)];
        line.text = entry;
        line.raw = encode(entry);
    } else if (place.section >= 0) {
        insertLine(place.lastInSection + 1, entry);
    } else {
        int at = int(lines_.size());
        // After three lines ending in text, the blank goes to 3, the header to 4 and the entry to
        // 5; after a blank line or in an empty file no blank is added.
        if (at > 0 && !TrimmedBlanks(lines_.back().text).isEmpty())
            insertLine(at++, QString());
        insertLine(at++, header);
        insertLine(at, entry);
    }
    modified_ = true;
    return true;
}

bool IniFile::save()
{
    if (!readable_ || !whole_)
        return false;
    // A file that was missing is written even without changes.
    if (existed_ && !modified_)
        return true;
    const QByteArray name = QFile::encodeName(path_);
    // A write-protected file stays as it is, as the profile functions left it.
    if (QFileInfo::exists(path_) && ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0)
        return false;

    QByteArray bytes;
    if (bom_)
        bytes += kBom;
    for (const Line& line : lines_)
        bytes += line.raw + line.end;

    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // flush hands Qt's buffer to the system and fsync brings it to the disk, both before commit
    // renames: otherwise a power loss could leave the file's name on incomplete content.
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    existed_ = true;
    modified_ = false;
    // The rename itself is sure to last through a power loss only once the folder is synced.
    return SyncFolder(path_);
}

int ProfileInt(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    long long value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text[i].unicode() - '0');
        // Holding at INT_MAX + 1 keeps long digit runs from overflowing and still lets
        // "-2147483648" come out exact; without the sign the clamp gives 2147483647.
        if (value > qint64(INT_MAX) + 1)
            value = qint64(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}
