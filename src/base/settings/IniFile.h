#pragma once
// An initialisation file ("Vennacor.INI") read and written the way the old
// platform's profile functions did. The file is held line by line, so that
// writing a value changes that one line and keeps comments, keys the program
// does not know and the order of everything else byte for byte. Qt Core only.
//
// Byte layout:
//   file     = line*           each line ends with LF or CR LF, kept as found; the
//                              last line may have no end. New lines take the end of
//                              the file's first line (LF in a new file).
//   line     = blank* (section | comment | entry | other) blank*
//              blank = space, tab or a stray CR
//   section  = "[" name "]" …  name: the text up to the last "]", blanks around it
//                              ignored; compared without regard to case
//   comment  = ";" text        kept, never read
//   entry    = key "=" value   key: the text before the first "=", blanks around it
//                              ignored, compared without regard to case; value: the
//                              rest without the blanks around it. Read through
//                              value(), a value enclosed in a pair of '"' or of '\''
//                              loses that pair.
//   other    = text            kept, never read; so are entries before the first section
// Lookup: the first section of a name; in it, the first entry of a key.
// Character set: UTF-8 when the whole file is valid UTF-8 (as this program
// writes it; a UTF-8 byte-order mark is kept), otherwise Windows-1252 (as the
// old platform wrote it). A value Windows-1252 cannot hold turns the file into
// UTF-8. A new file is UTF-8 with LF line ends.
// Writing: a changed entry is rewritten in place as key=value with the key in
// the spelling given; a new key goes after the last line of its section, a new
// section to the end of the file after a blank line. A value that would not
// read back as written (blanks at either end, a pair of quotes around it) is
// written in double quotes. A value, key or section holding a line break or a
// NUL, a key with "=" or starting with "[" or ";", a section with "]" cannot be
// written.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

class IniFile {
public:
    // Of a larger file only this much is read, and it is never saved over.
    static constexpr qint64 kMaxIniFileBytes = 4 * 1024 * 1024;

    // Reads path; a missing file gives an empty document. A file that exists
    // but cannot be read gives an empty document that is never saved over it.
    explicit IniFile(const QString& path);

    const QString& path() const { return path_; }
    // False when the file exists but could not be read.
    bool readable() const { return readable_; }
    // False when the file was larger than kMaxIniFileBytes and only its
    // start was read.
    bool whole() const { return whole_; }

    // The value read by the profile rules (quotes paired around it removed);
    // none when the section or the key is missing.
    std::optional<QString> value(QStringView section, QStringView key) const;
    // The value as it stands in the file, quotes kept (blanks around it removed).
    std::optional<QString> valueAsWritten(QStringView section, QStringView key) const;

    // Sets a value in memory; an entry already holding it is left untouched.
    // False when it cannot be written (see above).
    bool setValue(QStringView section, QStringView key, const QString& value);
    bool isModified() const { return modified_; }

    // Replaces the file with the document: written beside it, flushed to the
    // disk and renamed over it, so that a failure leaves the old file whole.
    // Nothing is written when the file exists and nothing was changed. False
    // when the file was unreadable or not read whole, exists but may not be
    // written, or any step fails.
    bool save();

private:
    struct Line {
        QByteArray raw; // the bytes without the line end
        QByteArray end; // "\r\n", "\n" or empty
        QString text; // raw decoded
    };
    struct Place {
        int section = -1; // line of the section header
        int entry = -1; // line of the entry
        int lastInSection = -1; // last line of the section that is not blank
    };
    Place find(QStringView section, QStringView key) const;
    QByteArray encode(const QString& text) const;
    void useUtf8();
    void insertLine(int at, const QString& text);

    QString path_;
    std::vector<Line> lines_;
    QByteArray newline_ = "\n";
    bool utf8_ = true;
    bool bom_ = false;
    bool existed_ = false;
    bool readable_ = true;
    bool whole_ = true;
    bool modified_ = false;
};

// A number read from a settings value as the old platform's profile functions
// read one: blanks skipped, an optional sign, then the decimal digits up to
// the first other character; 0 when there are none ("NaN", "", "x1"). Values
// beyond the range of int are clamped.
int ProfileInt(QStringView text);
