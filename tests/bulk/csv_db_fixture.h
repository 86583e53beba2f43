#pragma once
// A database on the simulated QDV for the CSV import, merge and export tests,
// with the lines of the two layouts built from a valid line and the files
// written in code page 932.

#include "core/ui/kav_ui.h"
#include "tests/support/qstring_print.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>
#include <ostream>


namespace kav::test {

class CsvDbTest : public ::testing::Test {
public:
    // A valid import line's 46 items (one standard area, the logon area with a
    // given Windows password, a remark with a comma), with items replaced.
    static QStringList ImportItems(const QMap<int, QString>& changes = {});
    // The merge line: a serial number in front of the import items.
    static QStringList MergeItems(const QString& serial, const QMap<int, QString>& changes = {});

protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the database file (logon format "40") and makes it the open one.
    void UseNewDatabase(const QString& name);
    // The first column of the first row, or every row's first column.
    int64_t Value(const QString& sql);
    QStringList Column(const QString& sql);
    void Exec(const QString& sql);

    // A file of lines joined with CR LF, in code page 932, under the world's "in" folder.
    QString WriteCsv(const QString& name, const QStringList& lines);

    TempWorld m_world;
    ScopedRecordingUi m_ui;
    QDate m_today{2026, 3, 1};
    QString m_message;
};

}  // namespace kav::test
