#pragma once
// The text a typed field of a foreign table gives the import: one rendering
// for every reader (dBASE/FoxPro, Paradox), in the German way the program
// writes dates and numbers everywhere else.
//
//   date      "TT.MM.JJJJ" ("01.03.2024"); an empty date is a missing value
//   logical   "Wahr" / "Falsch"; an unknown one ("?") is a missing value
//   number    the decimal comma, as many decimals as the field declares
//             ("12,50" for 12.5 in a field of two decimals)

#include <QByteArrayView>
#include <QDate>
#include <QString>

#include <optional>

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
