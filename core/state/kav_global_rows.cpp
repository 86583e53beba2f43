#include "core/state/kav_global_rows.h"

namespace kav {

TKavUserRow gUserRow;
TKavUserRow gUserRowSaved;
TKavStdRow gStdRows[kStdAreaCount];
TKavLogonRow gLogonRow;
TKavUAreaRow gUAreaRow;
TKavExtRow gExtRows[kExtAreaCount];
TKavAreaNameRow gStdAreaNameRows[kStdAreaCount];
TKavAreaNameRow gAreaNameList[kMaxAreaNames];
int32_t gAreaNameCount = 0;
TKavVersionRow gDBVersion;
TKavSettings gSettings;

}  // namespace kav
