#pragma once
// What a run that writes remote update files said about them.

#include <gtest/gtest.h>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <map>

#include "core/state/kav_global.h"
#include "tests/support/failing_storage.h"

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

// A CSV-list pass as a test drives it (the menu item or the dialog).
struct ListPassDriver {
    // Restores the register and the folders as before the first pass.
    std::function<void()> restore;
    // Runs a pass; fills each user's row text and returns what it showed.
    std::function<QStringList(std::map<QString, QString>& rows)> pass;
    // Whether the user's pending row is stored.
    std::function<bool(const QString& name)> stored;
    // The remote update files in the folder.
    std::function<QStringList()> files;
    // Checks that a pass that stored fewer than all users said so.
    std::function<void(const QStringList& shown)> expectSaidSo;
};

// Every write and sync of a CSV-list pass fails in turn: a row shows
// `success`, and the user has its remote update file, exactly when its
// pending row is stored; no other file is left; what the run said names only
// files that exist; a pass that stored less says so, and the next pass on a
// working disk stores everyone.
inline void ExpectListPassKeepsFilesAndRowsTogether(const QStringList& names, const QString& success,
                                                    const ListPassDriver& run)
{
    FailingStorage storage;
    std::map<QString, QString> rows;
    QStringList shown = run.pass(rows);
    for (const QString& name : names) {
        ASSERT_EQ(rows[name], success) << name.toStdString() << " " << shown.join('|').toStdString();
        ASSERT_TRUE(run.stored(name)) << name.toStdString();
    }
    ASSERT_EQ(run.files().size(), names.size());
    ASSERT_GE(storage.Operations().find('S'), size_t(names.size())) << storage.Operations();
    storage.ForEachFailure(run.restore, [&] { shown = run.pass(rows); }, [&] {
        ASSERT_TRUE(DatabaseIntact(gDBPath));
        const QStringList files = run.files();
        int pending = 0;
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString());
            const bool isStored = run.stored(name);
            pending += isStored ? 1 : 0;
            EXPECT_EQ(rows[name] == success, isStored);
            const bool hasFile = std::any_of(files.begin(), files.end(), [&](const QString& file) {
                return file.startsWith(QStringLiteral("KD-") + name + QStringLiteral("-"));
            });
            EXPECT_EQ(hasFile, isStored) << files.join(' ').toStdString();
        }
        EXPECT_EQ(files.size(), qsizetype(pending)) << files.join(' ').toStdString();
        ExpectCreatedFilesNamedExist(shown, pending);
        if (pending < names.size()) {
            run.expectSaidSo(shown);
            shown = run.pass(rows);
            for (const QString& name : names) {
                EXPECT_TRUE(run.stored(name)) << name.toStdString();
            }
            EXPECT_EQ(run.files().size(), names.size());
        }
    });
}

}  // namespace kav::test
