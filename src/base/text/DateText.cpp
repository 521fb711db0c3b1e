#include "DateText.h"

QString TodayText(const QDate& date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}
