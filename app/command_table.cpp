/*
 * Holds one constant line per command and turns it into the flags a run needs. FindCommandSpec
 * looks the line up, and PrepareCommandFlags narrows it by the row selection and the remote
 * switch. No global state is read or written here; PrepareCommand copies the results into the
 * globals and, for command 300, applies IssueStatusForFirstIssue after loading the user's state.
 */
#include "app/command_table.h"

#include "core/state/named_codes.h"

#include <array>

namespace kav {
namespace {

using namespace cmd;

// needsUser, loadsUser, cardCheck, refresh, remoteCapable, completion text, issue state
constexpr std::array kCommands{
    CommandSpec{kFind},
    CommandSpec{kDatabaseFile},
    CommandSpec{kLogonFile, false, false, false, false, false, "ログオンユーザー登録ファイルを作成しました。"},
    CommandSpec{kLogonPass, true, true},
    CommandSpec{kCsvIssued},
    CommandSpec{kCsvAll},
    CommandSpec{kUserNew, false, false, false, true, false, "Kavユーザーデータを作成しました。", issue_state::kNone},
    CommandSpec{kUserUpdate, true, true, false, true, false, "Kavユーザーデータを更新しました。"},
    CommandSpec{kUserShow, true, true},
    CommandSpec{kUserDelete},
    CommandSpec{kUserCopy, true, true, false, true, false, "Kavユーザーデータを作成しました。"},
    CommandSpec{kUserImport, false, false, false, true, false, "", issue_state::kNone},
    CommandSpec{kUserMerge, false, false, false, true},
    CommandSpec{kUserMultiDelete, false, false, false, true},
    CommandSpec{kRemoteCsvIssue, false, false, false, true, true},
    CommandSpec{kChangeUserName, false, true},
    CommandSpec{kKeyIssue, true, true, true, true, true, "認証キーの発行処理が完了しました。"},
    CommandSpec{kKeyInvalidate, true, true, true, true, true, "認証キーから削除しました。"},
    CommandSpec{kPassChangeIssuer, true, true, true, true, true, "パスワードを変更しました。"},
    CommandSpec{kPassChangeOwner, true, true, true, true, true, "パスワードを変更しました。"},
    CommandSpec{kContinuousIssue, false, false, false, true, false, "", issue_state::kNone},
    CommandSpec{kContinuousUpdate, false, false, false, true, false, "", issue_state::kIssued},
    CommandSpec{kContinuousDelete, false, false, false, true},
    CommandSpec{kAreaName},
    CommandSpec{kKeyRead, false, false, true, true, false, "認証キーから読み込んだデータを登録しました。"},
    CommandSpec{kWriteToKey, true, true, true, true, false, "認証キーに書き出し発行を行いました。"},
    CommandSpec{kFindByKey},
    CommandSpec{kSpareCard, true, true, true, true},
    CommandSpec{kNoBackupMsg},
    CommandSpec{kShowPassword},
    // 602 and 603 set the pending issue state in their handlers before preparing.
    CommandSpec{kRemoteCheck, false, false, false, true},
    CommandSpec{kRemoteCancel, false, false, false, true},
};

}  // namespace

std::optional<CommandSpec> FindCommandSpec(int code)
{
    // The first line with the code wins, so a duplicate further down would have no effect. The
    // caller gets a copy and cannot alter the table.
    for (const CommandSpec& spec : kCommands) {
        if (spec.code == code) {
            return spec;
        }
    }
    return std::nullopt;
}

PreparedCommand PrepareCommandFlags(int code, bool rowSelected, bool remoteOn)
{
    PreparedCommand out;
    const std::optional<CommandSpec> spec = FindCommandSpec(code);
    if (!spec) {
        // An unknown code runs with every flag off, no completion text and no issue state, and it
        // is not reported as an error.
        return out;
    }
    // Without a selected row the user is neither read nor loaded, but the other flags stand. The
    // card check does not depend on the row, as 310 reads a card without needing a user.
    out.needsUser = spec->needsUser && rowSelected;
    out.cardCheck = spec->cardCheck;
    out.refresh = spec->refresh;
    out.completionText = QString::fromUtf8(spec->completionText);
    // The test has to come before the cast: -1 would turn into 65535 and be taken for a real
    // state.
    if (spec->issueStatus >= 0) {
        out.issueStatus = static_cast<uint16_t>(spec->issueStatus);
    }
    out.loadSelectedUser = spec->loadsUser && rowSelected;
    out.remoteMode = spec->remoteCapable && remoteOn;
    // Must come after cardCheck is copied from the table. With remote mode on, 300 loses its card
    // check, while 310 is not remote capable and keeps it.
    if (out.remoteMode) {
        out.cardCheck = false;
    }
    return out;
}

uint16_t IssueStatusForFirstIssue(uint16_t loaded)
{
    // Other states pass unchanged, so a pending one still reaches the refusal in
    // CheckBeforeCommand.
    return loaded == issue_state::kNone ? issue_state::kFirst : loaded;
}

}  // namespace kav
