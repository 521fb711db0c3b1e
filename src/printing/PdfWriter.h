#pragma once
// The object layer of the PDF files the program writes (PDF 1.4), streamed
// to a device object by object: only each object's offset is kept, so a
// document of thousands of pages needs no more memory than one page.
//
// File layout:
//   "%PDF-1.4" LF, "%" and four bytes above 127, LF   header (binary file)
//   "N 0 obj" LF ... LF "endobj" LF                  objects, any order
//   "xref" LF "0 S" LF                               cross-reference table:
//     "0000000000 65535 f " LF                       object 0 (free), then for
//     "oooooooooo 00000 n " LF                       each object 1..S-1 its
//                                                    10-digit byte offset
//                                                    (20 bytes per entry)
//   "trailer" LF "<< /Size S /Root R 0 R /Info I 0 R >>" LF
//   "startxref" LF offset of "xref" LF "%%EOF" LF
// A stream object is "N 0 obj" LF "<< dict /Length L >>" LF "stream" LF,
// L bytes, LF "endstream" LF "endobj"; compressed streams are zlib data
// (/Filter /FlateDecode).

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

class QIODevice;

class PdfWriter {
public:
    // Writes the header at once.
    explicit PdfWriter(QIODevice* device);

    // A new object number, to be written later (referred to before).
    int reserve();
    // A whole object: its number and its body (a dictionary, an array, ...).
    void object(int id, QByteArrayView body);
    // A stream object: dict holds the dictionary's entries without << >>
    // and without /Length (and /Filter: set by compress).
    void stream(int id, QByteArrayView dict, const QByteArray& data, bool compress = true);
    // The cross-reference table and the trailer; nothing is written after it.
    void finish(int root, int info);

    // True once a write to the device failed (every later one is skipped).
    bool failed() const { return failed_; }

    // --- content text --------------------------------------------------------
    // A number as content streams write it: at most four decimals, no
    // trailing zeros, no exponent ("1571.0625", "-3", "0.05").
    static void AppendNumber(QByteArray& out, double v);
    // A PDF name without its slash: printable ASCII other than delimiters,
    // '#' and blanks kept, everything else left out.
    static QByteArray Name(QByteArrayView text);
    // A text string in the document information: UTF-16BE with its byte
    // order mark, between parentheses, ( ) \ escaped.
    static QByteArray TextString(const QString& text);

private:
    void write(QByteArrayView bytes);
    void begin(int id);

    QIODevice* device_;
    qint64 offset_ = 0;
    std::vector<qint64> offsets_{0}; // by object number; 0 unused
    bool failed_ = false;
};
