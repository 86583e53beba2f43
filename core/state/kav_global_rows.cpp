/*
 * Gives the shared records their storage; gSettings has no member initialisers and starts
 * zero-filled through static storage.
 */
#include "core/state/kav_global_rows.h"

namespace kav {

TKavUserRow gUserRow;
TKavUserRow gUserRowSaved;
TKavStdRow gStdRows[kStdAreaCount];
TKavLogonRow gLogonRow;
TKavUAreaRow gUAreaRow;
TKavExtRow gExtRows[kExtAreaCount];
TKavAreaNameRow gStdAreaNameRows[kStdAreaCount];
TKavVersionRow gDBVersion;
TKavSettings gSettings;

}  // namespace kav
