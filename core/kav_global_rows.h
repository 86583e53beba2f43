#pragma once
// The record part of the process-wide state: the current user's rows, the
// area-name catalogue in memory, the version and settings records of the open
// database and the batch connection.

#include "core/kav_records.h"
#include "core/kav_sqlite.h"

#include <cstdint>

namespace kav {

extern TKavUserRow gUserRow;
extern TKavUserRow gUserRowSaved;  // the current user as last read from the database
extern TKavStdRow gStdRows[kStdAreaCount];
extern TKavLogonRow gLogonRow;
extern TKavUAreaRow gUAreaRow;
extern TKavExtRow gExtRows[kExtAreaCount];
extern TKavAreaNameRow gStdAreaNameRows[kStdAreaCount];
extern TKavAreaNameRow gAreaNameList[kMaxAreaNames];
extern int32_t gAreaNameCount;
extern TKavVersionRow gDBVersion;
extern TKavSettings gSettings;

// The batch connection (gBatchMode, gAutoNumbers and gExtFileBuffers are in kav_global.h).
extern SqliteDb gBatchDB;

}  // namespace kav
