// One line of an import file and of a merge file through every item check:
// split, checked group by group, and put into the current user's rows. The
// area-name catalogue is in memory and no database is open, so a line that
// would add a name is refused at that point like any other.

#include "bulk/import_lines.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/text/code_page.h"
#include "core/text/csv_line.h"
#include "core/text/kav_text.h"
#include "core/users/kav_area_catalogue.h"
#include "core/users/kav_user_records.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace kav;

QTemporaryDir* gFolder = nullptr;

void AddCatalogueName(int32_t id, const char* name, const char* subcode)
{
    TKavAreaNameRow row{};
    row.areaname_auto = id;
    (void)StrToAnsiBuf(kCodePageAnsi, row.areaname, QString::fromLatin1(name));
    (void)StrToAnsiBuf(kCodePageAnsi, row.subcode, QString::fromLatin1(subcode));
    (void)gAreaNameList.Add(row);
}

ImportContext Context(int16_t code)
{
    ImportContext context;
    context.code = code;
    context.today = QDate(2026, 3, 1);
    context.baseFolder = gFolder->path();
    context.userNames.Add(QStringLiteral("taken"));
    context.serials.Add(QStringLiteral("0123456789ABCDEF"));
    context.subcodes.Add(QStringLiteral("SC1"));
    context.subcodes.Add(QStringLiteral("SC2"));
    return context;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("KAV_REGISTRY", "/nonexistent/kav-fuzz/registry.reg", 1);
    gFolder = new QTemporaryDir();
    gDBPath = QStringLiteral("/nonexistent/kav-fuzz/site.kvdb");
    AddCatalogueName(1, "AREA1", "SC1");
    AddCatalogueName(2, "AREA2", "SC2");
    // Files that the user and extension area items may name.
    for (const char* name : {"user.dat", "ext.bin"}) {
        QFile file(QDir(gFolder->path()).filePath(QString::fromLatin1(name)));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(64, 'x')) != 64) {
            return 1;
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString line = DecodeCodePage(bytes, kCodePageAnsi).value_or(QString::fromLatin1(bytes));
    const qsizetype itemCount = SplitCsvLine(line).size();
    for (const int16_t code : {int16_t(206), int16_t(208)}) {
        CommandCode = code;
        ImportContext context = Context(code);
        QString message;
        const bool merge = code == 208;
        const bool ok = merge ? ParseMergeLine(context, line, message) : ParseImportLine(context, line, message);
        // A refused line always says why; an accepted one has all its items
        // and a user name in its row.
        if (!ok && message.isEmpty()) {
            __builtin_trap();
        }
        if (ok && (itemCount != (merge ? kMergeLineItemCount : kImportLineItemCount) ||
                   AnsiField(gUserRow.kav_username).isEmpty())) {
            __builtin_trap();
        }
        // The items masked in the error file lie inside the line's layout.
        const PasswordItems masked = PasswordItemsOf(code, int(itemCount));
        if (masked.first < 0 || masked.last < masked.first || masked.last > kMergeLineItemCount) {
            __builtin_trap();
        }
    }
    return 0;
}
