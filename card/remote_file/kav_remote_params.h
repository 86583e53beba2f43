#pragma once
// The rules of the remote parameters dialog: what it shows from the stored
// settings and the checks of its OK button, which fill the four buffers the
// remote update file writer reads.

#include <QDate>
#include <QString>
#include <cstdint>

namespace kav {

// The start date shown: the stored yyyymmdd when it is a valid date not before
// today, else today.
[[nodiscard]] QDate RemoteStartDateShown(int32_t stored, const QDate& today);
// The valid days shown: the stored value in 1..9999, else "7".
[[nodiscard]] QString RemoteDaysShown(int32_t stored);

struct RemoteParamsInput {
    QString key;
    QString password;
    QDate start;
    QString days;
    QDate today;
};

// The values the checks accepted, in code page 932.
struct AcceptedRemoteParams {
    char key[17] = {};
    char password[9] = {};
    char startDate[9] = {};
    char days[5] = {};
};

struct RemoteCheck {
    bool ok = true;
    QString message;
    QString focus;  // object name of the control to focus, empty: unchanged
};

// The checks of the OK button in order; the key is trimmed and written back.
[[nodiscard]] RemoteCheck RemoteInputCheck(RemoteParamsInput& in, AcceptedRemoteParams& params);

// The parameters become the remote update file writer's: gRemoteKey,
// gRemotePassword, gRemoteStartDate and gRemoteDays.
void SetRemoteGlobals(const AcceptedRemoteParams& params);

// The typed key of a user without a card deciphered into its serial; the
// serial must belong to no other user. False with a message otherwise.
[[nodiscard]] bool RemoteIdFromKey(const QString& key, char (&remoteId)[17], QString& message);

}  // namespace kav
