#pragma once
// The text a typed field of a foreign table gives the import: one rendering
// for every reader (dBASE/FoxPro, Paradox), in the German way the program
// writes dates and numbers everywhere else.
//
//   date      "TT.MM.JJJJ" ("01.03.2024"); an empty date is a missing value
//   logical   "Wahr" / "Falsch"; an unknown one ("?") is a missing value
//   number    the decimal comma, as many decimals as the field declares
//             ("12,50" for 12.5 in a field of two decimals)

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>

#include <optional>
#include <vector>

// "TT.MM.JJJJ".
QString DateFieldText(const QDate& date);
// "Wahr" or "Falsch".
QString LogicalFieldText(bool value);
// value with decimals digits after the decimal comma; decimals < 0: as few
// as the value needs (up to 15 significant digits).
QString NumberFieldText(double value, int decimals);
// A number written as text ("  -12.5", "3"), as NumberFieldText would give
// it for decimals, exact for any number of digits; nullopt when the text is
// no number (it is then kept as it stands).
std::optional<QString> DecimalFieldText(QByteArrayView text, int decimals);

// The values of one record of a source table as the import run converts
// them: Windows-1252 bytes (Ansi::Encode: one byte per UTF-16 unit, "?" for
// a character the code page lacks), a missing value empty. The readers fill
// it record after record; its memory is kept from one record to the next.
class FieldBytes {
public:
    void clear()
    {
        bytes_.resize(0); // keeps its room for the next record
        ends_.clear();
    }
    qsizetype size() const { return qsizetype(ends_.size()); }
    QByteArrayView value(qsizetype k) const
    {
        const qsizetype start = k == 0 ? 0 : ends_[size_t(k) - 1];
        return QByteArrayView(bytes_.constData() + start, ends_[size_t(k)] - start);
    }
    // The next value, already Windows-1252.
    void append(QByteArrayView ansi)
    {
        bytes_.append(ansi);
        ends_.push_back(qsizetype(bytes_.size()));
    }
    // The next value as text.
    void append(QStringView text);
    // The next value as UTF-8 bytes.
    void appendUtf8(QByteArrayView utf8);

private:
    QByteArray bytes_; // grows without filling what it adds
    std::vector<qsizetype> ends_;
};
