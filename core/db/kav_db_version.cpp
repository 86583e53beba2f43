#include "core/db/kav_db_version.h"

#include "core/db/kav_db_connection.h"
#include "core/db/kav_db_schema.h"

namespace kav {

int ReadVersionRow(TKavVersionRow& version, QString& message)
{
    bool noRow = false;
    const int result = ReadSystemRow(
        "version_tbl", QStringLiteral("SELECT major,minor,release,version_data FROM version_tbl;"), dbmsg::kVersionRead,
        noRow,
        [&](const SqliteStatement& row) {
            version.major = uint16_t(row.Int(0));
            version.minor = uint16_t(row.Int(1));
            version.release = uint16_t(row.Int(2));
            CopyBlockFrom(version.version_data, row.Bytes(3));
        },
        message);
    if (result == kDbOk && noRow) {
        return WriteVersionRow(version, 1, message);
    }
    return result;
}

int WriteVersionRow(const TKavVersionRow& version, int mode, QString& message)
{
    if (mode != 1) {
        return kDbOk;
    }
    return RunWriting(message, dbmsg::kVersionWrite, [&](SqliteDb& db, QString& msg) {
        const QByteArray block = BlockBytes(version.version_data);
        if (!db.Exec(QStringLiteral("INSERT INTO version_tbl(major,minor,release) VALUES(:major,:minor,:release);"),
                     SqlParams()
                         .Int(":major", version.major)
                         .Int(":minor", version.minor)
                         .Int(":release", version.release)) ||
            !db.Exec(QStringLiteral("UPDATE version_tbl SET version_data=?;"), SqlParams().Blob(block))) {
            msg = dbmsg::kVersionWrite;
            return kDbFailed;
        }
        return kDbOk;
    });
}

int WriteVersion(const TKavVersionRow& version, QString& message)
{
    const int result = CreateSystemTable(SystemTable::Version, message);
    return result != kDbOk ? result : WriteVersionRow(version, 1, message);
}

int ReadVersion(TKavVersionRow& version, QString& message)
{
    version = TKavVersionRow{};
    const int result = ReadVersionRow(version, message);
    if (result == kDbNoData) {
        return WriteVersion(version, message);
    }
    return result;
}

}  // namespace kav
