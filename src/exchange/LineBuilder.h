#pragma once
// Building the lines of the text exports byte by byte through a plain
// pointer, into room made beforehand: no size check and no allocation per
// byte or per value.
//
// ByteWriter writes at a pointer whose room the caller made (a buffer on
// the stack, the free end of a QByteArray); LineBuilder makes room for the
// most bytes its lines can take at the end of a buffer that every address
// reuses, and cuts the unused rest off when it goes.

#include "ByteScan.h"
#include "Charset.h"

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>
#include <charconv>

class ByteWriter {
public:
    explicit ByteWriter(char* at) : p_(at) { }

    char* end() const { return p_; }
    // Goes back to an earlier end (what was written after it is dropped).
    void backTo(char* at) { p_ = at; }
    // Takes in what the caller wrote at end() itself, up to at.
    void advanceTo(char* at) { p_ = at; }

    void put(char c) { *p_++ = c; }
    void put(QByteArrayView bytes) { p_ = std::copy(bytes.begin(), bytes.end(), p_); }
    // bytes with each NUL as a blank and each special byte as replacement
    // (special 0: none). Most values hold neither: they are looked at once
    // and copied whole.
    void escaped(QByteArrayView bytes, char special = 0, QByteArrayView replacement = {})
    {
        if (!ByteScan::Contains(bytes, '\0', special))
            return put(bytes);
        for (const char c : bytes) {
            if (c == '\0')
                *p_++ = ' ';
            else if (c == special && special != 0)
                p_ = std::copy(replacement.begin(), replacement.end(), p_);
            else
                *p_++ = c;
        }
    }
    // "…" with every quote inside doubled.
    void quoted(QByteArrayView value)
    {
        put('"');
        escaped(value, '"', "\"\"");
        put('"');
    }
    // Windows-1252 bytes as UTF-8 (at most three bytes each).
    void utf8(QByteArrayView bytes) { p_ = Ansi::WriteUtf8(p_, bytes); }
    void number(int value) { p_ = std::to_chars(p_, p_ + 12, value).ptr; }
    // Right-aligned with blanks to width.
    void padded(int value, qsizetype width)
    {
        char digits[12];
        const qsizetype n = std::to_chars(digits, digits + sizeof digits, value).ptr - digits;
        if (n < width)
            p_ = std::fill_n(p_, width - n, ' ');
        p_ = std::copy_n(digits, n, p_);
    }

protected:
    char* p_;
};

class LineBuilder : public ByteWriter {
public:
    LineBuilder(QByteArray& out, qsizetype most) : ByteWriter(nullptr), out_(out)
    {
        const qsizetype at = out.size();
        out.resize(at + most);
        p_ = out.data() + at;
    }
    ~LineBuilder() { out_.resize(p_ - out_.constData()); }
    LineBuilder(const LineBuilder&) = delete;
    LineBuilder& operator=(const LineBuilder&) = delete;

private:
    QByteArray& out_;
};
