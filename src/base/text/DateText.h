#pragma once
// Today's date as the program writes it in lists, letters and footers.

#include <QDate>
#include <QString>

// The date as "dd.mm.yyyy": two-digit day and month, four-digit year,
// separated by points ("01.03.2024"). Without an argument: today.
QString TodayText(const QDate& date = QDate::currentDate());
