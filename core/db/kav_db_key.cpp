/*
 * Runs blocks through the device and keeps the two values that tie a database to it: a key id made
 * from the configured label, and that id enciphered under the configured key name, which serves as
 * the check value. PrepareDBKey has to succeed first, because area blocks are ciphered under the
 * id and the user block carries the check value. The record functions handle all blocks of one
 * user and stop at the first failure. The stored-value functions read, insert and compare the
 * check value in qdv_tbl, and fill it in where it is absent.
 */
#include "core/db/kav_db_key.h"

#include "core/state/card_system_config.h"
#include "core/db/kav_db_connection.h"
#include "core/db/kav_db_schema.h"
#include "core/binding/kav_lib.h"

#include <cstring>
#include <vector>

namespace kav {

namespace {

uint8_t g_dataKeyId[kCheckValueSize] = {};
uint8_t g_checkValue[kCheckValueSize] = {};

// A failed device call: the status text read as a hexadecimal number.
int QdvFailure(const char* status, TKavResult& result)
{
    // The last byte stays zero, so strtoul finds an end even when the status fills its field. It
    // stops at the first character that is not hexadecimal: the text 1F gives code 31, and text
    // without a digit gives 0.
    char text[KAV_STATUS_SIZE] = {};
    std::memcpy(text, status, KAV_STATUS_SIZE - 1);
    result.Kind = kKindQdv;
    result.Code = uint32_t(std::strtoul(text, nullptr, 16));
    result.Location = 0;
    return kDbQdvFailed;
}

// Reports a null entry point. There is no device status to pass on, so the kind is system and the
// code 0, but the caller gets the same return value as for a failed device call.
int LibraryMissing(TKavResult& result)
{
    result.Kind = kKindSystem;
    result.Code = 0;
    result.Location = 0;
    return kDbQdvFailed;
}

enum class Direction { Encipher, Decipher };

// One block through the device under the given key, by way of a work buffer so
// that the source is read whole before anything is written.
int Cipher(Direction direction, const uint8_t* key, const void* source, void* destination, int length,
           TKavResult& result)
{
    auto call = direction == Direction::Encipher ? proc::KavQdvNewCipherDataAnyKey : proc::KavQdvNewDecipherDataAnyKey;
    if (call == nullptr) {
        return LibraryMissing(result);
    }
    // Kept for the thread: a run ciphers several blocks for every user.
    thread_local std::vector<uint8_t> input;
    thread_local std::vector<uint8_t> output;
    // assign sets the size for this block and replaces the whole content, so nothing of an
    // earlier, longer block is left in either buffer.
    input.assign(static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + length);
    output.assign(size_t(length), 0);
    char qdvNo[KAV_QDV_NO_SIZE] = {};
    char status[KAV_STATUS_SIZE] = {};
    if (call(length, key, 1, qdvNo, input.data(), output.data(), status) != 0) {
        return QdvFailure(status, result);
    }
    // The destination is written only after the device returned 0; a failed call leaves the
    // caller's block as it was, also when source and destination are the same.
    std::memcpy(destination, output.data(), size_t(length));
    return kDbOk;
}

// The key name as the device takes it: 8 bytes and a NUL.
const uint8_t* KeyNameBytes()
{
    static uint8_t name[kCheckValueSize + 1];
    const QByteArray& configured = CardSystem().DataKeyName;
    std::memset(name, 0, sizeof(name));
    // A longer name is cut to 8 bytes. A shorter one keeps the zeros of the memset behind it: a
    // name of 5 bytes is followed by three zeros and the closing NUL.
    std::memcpy(name, configured.constData(), std::min<size_t>(kCheckValueSize, size_t(configured.size())));
    return name;
}

}  // namespace

const uint8_t* DBCheckValue()
{
    return g_checkValue;
}

int PrepareDBKey(TKavResult& result)
{
    if (proc::KavQdvNewDataKeyCreate == nullptr) {
        return LibraryMissing(result);
    }
    const QByteArray label = CardSystem().DataKeyLabel;  // NUL-terminated by QByteArray
    uint8_t keyId[kCheckValueSize] = {};
    char status[KAV_STATUS_SIZE] = {};
    if (proc::KavQdvNewDataKeyCreate(label.constData(), label.constData(), keyId, status) != 0) {
        return QdvFailure(status, result);
    }
    uint8_t check[kCheckValueSize] = {};
    // The check value is the new id enciphered under the key name, so it depends on both of them.
    const int enciphered = Cipher(Direction::Encipher, KeyNameBytes(), keyId, check, kCheckValueSize, result);
    if (enciphered != kDbOk) {
        return enciphered;
    }
    // The pair is replaced only after both device calls succeeded, so a failure keeps the earlier
    // id and check value, which belong together.
    std::memcpy(g_dataKeyId, keyId, sizeof(keyId));
    std::memcpy(g_checkValue, check, sizeof(check));
    return kDbOk;
}

int EncipherUserBlock(const void* source, void* destination, int length, TKavResult& result)
{
    return Cipher(Direction::Encipher, KeyNameBytes(), source, destination, length, result);
}

int DecipherUserBlock(const void* source, void* destination, int length, TKavResult& result)
{
    return Cipher(Direction::Decipher, KeyNameBytes(), source, destination, length, result);
}

int EncipherAreaBlock(const void* source, void* destination, int length, TKavResult& result)
{
    return Cipher(Direction::Encipher, g_dataKeyId, source, destination, length, result);
}

int DecipherAreaBlock(const void* source, void* destination, int length, TKavResult& result)
{
    return Cipher(Direction::Decipher, g_dataKeyId, source, destination, length, result);
}

// Once rc is no longer 0, the remaining loops and branches are skipped. The blocks in out are then
// partly new and partly untouched, so out may be stored only after a return of 0.
int EncipherRecordFields(const TKavUserRow& user, const TKavStdRow (&std)[kStdAreaCount], const TKavLogonRow& logon,
                         const TKavUAreaRow& uarea, const TKavExtRow (&ext)[kExtAreaCount], TKavStoredBlocks& out,
                         TKavResult& result)
{
    // The check value goes into a copy, which leaves the caller's row unchanged.
    // DecipherRecordFields compares these bytes to recognise the block.
    TKavUserData plainUser = user.user_data;
    std::memcpy(plainUser.checkValue, g_checkValue, kCheckValueSize);
    int rc = EncipherUserBlock(&plainUser, &out.user, kUserDataSize, result);
    for (int i = 0; rc == kDbOk && i < kStdAreaCount; ++i) {
        rc = EncipherAreaBlock(&std[i].std_data, &out.std[i], kStdDataSize, result);
    }
    if (rc == kDbOk) {
        rc = EncipherAreaBlock(&logon.logon_data, &out.logon, kLogonDataSize, result);
    }
    if (rc == kDbOk) {
        rc = EncipherAreaBlock(&uarea.uarea_data, &out.uarea, kUAreaDataSize, result);
    }
    for (int i = 0; rc == kDbOk && i < kExtAreaCount; ++i) {
        rc = EncipherAreaBlock(&ext[i].ext_data, &out.ext[i], kExtDataSize, result);
    }
    return rc;
}

int DecipherRecordFields(TKavUserRow& user, TKavStdRow (&std)[kStdAreaCount], TKavLogonRow& logon, TKavUAreaRow& uarea,
                         TKavExtRow (&ext)[kExtAreaCount], TKavResult& result)
{
    // All blocks are deciphered into this copy first. Without it, a failure at the third standard
    // area would leave rows that are partly plain and partly enciphered.
    TKavStoredBlocks plain;
    std::memset(&plain, 0, sizeof(plain));
    int rc = DecipherUserBlock(&user.user_data, &plain.user, kUserDataSize, result);
    if (rc != kDbOk) {
        return rc;
    }
    // The user block is ciphered under the key name and not under the data-key id, so it can be
    // tested first; on a mismatch no area block is sent to the device.
    if (std::memcmp(plain.user.checkValue, g_checkValue, kCheckValueSize) != 0) {
        return kDbOtherQdv;
    }
    for (int i = 0; rc == kDbOk && i < kStdAreaCount; ++i) {
        // The same test guards the copying back below. The two must agree, or a skipped row would
        // be overwritten with the zeros of plain.
        if (std[i].std_auto > 0) {
            rc = DecipherAreaBlock(&std[i].std_data, &plain.std[i], kStdDataSize, result);
        }
    }
    if (rc == kDbOk && logon.logon_auto > 0) {
        rc = DecipherAreaBlock(&logon.logon_data, &plain.logon, kLogonDataSize, result);
    }
    if (rc == kDbOk && uarea.uarea_auto > 0) {
        rc = DecipherAreaBlock(&uarea.uarea_data, &plain.uarea, kUAreaDataSize, result);
    }
    for (int i = 0; rc == kDbOk && i < kExtAreaCount; ++i) {
        if (ext[i].ext_auto > 0) {
            rc = DecipherAreaBlock(&ext[i].ext_data, &plain.ext[i], kExtDataSize, result);
        }
    }
    if (rc != kDbOk) {
        return rc;
    }
    user.user_data = plain.user;
    for (int i = 0; i < kStdAreaCount; ++i) {
        if (std[i].std_auto > 0) {
            std[i].std_data = plain.std[i];
        }
    }
    if (logon.logon_auto > 0) {
        logon.logon_data = plain.logon;
    }
    if (uarea.uarea_auto > 0) {
        uarea.uarea_data = plain.uarea;
    }
    for (int i = 0; i < kExtAreaCount; ++i) {
        if (ext[i].ext_auto > 0) {
            ext[i].ext_data = plain.ext[i];
        }
    }
    return kDbOk;
}

// ------------------------------------------------------------- stored value

namespace {

// The stored form is the 8 bytes of the check value and a zero, 9 bytes in all; CheckQdvKey
// compares only the first 8.
void CurrentQdvKey(uint8_t (&value)[kQdvKeySize])
{
    std::memcpy(value, g_checkValue, kCheckValueSize);
    value[kCheckValueSize] = 0;
}

}  // namespace

int WriteQdvKeyRow(const uint8_t (&value)[kQdvKeySize], int mode, QString& message)
{
    if (mode != 1) {
        return RunWriting(message, dbmsg::kQdvWrite, [](SqliteDb&, QString&) { return kDbOk; });
    }
    return RunWriting(message, dbmsg::kQdvWrite, [&value](SqliteDb& db, QString& msg) {
        if (!db.Exec(QStringLiteral("INSERT INTO qdv_tbl VALUES(?);"),
                     SqlParams().Blob(QByteArray(reinterpret_cast<const char*>(value), kQdvKeySize)))) {
            msg = dbmsg::kQdvWrite;
            return kDbFailed;
        }
        return kDbOk;
    });
}

int WriteQdvKey(QString& message)
{
    // Table and row are written in separate steps. If the insert fails, an empty qdv_tbl remains,
    // which ReadQdvKey fills the next time.
    const int created = CreateSystemTable(SystemTable::Qdv, message);
    if (created != kDbOk) {
        return created;
    }
    uint8_t value[kQdvKeySize];
    CurrentQdvKey(value);
    return WriteQdvKeyRow(value, 1, message);
}

int ReadQdvKey(uint8_t (&stored)[kQdvKeySize], QString& message)
{
    // A stored blob of fewer than 9 bytes keeps these zeros behind it; a longer one is cut at 9.
    std::memset(stored, 0, kQdvKeySize);
    bool noRow = false;
    const int result = ReadSystemRow(
        "qdv_tbl", QStringLiteral("SELECT qdv_key FROM qdv_tbl;"), dbmsg::kQdvRead, noRow,
        [&](const SqliteStatement& row) {
            const QByteArray bytes = row.Bytes(0);
            std::memcpy(stored, bytes.constData(), std::min<size_t>(kQdvKeySize, size_t(bytes.size())));
        },
        message);
    // noRow becomes true only when the table exists without a row. A missing table comes back as
    // kDbNoData and is left to the caller.
    if (result == kDbOk && noRow) {
        CurrentQdvKey(stored);
        return WriteQdvKeyRow(stored, 1, message);
    }
    return result;
}

int CheckQdvKey(QString& message)
{
    uint8_t stored[kQdvKeySize];
    const int result = ReadQdvKey(stored, message);
    if (result == kDbNoData) {
        return WriteQdvKey(message);
    }
    if (result != kDbOk) {
        return result;
    }
    return std::memcmp(stored, g_checkValue, kCheckValueSize) == 0 ? kDbOk : kDbOtherQdv;
}

}  // namespace kav
