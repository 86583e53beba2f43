#pragma once
// The binding of a database to the QDV that created it, and the enciphering of
// the stored blocks through that device. The data-key id and the check value
// are prepared at every creation and opening and kept while the database is
// open.

#include "core/result/kav_message.h"
#include "core/state/kav_records.h"

#include <QString>
#include <cstdint>

namespace kav {

// The enciphered forms of the ten blocks of one user, as they are stored.
struct TKavStoredBlocks {
    TKavUserData user;
    TKavStdData std[kStdAreaCount];
    TKavLogonData logon;
    TKavUAreaData uarea;
    TKavExtData ext[kExtAreaCount];
};

// Makes the data-key id and the check value through the QDV. 0, or 1 with the
// device's status in result.
[[nodiscard]] int PrepareDBKey(TKavResult& result);
// The check value of the last successful PrepareDBKey (8 bytes).
const uint8_t* DBCheckValue();

// One block through the device, source to destination (which may be the
// same); 0 or 1. The user block goes under the key name, area blocks under
// the data-key id.
[[nodiscard]] int EncipherUserBlock(const void* source, void* destination, int length, TKavResult& result);
[[nodiscard]] int DecipherUserBlock(const void* source, void* destination, int length, TKavResult& result);
[[nodiscard]] int EncipherAreaBlock(const void* source, void* destination, int length, TKavResult& result);
[[nodiscard]] int DecipherAreaBlock(const void* source, void* destination, int length, TKavResult& result);

// Enciphers the ten blocks of the rows into out, with the check value in the
// first 8 bytes of the user block; the rows are left as they are. 0 or 1.
[[nodiscard]] int EncipherRecordFields(const TKavUserRow& user, const TKavStdRow (&std)[kStdAreaCount],
                                       const TKavLogonRow& logon, const TKavUAreaRow& uarea,
                                       const TKavExtRow (&ext)[kExtAreaCount], TKavStoredBlocks& out,
                                       TKavResult& result);

// Deciphers the blocks the rows hold as read from the database: the user
// block, and the block of each area row whose id is greater than 0. The rows
// change only when everything deciphered: 0; 1 when the device failed, 2 when
// the user block belongs to another QDV.
[[nodiscard]] int DecipherRecordFields(TKavUserRow& user, TKavStdRow (&std)[kStdAreaCount], TKavLogonRow& logon,
                                       TKavUAreaRow& uarea, TKavExtRow (&ext)[kExtAreaCount], TKavResult& result);

// Compares the stored check value with the prepared one: 0, 2 (another QDV)
// or 9. A database without qdv_tbl, or with an empty one, is bound to the
// current QDV.
[[nodiscard]] int CheckQdvKey(QString& message);
// The stored 9-byte value: 0, 11 (no qdv_tbl) or 9. An empty table gets the
// current check value, which is then the value read.
[[nodiscard]] int ReadQdvKey(uint8_t (&stored)[kQdvKeySize], QString& message);
// Creates qdv_tbl and inserts the current check value. 0 or 9.
[[nodiscard]] int WriteQdvKey(QString& message);
// Mode 1 inserts the value in one transaction; other modes change nothing. 0 or 9.
[[nodiscard]] int WriteQdvKeyRow(const uint8_t (&value)[kQdvKeySize], int mode, QString& message);

}  // namespace kav
