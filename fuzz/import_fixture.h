#pragma once
// What the import and remote-list line targets share: a registry that is
// never there, an area-name catalogue in memory with two names, and a folder
// holding the files that the user and extension area items may name. No
// database is open, so a line that would add an area name is refused at that
// point like any other.

#include "core/state/kav_global.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/users/kav_area_catalogue.h"
#include "core/users/kav_user_records.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

namespace kav::fuzz {

// The folder of the files; false when it could not be made.
inline bool SetUpImportFixture(QTemporaryDir*& folder)
{
    setenv("KAV_REGISTRY", "/nonexistent/kav-fuzz/registry.reg", 1);
    folder = new QTemporaryDir();
    gDBPath = QStringLiteral("/nonexistent/kav-fuzz/site.kvdb");
    const char* const names[][2] = {{"AREA1", "SC1"}, {"AREA2", "SC2"}};
    for (int i = 0; i < 2; ++i) {
        TKavAreaNameRow row{};
        row.areaname_auto = i + 1;
        (void)StrToAnsiBuf(kCodePageAnsi, row.areaname, QString::fromLatin1(names[i][0]));
        (void)StrToAnsiBuf(kCodePageAnsi, row.subcode, QString::fromLatin1(names[i][1]));
        (void)gAreaNameList.Add(row);
    }
    for (const char* name : {"user.dat", "ext.bin"}) {
        QFile file(QDir(folder->path()).filePath(QString::fromLatin1(name)));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(64, 'x')) != 64) {
            return false;
        }
    }
    return true;
}

// The fuzzer's bytes as a line read from a file: code page 932, or Latin-1
// where they are not.
inline QString InputLineText(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    return DecodeCodePage(bytes, kCodePageAnsi).value_or(QString::fromLatin1(bytes));
}

}  // namespace kav::fuzz
