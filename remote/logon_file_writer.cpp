/*
 * Turns the checked rows of a logon list into registration files by reading each user again and
 * enciphering that user's Windows account fields. The checks on duplicate users and on file names
 * work on the list alone and need no database. WriteLogonFiles then goes row by row: it sets the
 * issue state, fills the global current rows, lets BuildRecord encipher them, and either collects
 * the record or writes it out at once. It stops at the first failure.
 */
#include "remote/logon_file_writer.h"

#include "card/qdv/kav_qdv_passwords.h"
#include "core/current_user/kav_current_user.h"
#include "core/result/kav_message.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/ui/kav_ui.h"
#include "core/users/kav_user_records.h"
#include "remote/owner_file.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>

namespace kav {
namespace {

template <std::size_t N>
QByteArrayView FieldView(const char (&field)[N])
{
    // The view spans the whole array, including the bytes after the text's end, and copies
    // nothing. It is valid only as long as the field itself.
    return QByteArrayView(field, qsizetype(N));
}

// The enciphered record of the user just read into the current rows.
bool BuildRecord(bool format50, QByteArray& record, QString& message)
{
    // The views point into gLogonRow, so ReadCurrentUser must have filled it for the right user
    // before this call.
    const LogonRegistration row{FieldView(gLogonRow.username), FieldView(gLogonRow.domain),
                                FieldView(gLogonRow.fullname), FieldView(gLogonRow.comment),
                                FieldView(gLogonRow.logon_data.windowsPassword)};
    TKavResult result;
    std::uint32_t rc = 0;
    if (format50) {
        std::array<std::uint8_t, kRegistrationRecord50> out{};
        rc = EncryptKey8Block156(row, out, result);
        record = QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size()));
    } else {
        std::array<std::uint8_t, kRegistrationRecord40> out{};
        rc = EncryptKey8Block150(row, out, result);
        record = QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size()));
    }
    // The record has been assigned by now even when enciphering failed, so callers must go by the
    // return value and not by whether the record is empty.
    if (rc != 0) {
        GetErrorMessage(result, message);
        return false;
    }
    return true;
}

QString DuplicateFileNameText(const QString& logonUser, const QString& fileName)
{
    return QStringLiteral("ユーザー名 %1 のファイル名 %2 が重複するため、ファイルを作成できません。").arg(logonUser, fileName);
}

}  // namespace

QString WithLogonFileExtension(const QString& path)
{
    return WithExtension(path, QString::fromLatin1(kLogonFileExtension));
}

QByteArray LogonFileHeader(bool format50)
{
    if (!format50) {
        return QByteArray();
    }
    QByteArray header(10, '\0');
    // This is the character '5', not the number 5. With this header, three users in one file take
    // 10 + 3 * 156 = 478 bytes; the other format takes 3 * 150 = 450.
    header[0] = '5';
    return header;
}

bool AnyRowChecked(const TLogonDataList& list)
{
    for (int i = 0; i < list.Count(); ++i) {
        if (list.Get(i).FChecked) {
            return true;
        }
    }
    return false;
}

// Unchecked rows neither count as earlier names nor get reported. For the checked names "a", "b",
// "A", "a" the result is 3, the later row of the equal pair.
int FindDuplicateLogonUser(const TLogonDataList& list)
{
    QSet<QString> seen;
    for (int i = 0; i < list.Count(); ++i) {
        const TLogonDataItem& item = list.Get(i);
        if (!item.FChecked) {
            continue;
        }
        if (seen.contains(item.FUserName)) {
            return i;
        }
        seen.insert(item.FUserName);
    }
    return -1;
}

// The file name is set only on success; after a refusal it keeps what the caller had in it.
bool LogonUserFileName(const QString& logonUser, const QString& kavUser, QString& fileName, QString& message)
{
    if (!IsFileNamePart(logonUser) || !IsFileNamePart(kavUser)) {
        message = FileNameCharsText(logonUser);
        return false;
    }
    fileName = logonUser + u'-' + kavUser + QString::fromLatin1(kLogonFileExtension);
    return true;
}

bool CheckLogonUserFileNames(const TLogonDataList& list, int& row, QString& message)
{
    QHash<QString, int> names;
    for (int i = 0; i < list.Count(); ++i) {
        const TLogonDataItem& item = list.Get(i);
        if (!item.FChecked) {
            continue;
        }
        QString fileName;
        if (!LogonUserFileName(item.FUserName, item.FKavUserName, fileName, message)) {
            row = i;
            return false;
        }
        // Whole file names are compared because different pairs can meet in one name: user "a-b"
        // with "c" and user "a" with "b-c" both give "a-b-c.kavle".
        if (names.contains(fileName)) {
            row = i;
            message = DuplicateFileNameText(item.FUserName, fileName);
            return false;
        }
        names.insert(fileName, i);
    }
    return true;
}

bool WriteLogonFiles(const TLogonDataList& list, LogonFileMode mode, const QString& target, bool format50,
                     const std::function<void(int)>& progress, QString& message)
{
    const QByteArray header = LogonFileHeader(format50);
    QByteArray allUsers = header;
    QSet<QString> written;
    int count = 0;
    for (int i = 0; i < list.Count(); ++i) {
        const TLogonDataItem& item = list.Get(i);
        if (!item.FChecked) {
            continue;
        }
        // The state must be set before the read, since the list can mix issued and pending rows
        // and each has to be read in its own state.
        gUserIssueStatus = uint16_t(item.FIssueStatus);
        QByteArray record;
        if (ReadCurrentUser(item.FKavUserName, message) != 0 || !BuildRecord(format50, record, message)) {
            return false;
        }
        if (mode == LogonFileMode::AllUsers) {
            allUsers += record;
        } else {
            // The name comes from the logon row just read, which the check
            // before the run did not see.
            QString fileName;
            if (!LogonUserFileName(AnsiField(gLogonRow.username), item.FKavUserName, fileName, message)) {
                return false;
            }
            const QString path = QDir(target).filePath(fileName);
            // The write replaces an existing file, so without this set a second row with the same
            // name would silently overwrite the first user's file of this run.
            if (written.contains(path)) {
                message = DuplicateFileNameText(AnsiField(gLogonRow.username), fileName);
                return false;
            }
            if (!WriteOwnerOnlyFile(path, header + record)) {
                message = FileWriteFailedText(path);
                return false;
            }
            written.insert(path);
        }
        if (progress) {
            progress(++count);
        }
    }
    // This is reached even when no row is checked, and the file then holds just the header or
    // nothing; AnyRowChecked lets a caller rule that out first.
    if (mode == LogonFileMode::AllUsers && !WriteOwnerOnlyFile(target, allUsers)) {
        message = FileWriteFailedText(target);
        return false;
    }
    return true;
}

}  // namespace kav
