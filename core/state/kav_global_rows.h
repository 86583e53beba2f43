#pragma once
// The record part of the process-wide state: the current user's rows, the
// version and settings records of the open database (the area-name catalogue
// is gAreaNameList of core/users/kav_area_catalogue.h).

#include "core/state/kav_records.h"

#include <cstdint>

namespace kav {

extern TKavUserRow gUserRow;
extern TKavUserRow gUserRowSaved;  // the current user as last read from the database
extern TKavStdRow gStdRows[kStdAreaCount];
extern TKavLogonRow gLogonRow;
extern TKavUAreaRow gUAreaRow;
extern TKavExtRow gExtRows[kExtAreaCount];
extern TKavAreaNameRow gStdAreaNameRows[kStdAreaCount];
extern TKavVersionRow gDBVersion;
extern TKavSettings gSettings;

}  // namespace kav
