#include "Utf8Csv.h"

#include "ByteScan.h"
#include "Charset.h"
#include "LineBuilder.h"

#include <QStringDecoder>

// UTF-8 CSV (RFC 4180):
//
//   file    = BOM header CRLF *(row CRLF)
//   BOM     = EF BB BF (written; optional when read)
//   header  = "Titel,Vorname,Nachname,Anrede,Firma 1,Firma 2,Firma 3,Straße,
//              Postfach,Plz,Ort,Land,Telefon,Telefax,Notiz"
//   row     = field 14("," field)        ; the 15 segments in screen order
//   field   = plain | DQUOTE *(any but DQUOTE | DQUOTE DQUOTE) DQUOTE
//
// A field is quoted when it holds a comma, a double quote, CR or LF, or
// starts with a blank (some readers trim unquoted fields); a double quote
// inside is doubled. Values are the segments without trailing blanks,
// record space never written counting as blank. The reader also takes ";"
// as the separator (as spreadsheets write it in German settings), LF or CR
// line ends, and no BOM.

namespace {

QString Normalised(QString name)
{
    name = name.toLower();
    name.remove(QLatin1Char(' '));
    name.remove(QLatin1Char(':'));
    name.replace(QChar(0x00DF), QStringLiteral("ss"));
    return name;
}

QByteArray Field(const QString& value)
{
    QByteArray bytes = value.toUtf8();
    const bool quote = bytes.contains(',') || bytes.contains('"') || bytes.contains('\r') || bytes.contains('\n') ||
                       bytes.startsWith(' ');
    if (!quote)
        return bytes;
    bytes.replace("\"", "\"\"");
    return '"' + bytes + '"';
}

// The separator the header row uses most outside quotes.
char Separator(QStringView text)
{
    int commas = 0, semicolons = 0;
    bool quoted = false;
    for (QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('\n') || c == QLatin1Char('\r')))
            break;
        else if (!quoted && c == QLatin1Char(','))
            ++commas;
        else if (!quoted && c == QLatin1Char(';'))
            ++semicolons;
    }
    return semicolons > commas ? ';' : ',';
}

} // namespace

QByteArray Utf8CsvHeader()
{
    QList<QByteArray> names;
    for (int seg = 0; seg < kSegmentCount; ++seg)
        names << Field(SegmentCaption(seg).chopped(1));
    return names.join(',');
}

void AppendUtf8CsvRow(QByteArray& out, RecordView record)
{
    // Room for the longest row: every byte three in UTF-8 (a doubled quote
    // is two), the quotes and commas.
    LineBuilder row(out, kSegmentCount * (3 * kSegmentWidth + 3));
    for (int seg = 0; seg < kSegmentCount; ++seg) {
        if (seg > 0)
            row.put(',');
        // The stored bytes, record space never written as blank, without
        // the trailing blanks.
        char bytes[kSegmentWidth];
        const QByteArrayView raw = record.rawSegment(seg);
        const qsizetype n = ByteScan::TrimmedLength(raw);
        for (qsizetype i = 0; i < n; ++i)
            bytes[i] = raw[i] == '\0' ? ' ' : raw[i];
        const QByteArrayView value(bytes, n);
        bool quote = n > 0 && value[0] == ' ';
        for (const char c : value)
            quote |= (c == ',') | (c == '"') | (c == '\r') | (c == '\n');
        if (!quote) {
            row.utf8(value);
            continue;
        }
        row.put('"');
        qsizetype plain = 0;
        for (qsizetype i = 0; i < n; ++i) {
            if (value[i] != '"')
                continue;
            row.utf8(value.sliced(plain, i + 1 - plain));
            row.put('"'); // doubled
            plain = i + 1;
        }
        row.utf8(value.sliced(plain));
        row.put('"');
    }
}

QList<QStringList> ParseCsv(const QByteArray& bytes)
{
    QByteArray data = bytes;
    if (data.startsWith(kUtf8Bom))
        data.remove(0, kUtf8Bom.size());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (utf8.hasError())
        text = Ansi::Decode(data);
    const QChar separator = QLatin1Char(Separator(text));

    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    bool any = false; // the current row has begun
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c == separator) {
            row << field;
            field.clear();
            any = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            if (any || !field.isEmpty()) {
                row << field;
                rows << row;
            }
            row.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    if (any || !field.isEmpty()) {
        row << field;
        rows << row;
    }
    return rows;
}

std::optional<int> SegmentOfCsvHeader(const QString& name)
{
    const QString wanted = Normalised(name);
    for (int seg = 0; seg < kSegmentCount; ++seg)
        if (Normalised(SegmentCaption(seg)) == wanted)
            return seg;
    return std::nullopt;
}

std::optional<int> ProposedSegmentOf(const QString& name)
{
    if (const std::optional<int> seg = SegmentOfCsvHeader(name))
        return seg;
    // Names other programs use, compared like the captions (letter case,
    // blanks, colons ignored; "ss" for "ß"; "_", "-" and "." ignored too).
    struct Other {
        AdrSeg seg;
        const char* names;
    };
    static const Other kOthers[] = {
        {AdrSeg::Titel, "title|akadtitel"},
        {AdrSeg::Vorname, "firstname|givenname|rufname|vname"},
        {AdrSeg::Nachname, "name|lastname|surname|familienname|zuname|nname"},
        {AdrSeg::Anrede, "salutation|briefanrede"},
        {AdrSeg::Firma1, "firma|company|unternehmen|firmenname|organisation|organization"},
        {AdrSeg::Strasse, "str|strasseundhausnummer|street|address|adresse|anschrift"},
        {AdrSeg::Postfach, "pf|pobox|postbox"},
        {AdrSeg::Plz, "postleitzahl|zip|zipcode|postcode|postalcode"},
        {AdrSeg::Ort, "stadt|city|town|wohnort|gemeinde"},
        {AdrSeg::Land, "country|staat"},
        {AdrSeg::Telefon, "tel|phone|telephone|telefonnummer|fon"},
        {AdrSeg::Telefax, "fax|faxnummer"},
        {AdrSeg::Notiz, "notizen|bemerkung|bemerkungen|note|notes|memo|kommentar"},
    };
    QString wanted = Normalised(name.trimmed());
    wanted.remove(QLatin1Char('_'));
    wanted.remove(QLatin1Char('-'));
    wanted.remove(QLatin1Char('.'));
    if (wanted.isEmpty())
        return std::nullopt;
    for (const Other& other : kOthers)
        if (QString::fromLatin1(other.names).split(QLatin1Char('|')).contains(wanted))
            return int(other.seg);
    return std::nullopt;
}
