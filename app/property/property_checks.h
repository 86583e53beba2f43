#pragma once
// The input checks of the property dialog, in the order they run, on the
// values of its controls. A failing check gives its message and the object
// name of the control to focus (empty: the focus stays). Trimmed values are
// written back into the input so that the dialog shows them trimmed.

#include <QDate>
#include <QString>
#include <array>
#include <cstdint>

namespace kav {

struct PropertyStdInput {
    QString nameText;      // the name combo's text
    int namePosition = 0;  // its position, 0 "未選択"
    QString taskText;      // the task combo's text
    QString storedName;    // the area's name in the user row (the card's)
    bool issued = false;   // the area's state is 4 or more
    QString operatorId;
    QDate date;
    bool personalKey = false;
    std::array<bool, 9> sharedKeys{};
};

struct PropertyInput {
    int command = 0;
    bool remote = false;
    bool keyRegistered = false;
    uint16_t cardKind = 0;  // gCardKind
    std::array<uint16_t, 9> tasks{};
    QDate today;

    // The user row as read.
    int16_t rowFingerprint = 0;
    uint16_t rowCardKind = 0;
    std::array<int32_t, 9> rowIds{};
    bool userHasAreaData = false;

    QString userName;
    bool fingerprintChecked = false;
    QString issuer, issuerConfirm, owner, ownerConfirm;

    std::array<PropertyStdInput, 4> std;

    bool logonIssued = false;
    QString logonUser, alias, domain, group, groupFunc, extCode, fullName, comment;
    bool fixedGroupCombo = false;  // the group comes from the fixed-group combo
    QString groupComboText;
    bool format50 = false;  // the database's Windows-password format is "50"
    QDate logonDate;
    bool winPassByHand = false;
    bool winPassNoUpdate = false;
    QString windowsPassword;  // the hidden text

    std::array<QString, 3> extFiles;  // the file fields' texts
    std::array<bool, 3> extNotUpdate{};
};

struct CheckOutcome {
    bool ok = true;
    QString message;
    QString focus;  // object name of the control to focus
};

// The issuer and owner passwords the checks accepted (code page 932).
struct CheckedPasswords {
    char issuer[17] = {};
    char owner[17] = {};
};

// Every check in order; the first failure ends them.
[[nodiscard]] CheckOutcome CheckPropertyInput(PropertyInput& in, CheckedPasswords& passwords);
[[nodiscard]] CheckOutcome CheckUserInput(PropertyInput& in, CheckedPasswords& passwords);
[[nodiscard]] CheckOutcome CheckStdAreaInput(PropertyInput& in);
[[nodiscard]] CheckOutcome CheckLogonAreaInput(PropertyInput& in);
[[nodiscard]] CheckOutcome CheckExtAreaInput(PropertyInput& in);

}  // namespace kav
