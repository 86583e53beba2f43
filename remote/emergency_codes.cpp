#include "remote/emergency_codes.h"

#include "card/qdv/kav_qdv_passwords.h"
#include "card/qdv/qdv_call.h"
#include "core/binding/kav_lib.h"
#include "core/log/kav_emergency_log.h"
#include "core/log/kav_log_items.h"
#include "core/result/kav_message.h"
#include "core/state/kav_global.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "remote/owner_file.h"

#include <QDir>
#include <array>

namespace kav {
namespace {

bool FitsAnsi(const QString& text, std::size_t bytes)
{
    std::vector<char> buffer(bytes);
    return StrToAnsiBuf(kCodePageAnsi, buffer, text);
}

QByteArray Ansi(const QString& text)
{
    return EncodeCodePage(text, kCodePageAnsi).value_or(QByteArray());
}

// One day's code and password; false with the message.
bool MakeDay(const EmergencyRequest& request, const QDate& date, QString& code, QString& password, QString& error)
{
    std::array<char, 9> day{};
    if (!StrToAnsiBuf(kCodePageAnsi, day, date.toString(QStringLiteral("MMddyyyy")))) {
        return false;
    }
    const QByteArrayView dayView(day.data(), 8);
    if (!request.logonUser.isEmpty()) {
        std::array<char, kEmergencyPasswordBuffer> out{};
        TKavResult result;
        QByteArray winPassword = Ansi(request.winPassword);
        const auto make = request.format50 ? MakeEmergencyPass20 : MakeEmergencyPass;
        const std::uint32_t rc = make(dayView, Ansi(request.logonUser), out, winPassword, request.winPassAuto, result);
        qdv::Wipe(winPassword);
        if (rc != 0) {
            GetErrorMessage(result, error);
            return false;
        }
        password = QString::fromLatin1(out.data());
    }
    if (!proc::KavQloMakeEmergencyCode2) {
        GetErrorMessage(kKindSystem, qdv::kNoProcedure, 0, error);
        return false;
    }
    std::array<char, 65> computer{};
    (void)StrToAnsiBuf(kCodePageAnsi, computer, request.computerName.trimmed());
    std::array<char, 9> out{};
    const int32_t status = proc::KavQloMakeEmergencyCode2(
        day.data(), reinterpret_cast<const std::uint8_t*>(gStartupKeyId), computer.data(), out.data());
    if (status != 0) {
        GetErrorMessage(kKindCard, std::uint32_t(status), 0, error);
        return false;
    }
    code = QString::fromLatin1(out.data());
    return true;
}

}  // namespace

int EmergencyDaysFromText(const QString& text)
{
    bool ok = false;
    const int days = text.trimmed().toInt(&ok);
    return ok && days >= 1 ? days : 1;
}

QString EmergencyListFolder(const QString& dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("Emg Files"));
}

QString EmergencyListName(const QString& logonUser, const QDate& firstDate, int days)
{
    const QString date = firstDate.toString(QStringLiteral("yyyyMMdd"));
    const QString prefix = logonUser.isEmpty() ? date : logonUser + u'-' + date;
    return QStringLiteral("%1-%2.csv").arg(prefix).arg(days);
}

QString EmergencyListLine(const QDate& date, const QString& code, const QString& password)
{
    return JoinLogItems({date.toString(QStringLiteral("yyyyMMdd")), code, password});
}

bool CheckEmergencyRequest(const EmergencyRequest& request, EmergencyOutcome& outcome)
{
    outcome.focusComputerName = false;
    if (!request.logonUser.isEmpty()) {
        if (!FitsAnsi(request.logonUser, 21)) {
            outcome.error = UnicodeCharMessage(QStringLiteral("ユーザー名"));
            return false;
        }
        if (!request.extCode.isEmpty() && !FitsAnsi(request.extCode, 5)) {
            outcome.error = UnicodeCharMessage(QStringLiteral("PW拡張コード"));
            return false;
        }
    }
    const QString computer = request.computerName.trimmed();
    if (!FitsAnsi(computer, 65)) {
        outcome.error = UnicodeCharMessage(QStringLiteral("コンピュータ名"));
        return false;
    }
    if (computer.isEmpty() && request.computerNameRequired) {
        outcome.error = QStringLiteral("コンピュータ名を入力してください。");
        outcome.focusComputerName = true;
        return false;
    }
    return true;
}

bool GenerateEmergencyCodes(const EmergencyRequest& request, EmergencyOutcome& outcome)
{
    outcome = EmergencyOutcome();
    QString path;
    if (request.multiDate) {
        // The logon user's name becomes part of the list's name: it must not lead out of the folder.
        if (!request.logonUser.isEmpty() && !IsFileNamePart(request.logonUser)) {
            outcome.error = FileNameCharsText(request.logonUser);
            return false;
        }
        const QString folder = EmergencyListFolder(gDataFolder);
        if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
            outcome.error = QStringLiteral("ログオン緊急パスワードファイルの保存用フォルダを作成できません。");
            return false;
        }
        path = QDir(folder).filePath(EmergencyListName(request.logonUser, request.firstDate, request.days));
    }
    QByteArray list("\xEF\xBB\xBF");
    for (int i = 0; i < request.days; ++i) {
        const QDate date = request.firstDate.addDays(i);
        QString code;
        QString password;
        if (!MakeDay(request, date, code, password, outcome.error)) {
            break;
        }
        if (i == 0) {
            outcome.firstCode = code;
            outcome.firstPassword = password;
        }
        list += EmergencyListLine(date, code, password).toUtf8() + "\r\n";
        ++outcome.generated;
    }
    if (outcome.generated == 0) {
        return false;
    }
    // What was made is on record, also when a later day failed: the codes of
    // the first days may already have been read off the screen.
    if (request.multiDate) {
        if (WriteOwnerOnlyFile(path, list)) {
            outcome.listPath = path;
        } else if (outcome.error.isEmpty()) {
            outcome.error = FileWriteFailedText(path);
        }
    }
    qdv::Wipe(list);
    // A line that cannot be written is reported there; the codes stand.
    (void)WriteEmergencyLog(request.logonUser, request.computerName, outcome.generated, request.firstDate);
    return outcome.error.isEmpty();
}

QString EmergencyListDoneText(const QString& path)
{
    return QStringLiteral("指定された日数分のログオン緊急パスワードのファイルを作成しました。\r\n\r\n") +
           QDir::toNativeSeparators(path) + QStringLiteral("\r\n\r\nファイルの場所を表示しますか？");
}

}  // namespace kav
