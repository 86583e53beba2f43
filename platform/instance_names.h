#pragma once
// The fixed names by which the suite's programs find each other: the
// single-instance mutex of each program (probed by the others) and the main
// window class a second start sends its activation to. One definition for all.

#include <QString>

namespace kav::platform {

// tokendesk
inline const QString kTokendeskMutexName = QStringLiteral("{0D4F1B7E-6C2A-4E93-B8A5-71F3C9E2D604}");
inline const QString kTokendeskWindowClass = QStringLiteral("TFormStavoMain");
// datashift
inline const QString kDatashiftMutexName = QStringLiteral("{9A3E5C21-47B8-4D0F-A6E2-C85B13F7E94A}");
inline const QString kDatashiftWindowClass = QStringLiteral("TFormDtIMain");

}  // namespace kav::platform
