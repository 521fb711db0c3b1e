#pragma once
// vCard, the address format of phones, mail programs and groupware: a
// writer of vCard 4.0 and 3.0 for the export and a reader of 4.0, 3.0 and
// 2.1 for the import. Our own small codec; the grammar it follows is at the
// top of VCard.cpp. Widget-free.

#include "AddressRecord.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

enum class VCardVersion { V30, V40 };

// The card of an address appended to out: BEGIN … END, UTF-8, every line
// folded at 75 octets and ending with CR LF.
void AppendVCard(QByteArray& out, RecordView record, VCardVersion version);

// One content line as read: the property name in upper case, its
// parameters (names in upper case; a 2.1 parameter without "=" counts as a
// TYPE), the value decoded (quoted-printable and its charset undone) but
// not yet unescaped.
struct VCardProperty {
    QString name;
    QList<std::pair<QString, QString>> parameters;
    QString value;
    // The TYPE values, in lower case ("work", "fax", …).
    QStringList types() const;
    // Whether one of them is type (lower case ASCII).
    bool hasType(QLatin1StringView type) const;
};
struct VCardCard {
    QList<VCardProperty> properties;
};

// Every card of a file (any of the three versions, UTF-8 unless a 2.1
// CHARSET says otherwise, line ends CR LF, LF or CR); lines outside
// BEGIN:VCARD … END:VCARD are skipped.
QList<VCardCard> ParseVCards(const QByteArray& bytes);

// A content line (its folded and quoted-printable continuations joined) is
// kept up to this many bytes; the rest of a longer one is left out.
constexpr qsizetype kMaxVCardLine = 64 * 1024;

// A text value with its backslash escapes undone; a structured value split
// at its unescaped ";" into components, each unescaped.
QString VCardText(const QString& value);
QString VCardText(QStringView value);
QStringList VCardComponents(const QString& value);

// The fifteen segments (screen order) an imported card fills:
//   N         family → Nachname, given (and additional names) → Vorname,
//             honorific prefixes → Titel
//   FN        Nachname when the card has neither N nor ORG
//   ORG       the organisation and its units → Firma 1, 2, 3
//   ADR       (the first) PO box → Postfach, street (with the extended
//             address before it) → Straße, locality → Ort, postal code →
//             Plz, country → Land
//   TEL       the first fax number → Telefax, the first other → Telefon
//   NOTE      Notiz
//   X-VENNACOR-ANREDE  Anrede
// What has no segment of its own (further numbers and addresses, e-mail
// addresses) is appended to Notiz, "; " between, labelled ("Tel.: ",
// "Fax: ", "E-Mail: "); where Notiz has no room left, the import cuts and
// logs it. Values are not cut here.
// Of the labelled extras, Notiz gets at most kMaxVCardExtras characters and
// "…" when there were more.
std::array<QString, kSegmentCount> SegmentsOfCard(const VCardCard& card);
constexpr qsizetype kMaxVCardExtras = 256;

// The fifteen segments (screen order) of an address read from an address
// book: in Windows-1252 (ansi) when every character of them has its byte
// there, one byte each (the text is Ansi::Decode of the bytes), otherwise
// as text. The bytes are the reader's own, until it reads the next card.
struct VCardSegments {
    bool ansi = false;
    std::array<QByteArrayView, kSegmentCount> bytes; // when ansi
    std::array<QString, kSegmentCount> text; // otherwise
};

// How the reader decodes the values: Bytes takes UTF-8 in the code page
// straight to its bytes and reads other cards as text, Text reads every
// card as text (what the bytes must equal).
enum class VCardDecoding { Bytes, Text };

// The cards of a file one at a time, as ParseVCards and SegmentsOfCard read
// them, holding no more than a block of the file, the content lines of the
// card read that its segments are made of, and its segments.
class VCardReader {
public:
    // Reads from the device's position on; with a length of 0 or more no
    // further than that many bytes (the file then ends there).
    explicit VCardReader(QIODevice& device, VCardDecoding decoding = VCardDecoding::Bytes, qint64 length = -1);
    ~VCardReader();
    VCardReader(const VCardReader&) = delete;
    VCardReader& operator=(const VCardReader&) = delete;
    // The segments of the next card; false at the end or when a read failed.
    bool next(VCardSegments& card);
    // The same as text.
    bool next(std::array<QString, kSegmentCount>& segments);
    bool failed() const;

    // A place at or after from where a card begins and a reader started
    // there reads what a reader of the whole file reads from there on: the
    // start of a physical line "BEGIN:VCARD" (ended by CR LF or LF, the line
    // after it not folded onto it) whose line before does not end with "="
    // (a quoted-printable soft break would join them). Looked for within
    // 256 KiB of from; −1 when there is none or the file cannot be read.
    // The device's position is left anywhere.
    static qint64 CardStartNear(QIODevice& device, qint64 from);

    // The logical lines of the file and the reading (in VCard.cpp).
    struct Lines;
    struct Reading;

private:
    Reading* reading_;
};
