#pragma once
// The salutation rules of the address book: the Anrede automatic that fills an
// empty Anrede segment from the Titel and a name, SplitAnrede that puts a
// leading form of address on a line of its own, and the recipient block of a
// form letter. Pure functions; the main window only applies their results.
//
// The Anrede segment holds what follows "Sehr geehrt" in a letter: the ending
// ("er" / "e"), the form of address and the name, e.g. "er Herr Dr. Meier".

#include "AddressRecord.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

class Database;

// The four items of "An&rede-Automatik", numbered like the menu items 1..4.
// Every start begins with TitelNachname.
enum class AnredeAutomatikMode { Titel = 1, TitelNachname = 2, Vorname = 3, Deaktiviert = 4 };

// The proposal for an empty Anrede segment from the Titel, Vorname and
// Nachname texts; nullopt when nothing is to be written (an empty proposal is
// given as nullopt too, since writing it into the empty segment changes
// nothing). The proposal is not cut to the segment width: the box's length
// limit does that, as for typed text.
std::optional<QString> ProposeAnrede(AnredeAutomatikMode mode, const QString& titel, const QString& vorname,
                                     const QString& nachname);

// What the window does to the Anrede box when a segment box receives the focus
// (the "#" focus marker is the window's own business and runs first in every mode).
struct AnredeStep {
    // The Anrede text ended with spaces: replace it by trimmedAnrede (an edit).
    bool trimAnrede = false;
    // The Anrede text without its trailing spaces.
    QString trimmedAnrede;
    // Text to write into the Anrede box afterwards (an edit); only when the
    // focused box is Anrede and it is empty after the trim.
    std::optional<QString> newAnrede;
};
AnredeStep AnredeFocusStep(AnredeAutomatikMode mode, AdrSeg focused, const QString& titel, const QString& vorname,
                           const QString& nachname, const QString& anrede);

// Puts a leading "Herrn und Frau", "Herrn", "Frau", "Familie", "Mr." or "Mrs."
// (matched case-insensitively, no word boundary needed) on a line of its own:
// the form as listed, CR LF, the rest without its leading spaces. Any other
// text comes back unchanged.
QString SplitAnrede(const QString& text);
// The same test on Windows-1252 bytes: the form of address text begins with
// (as listed above; case compared for the ASCII letters, the forms have no
// others), empty for none.
QByteArrayView LeadingFormOf(QByteArrayView text);

// The recipient address of a form letter, lines separated by CR LF, and the
// cleaned Anrede segment of the same address.
struct RecipientResult {
    QString block;
    QString anrede;
    bool operator==(const RecipientResult&) const = default;
};

// The block of one address.
RecipientResult RecipientBlock(const AddressRecord& record);
// The block of the address at index position (counted from 1) of the open
// database, read into a scratch record: the shown address, currentRecord,
// currentPosition and the change flags stay as they are. A position <= 0, a
// position outside the index or a failed read gives an empty result, without
// a message.
RecipientResult RecipientBlock(Database& db, int position);
