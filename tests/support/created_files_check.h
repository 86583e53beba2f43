#pragma once
// What a run that writes remote update files said about them.

#include <gtest/gtest.h>
#include <QFile>
#include <QStringList>

namespace kav::test {

// "作成しました" only after a run that stored some user, and every update
// file it names exists.
inline void ExpectCreatedFilesNamedExist(const QStringList& shown, int stored)
{
    for (const QString& text : shown) {
        if (!text.startsWith(QStringLiteral("リモート更新ファイルを作成しました。"))) {
            continue;
        }
        EXPECT_GT(stored, 0) << text.toStdString();
        for (const QString& part : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            if (part.endsWith(QStringLiteral(".dat"))) {
                EXPECT_TRUE(QFile::exists(part)) << part.toStdString();
            }
        }
    }
}

}  // namespace kav::test
