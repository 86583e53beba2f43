#pragma once
// Logon user registration files (.kavle): the Windows account data of the
// checked users, one enciphered record per user, either all in one file or
// one file per user. A database of logon format "50" gives a 10-byte header
// ("5" and nine zero bytes) and 156-byte records; any other gives 150-byte
// records without a header.

#include "remote/logon_data_item.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace kav {

enum class LogonFileMode { AllUsers = 0, EachUser = 1 };

inline constexpr char kLogonFileExtension[] = ".kavle";

// The save name with ".kavle" appended unless it already ends so (any case).
[[nodiscard]] QString WithLogonFileExtension(const QString& path);

// The header of a format-"50" file; empty for the other format.
[[nodiscard]] QByteArray LogonFileHeader(bool format50);

[[nodiscard]] bool AnyRowChecked(const TLogonDataList& list);

// One file for all: the first checked row whose logon user name (compared
// exactly) an earlier checked row already has; -1 when none.
[[nodiscard]] int FindDuplicateLogonUser(const TLogonDataList& list);

// One file per user: the file name "<logon user>-<register user>.kavle". A
// name that holds a path separator, a character that file names cannot hold
// on the users' PCs, or that is "." or "..", is refused with a message.
[[nodiscard]] bool LogonUserFileName(const QString& logonUser, const QString& kavUser, QString& fileName,
                                     QString& message);

// One file per user: every checked row gives an acceptable file name and no
// two give the same. False with the message and the row of the first refusal.
[[nodiscard]] bool CheckLogonUserFileNames(const TLogonDataList& list, int& row, QString& message);

// Writes the files of the checked rows in list order: target is the file
// (AllUsers) or the folder (EachUser). Each row's user is read again with all
// areas in the row's issue state and its record built from that logon row.
// progress gets the number of files or records written so far. Files already
// written by a run that fails stay; the one file for all is written only
// when every record is ready. False with the message of the first failure.
[[nodiscard]] bool WriteLogonFiles(const TLogonDataList& list, LogonFileMode mode, const QString& target,
                                   bool format50, const std::function<void(int)>& progress, QString& message);

}  // namespace kav
