/*
 * Moves the user between the process-wide rows and the database through a local TKavUserRecords,
 * and turns result codes into messages. ReadCurrentUser replaces the current rows;
 * WriteCurrentUser writes the history first and then shares WriteCurrentRows with the retry, which
 * leaves the history out. The name checks only report. QdvCipherHex depends on the QDV library
 * being loaded and on gStartupKeyId being set.
 */
#include "core/current_user/kav_current_user.h"

#include "core/text/code_page.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/log/kav_history_log.h"
#include "core/binding/kav_lib.h"
#include "core/result/kav_message_box.h"
#include "core/users/kav_user_lookup.h"
#include "core/users/kav_user_read.h"
#include "core/users/kav_user_write.h"

#include <cstring>

namespace kav {

namespace {

void DbResultMessage(int rc, const TKavResult& result, const QString& dbMessage, QString& message)
{
    GetDBResultText(rc, Hex4(result.Code), dbMessage, message);
}

// Folds only a to z, so "Abc" equals "aBC" while full-width letters must match exactly. The sizes
// are compared first, which keeps the index valid for both texts.
bool EqualsIgnoringLatinCase(const QString& a, const QString& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        x = x >= u'a' && x <= u'z' ? char16_t(x - u'a' + u'A') : x;
        y = y >= u'a' && y <= u'z' ? char16_t(y - u'a' + u'A') : y;
        if (x != y) {
            return false;
        }
    }
    return true;
}

}  // namespace

int ReadCurrentUser(const QString& userName, QString& message)
{
    ClearCurrentUserRecords();
    TKavUserRecords rows;
    SetAnsiField(rows.user.kav_username, userName);
    // The current row carries the requested name while the read runs; the full records are stored
    // only on success.
    gUserRow = rows.user;
    TKavResult result;
    QString dbMessage;
    const int rc = ReadUserData(rows, result, dbMessage);
    if (rc != kDbOk) {
        DbResultMessage(rc, result, dbMessage, message);
        return rc;
    }
    StoreCurrentUserRecords(rows);
    // Copied after the store, so that the saved row reflects what was just read.
    gUserRowSaved = gUserRow;
    return rc;
}

QString HistoryWriteFailedText()
{
    return QStringLiteral("操作履歴の書き込みに失敗しました。");
}

namespace {

int WriteCurrentRows(QString& message, const std::function<int(QString&)>& alongside)
{
    TKavUserRecords rows;
    LoadCurrentUserRecords(rows);
    TKavResult result;
    QString dbMessage;
    const int rc = WriteUserData(rows, result, dbMessage, alongside);
    // The row numbers go back into the current rows before rc is tested, so they are taken over
    // after a failed write too. Only these numbers are copied back.
    gUserRow.user_auto = rows.user.user_auto;
    for (int area = 0; area < kAreaCount; ++area) {
        gUserRow.areas[area].auto_ = rows.user.areas[area].auto_;
    }
    if (rc != kDbOk) {
        DbResultMessage(rc, result, dbMessage, message);
    }
    return rc;
}

}  // namespace

int WriteCurrentUser(QString& message, const std::function<int(QString&)>& alongside)
{
    const bool historyWritten = BuildHistoryLine();
    const int rc = WriteCurrentRows(message, alongside);
    if (!historyWritten) {
        // Reported after the database write, so the box neither delays nor prevents it, and rc is
        // returned unchanged.
        ShowError(QString::fromLatin1(kKeydeskTitle), HistoryWriteFailedText());
    }
    return rc;
}

int WriteCurrentUserAgain(QString& message)
{
    return WriteCurrentRows(message, {});
}

bool CheckKavUserNameFree(const QString& userName, QString& message)
{
    TKavUserRow row;
    SetAnsiField(row.kav_username, userName);
    QString dbMessage;
    const int rc = CountUsers(row, dbMessage);
    // Finding no row is the good case here; kDbOk means that the name is taken, and any other code
    // is a database failure that also returns false.
    if (rc == kDbNoData) {
        return true;
    }
    if (rc == kDbOk) {
        message = QStringLiteral("既に同じKavユーザー名が登録されています。");
    } else {
        GetDBResultText(rc, QString(), dbMessage, message);
    }
    return false;
}

bool CheckStdAreaNameClash(int areaNo, int& clashingArea, const QString& name, const std::array<QString, 4>& stdNames)
{
    if (name.trimmed().isEmpty()) {
        return true;
    }
    for (int i = 0; i < 4; ++i) {
        // Area numbers start at 1 and the array at 0: with areaNo 2 the entry at index 1 is
        // skipped, and a match at index 3 reports area 4. Without a clash clashingArea is left as
        // it was.
        if (i + 1 != areaNo && EqualsIgnoringLatinCase(name, stdNames[size_t(i)])) {
            clashingArea = i + 1;
            return false;
        }
    }
    return true;
}

bool QdvCipherHex(const QString& issuerPassword, QString& hex)
{
    QString message;
    return QdvCipherHex(issuerPassword, hex, message);
}

bool QdvCipherHex(const QString& issuerPassword, QString& hex, QString& message)
{
    const std::optional<QByteArray> bytes = EncodeCodePage(issuerPassword, kCodePageAnsi);
    // The limit is in code page bytes, so a password of kanji, two bytes each, may have at most
    // eight. A password that cannot be encoded gets the same message as one that is too long.
    if (!bytes || bytes->size() > 16) {
        message = UnicodeCharMessage(QStringLiteral("発行者パスワード"));
        return false;
    }
    uint8_t plain[16] = {};
    uint8_t cipher[16] = {};
    std::memcpy(plain, bytes->constData(), std::size_t(bytes->size()));
    // The status is read as exactly four characters; the fifth byte stays free for a terminator.
    char qdvNo[5] = {};
    char status[5] = {};
    // The cell is null until its library is loaded, and a call through it would crash.
    if (!proc::KavQdvNewCipherDataAnyKey) {
        GetQdvErrorText(QStringLiteral("1010"), QStringLiteral("0"), message);
        return false;
    }
    if (proc::KavQdvNewCipherDataAnyKey(16, reinterpret_cast<const uint8_t*>(gStartupKeyId), 1, qdvNo, plain, cipher,
                                        status) != 0) {
        GetQdvErrorText(QString::fromLatin1(status, 4), QStringLiteral("0"), message);
        return false;
    }
    // Only the first half of the 16 cipher bytes is kept, two digits for each byte.
    hex = QByteArray(reinterpret_cast<const char*>(cipher), 8).toHex().toUpper();
    return true;
}

}  // namespace kav
