#pragma once
// What a run that writes remote update files said about them.

#include <gtest/gtest.h>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <map>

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

// After a CSV-list pass that may have lost writes: each user's row in the
// dialog says `success`, and the user has its remote update file, exactly
// when `stored` finds its register row stored; no other file is left in
// `files`, and what the run said names only files that exist. Returns how
// many users were stored.
inline int ExpectListOutcomePerUser(const QStringList& names, const std::map<QString, QString>& rows,
                                    const QString& success, const std::function<bool(const QString&)>& stored,
                                    const QStringList& files, const QStringList& shown)
{
    int pending = 0;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const bool isStored = stored(name);
        pending += isStored ? 1 : 0;
        const auto row = rows.find(name);
        EXPECT_EQ(row != rows.end() && row->second == success, isStored);
        const bool hasFile = std::any_of(files.begin(), files.end(), [&](const QString& file) {
            return file.startsWith(QStringLiteral("KD-") + name + QStringLiteral("-"));
        });
        EXPECT_EQ(hasFile, isStored) << files.join(' ').toStdString();
    }
    EXPECT_EQ(files.size(), qsizetype(pending)) << files.join(' ').toStdString();
    ExpectCreatedFilesNamedExist(shown, pending);
    return pending;
}

}  // namespace kav::test
