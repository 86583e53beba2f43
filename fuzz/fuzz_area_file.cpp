// The files that give the user area and the extension areas their data, as
// the administrator names them in the property dialog, an import or a
// conversion. The first byte of the input chooses the reader, the rest is
// the file:
//   0  the account information file of an issue or update (the card driver)
//   1  an extension-area file of an issue or update (the card driver)
//   2  the extension-area file check of the property dialog
//   3  an extension area's row filled from its file (property dialog, import)
//   4  an extension-area item of a conversion line (datashift)
// A file is either taken, its bytes where the record keeps them, or refused
// with a message.

#include "app/property/property_rules.h"
#include "card/driver/kav_area_files.h"
#include "card/records/kav_record_builders.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_records.h"
#include "datashift/db_info_line.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using namespace kav;
using namespace kav::datashift;

QTemporaryDir* gFolder = nullptr;

// The part of the file that lies at offset, as many bytes as the record
// keeps, zero where the file ends first.
QByteArray Part(const QByteArray& file, int offset, int length)
{
    QByteArray part = file.mid(offset, length);
    part.append(QByteArray(length - part.size(), '\0'));
    return part;
}

bool Equal(const void* field, const QByteArray& bytes)
{
    return std::memcmp(field, bytes.constData(), size_t(bytes.size())) == 0;
}

void AccountFile(const QString& path, const QByteArray& file, bool issue)
{
    gAreaTaskCodes.fill(kTaskNothing);
    gAreaTaskCodes[kAreaUArea] = issue ? kTaskIssue : kTaskUpdate;
    TKavUserAreaRec record{};
    QString message;
    const bool read = LoadUserAreaFile(path, record, message);
    const qsizetype nul = file.left(kAccountFileMaxBytes).indexOf('\0');
    const bool marked = file.left(nul < 0 ? qMin<qsizetype>(file.size(), kAccountFileMaxBytes) : nul) ==
                        "KAV Application Logon";
    if (read != marked || read == !message.isEmpty()) {
        __builtin_trap();
    }
    if (read && (!Equal(record.blocks[1], Part(file, 256, kUserAreaBlock)) ||
                 !Equal(record.blocks[2], Part(file, 768, kUserAreaBlock)))) {
        __builtin_trap();
    }
}

void ExtFile(const QString& path, const QByteArray& file, int area, bool issue)
{
    gAreaTaskCodes.fill(kTaskNothing);
    gAreaTaskCodes[size_t(area)] = issue ? kTaskIssue : kTaskUpdate;
    TKavExtAreaRec record{};
    QString message;
    const bool read = LoadExtAreaFile(path, record, area, message);
    if (read == !message.isEmpty() || (read && file.size() < kExtFileSize)) {
        __builtin_trap();
    }
    if (read && (!Equal(record.areaName, Part(file, 0, kAreaNameField - 1)) ||
                 !Equal(record.data1, Part(file, 16, kExtData1)) || !Equal(record.data2, Part(file, 273, kExtData2)) ||
                 !Equal(record.data3, Part(file, 1297, kExtData3)) ||
                 (record.data2BlockFlag != 0) != (file[272] == '1'))) {
        __builtin_trap();
    }
}

void ExtFileCheck(const QString& path, const QByteArray& file)
{
    const AreaFileCheck check =
        CheckAreaDataFile(path, {QString(), QStringLiteral("Ext"), QStringLiteral("拡張エリア")});
    if (check.missing || (file.size() < kExtFileSize && check.message.isEmpty()) ||
        (check.excluded && !check.message.isEmpty())) {
        __builtin_trap();
    }
}

void ExtRow(const QString& path, const QByteArray& file, int areaNo)
{
    ClearCurrentUserRecords();
    CommandCode = cmd::kUserNew;
    QString areaName;
    QString message;
    (void)SetExtAreaRow(cmd::kUserNew, true, areaNo, path, areaName, message);
    // A name is taken only from a whole file, and only one that fits the row.
    if (!areaName.isEmpty() && (file.size() < kExtFileSize || !message.isEmpty())) {
        __builtin_trap();
    }
    if (!areaName.isEmpty()) {
        const std::optional<QByteArray> bytes = EncodeCodePage(areaName, kCodePageAnsi);
        if (!bytes || bytes->size() > 16 ||
            AnsiBufToStr(kCodePageAnsi, gExtRows[areaNo - 1].areaname) != areaName) {
            __builtin_trap();
        }
    }
    ClearCurrentUserRecords();
}

void ConversionItem(const QString& path, const QByteArray& file, int areaNo)
{
    DbInfoFileArea area;
    QString message;
    const bool taken = CheckExtAreaFile(areaNo, path, area, message);
    if (taken == !message.isEmpty() || (taken && (!area.used || area.path != path)) ||
        (!area.areaName.isEmpty() && file.size() < kExtFileMinSize)) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gFolder = new QTemporaryDir();
    return gFolder->isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    const QByteArray file(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString path = QDir(gFolder->path()).filePath(QStringLiteral("area.dat"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file) != file.size()) {
        __builtin_trap();
    }
    out.close();
    const bool issue = (mode & 0x80) != 0;
    const int areaNo = 1 + (mode >> 4 & 0x3) % kExtAreaCount;
    switch ((mode & 0x0F) % 5) {
        case 0:
            AccountFile(path, file, issue);
            break;
        case 1:
            ExtFile(path, file, kAreaExt1 + areaNo - 1, issue);
            break;
        case 2:
            ExtFileCheck(path, file);
            break;
        case 3:
            ExtRow(path, file, areaNo);
            break;
        default:
            ConversionItem(path, file, areaNo);
            break;
    }
    return 0;
}
