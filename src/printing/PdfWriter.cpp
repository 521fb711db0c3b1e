/*
 * Numbers PDF objects, writes them to a device and closes the file with the cross-reference table.
 * An id comes from reserve(), so an object can be referred to before its body exists; object() or
 * stream() then records where it starts. All output passes through write(), whose running byte
 * count supplies those offsets. finish() comes last, as it turns the recorded offsets into the
 * table.
 */
#include "PdfWriter.h"

#include <QIODevice>
#include <QString>

#include <cmath>
#include <cstdio>

PdfWriter::PdfWriter(QIODevice* device) : device_(device)
{
    write("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
}

void PdfWriter::write(QByteArrayView bytes)
{
    if (failed_ || bytes.isEmpty())
        return;
    // A short write counts as a failure too, since the offsets after it would no longer match the
    // file.
    if (device_->write(bytes.data(), bytes.size()) != bytes.size()) {
        failed_ = true;
        return;
    }
    offset_ += bytes.size();
}

int PdfWriter::reserve()
{
    // -1 marks a number with no object yet; begin() replaces it.
    offsets_.push_back(-1);
    return int(offsets_.size() - 1);
}

void PdfWriter::begin(int id)
{
    // Taken before the header goes out, because the table must point at the "N 0 obj" line itself.
    // The id is not range-checked, so it has to come from reserve().
    offsets_[size_t(id)] = offset_;
    write(QByteArray::number(id) + " 0 obj\n");
}

void PdfWriter::object(int id, QByteArrayView body)
{
    begin(id);
    write(body);
    write("\nendobj\n");
}

void PdfWriter::stream(int id, QByteArrayView dict, const QByteArray& data, bool compress)
{
    QByteArray packed;
    if (compress) {
        // qCompress gives four bytes of length, then the zlib stream itself.
        packed = qCompress(data);
        packed.remove(0, 4);
    }
    const QByteArray& bytes = compress ? packed : data;
    begin(id);
    write("<<");
    write(dict);
    if (compress)
        write(" /Filter /FlateDecode");
    write(" /Length " + QByteArray::number(bytes.size()) + " >>\nstream\n");
    write(bytes);
    write("\nendstream\nendobj\n");
}

void PdfWriter::finish(int root, int info)
{
    const qint64 xref = offset_;
    QByteArray table = "xref\n0 " + QByteArray::number(qsizetype(offsets_.size())) + "\n0000000000 65535 f \n";
    char entry[32];
    for (size_t id = 1; id < offsets_.size(); ++id) {
        // An object reserved but never written is listed as free.
        if (offsets_[id] < 0)
            std::snprintf(entry, sizeof entry, "0000000000 65535 f \n");
        else
            std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(offsets_[id]));
        table += entry;
    }
    table += "trailer\n<< /Size " + QByteArray::number(qsizetype(offsets_.size())) + " /Root " +
             QByteArray::number(root) + " 0 R /Info " + QByteArray::number(info) + " 0 R >>\nstartxref\n" +
             QByteArray::number(xref) + "\n%%EOF\n";
    write(table);
}

void PdfWriter::AppendNumber(QByteArray& out, double v)
{
    // Rounding first sends 2.00001 down the whole-number path as "2". What remains has a nonzero
    // decimal, so stripping zeros from "0.0500" stops at "0.05" and never reaches the point.
    const double rounded = std::round(v * 10000) / 10000;
    if (rounded == std::trunc(rounded) && std::abs(rounded) < 1e15) {
        out += QByteArray::number(static_cast<long long>(rounded));
        return;
    }
    char buffer[48];
    int n = std::snprintf(buffer, sizeof buffer, "%.4f", rounded);
    while (n > 0 && buffer[n - 1] == '0')
        --n;
    out.append(buffer, n);
}

QByteArray PdfWriter::Name(QByteArrayView text)
{
    QByteArray name;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u > 32 && u < 127 && !QByteArrayView("()<>[]{}/%#").contains(c))
            name += c;
    }
    return name;
}

QByteArray PdfWriter::TextString(const QString& text)
{
    QByteArray out = "(\xfe\xff";
    for (const QChar c : text) {
        // Escaping works on bytes, not characters: U+0128 is 01 28, and its low byte is an opening
        // parenthesis.
        for (const char b : {char(c.unicode() >> 8), char(c.unicode() & 0xff)}) {
            // A raw carriage return inside a PDF string is read as a line feed, which would change
            // the character.
            if (b == '\r') {
                out += "\\r";
                continue;
            }
            if (b == '(' || b == ')' || b == '\\')
                out += '\\';
            out += b;
        }
    }
    out += ')';
    return out;
}
