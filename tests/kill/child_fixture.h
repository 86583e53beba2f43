#pragma once
// What the tests of this folder share: the child program they run and the
// lines of a conversion input.

#include "core/db/kav_sqlite.h"
#include "core/text/code_page.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QStringList>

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

// A conversion input of users PREFIX0.., every other one with a card.
inline QString ConversionInput(const QString& path, int lines, const QString& prefix = QStringLiteral("user"))
{
    QByteArray content;
    for (int n = 0; n < lines; ++n) {
        QStringList items(42);
        if (n % 2 == 0) {
            items[0] = QStringLiteral("%1").arg(n, 16, 16, QLatin1Char('0')).toUpper();
        }
        items[1] = prefix + QString::number(n);
        items[2] = QStringLiteral("AREA%1").arg(n % 5);
        items[3] = QStringLiteral("SC%1").arg(n % 5);
        items[4] = QStringLiteral("OP1");
        items[5] = QStringLiteral("20301231");
        items[6] = QStringLiteral("101010101");
        items[23] = QStringLiteral("secret");
        items[27] = prefix + QString::number(n);
        items[31] = QStringLiteral("20301231");
        items[35] = QStringLiteral("1");
        items[36] = QStringLiteral("0");
        items[37] = QStringLiteral("0");
        items[38] = QStringLiteral("1");
        content += *EncodeCodePage(items.join(u','), kCodePageAnsi) + "\r\n";
    }
    EXPECT_TRUE(WriteAll(path, content));
    return path;
}

}  // namespace kav::test
