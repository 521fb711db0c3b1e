#pragma once
// Checks of the database engine's calls in tests.

#include "DbEngine.h"

#include <QString>
#include <QTest>

// The engine call succeeded; otherwise the test fails with its error number and text.
#define CHECK_OK(expr)                                                                                                 \
    do {                                                                                                               \
        const DbError e_ = (expr);                                                                                     \
        QVERIFY2(!e_, qPrintable(QStringLiteral("%1 %2").arg(e_.number).arg(e_.text)));                                \
    } while (false)
