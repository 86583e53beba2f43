#pragma once
// What the tests of this folder share: the child program they run and the
// lines of a conversion input.

#include "core/db/kav_sqlite.h"
#include "core/text/code_page.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QStringList>
#include <functional>

namespace kav::test {

inline QString ChildPath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + QStringLiteral("/kill_child");
}

inline int64_t One(SqliteDb& db, const QString& sql)
{
    int64_t value = -1;
    EXPECT_TRUE(db.QueryInt(sql, value)) << sql.toStdString() << ": " << db.LastError().toStdString();
    return value;
}

// A file of the given number of lines in code page 932, each of items
// items, filled by fill for line n (from 0).
inline QString WriteItemLines(const QString& path, int lines, int items,
                              const std::function<void(QStringList&, int)>& fill)
{
    QByteArray content;
    for (int n = 0; n < lines; ++n) {
        QStringList line(items);
        fill(line, n);
        content += *EncodeCodePage(line.join(u','), kCodePageAnsi) + "\r\n";
    }
    EXPECT_TRUE(WriteAll(path, content));
    return path;
}

// The standard area of line n, from item at on: one of five area names with
// its subcode, operator ID, expiry date and shared keys.
inline void FillStandardArea(QStringList& items, int at, int n)
{
    items[at] = QStringLiteral("AREA%1").arg(n % 5);
    items[at + 1] = QStringLiteral("SC%1").arg(n % 5);
    items[at + 2] = QStringLiteral("OP1");
    items[at + 3] = QStringLiteral("20301231");
    items[at + 4] = QStringLiteral("101010101");
}

// A conversion input of users PREFIX0.., every other one with a card.
inline QString ConversionInput(const QString& path, int lines, const QString& prefix = QStringLiteral("user"))
{
    return WriteItemLines(path, lines, 42, [&prefix](QStringList& items, int n) {
        if (n % 2 == 0) {
            items[0] = QStringLiteral("%1").arg(n, 16, 16, QLatin1Char('0')).toUpper();
        }
        items[1] = prefix + QString::number(n);
        FillStandardArea(items, 2, n);
        items[23] = QStringLiteral("secret");
        items[27] = prefix + QString::number(n);
        items[31] = QStringLiteral("20301231");
        items[35] = QStringLiteral("1");
        items[36] = QStringLiteral("0");
        items[37] = QStringLiteral("0");
        items[38] = QStringLiteral("1");
    });
}

// An import file (tokendesk's 46 items) of the same users PREFIX0.., each with
// the standard area of the conversion input's line.
inline QString ImportInput(const QString& path, int lines, const QString& prefix = QStringLiteral("user"))
{
    return WriteItemLines(path, lines, 46, [&prefix](QStringList& items, int n) {
        items[0] = prefix + QString::number(n);
        FillStandardArea(items, 1, n);
        items[6] = QStringLiteral("1");  // a personal key
    });
}

}  // namespace kav::test
