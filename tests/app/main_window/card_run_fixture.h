#pragma once
// The card commands as the administrator runs them through their menu
// items, each on a user and a card of its own in one window, and what the
// register and the card hold afterwards: the register read through the
// program's own reads, the card through the simulator.

#include "core/state/kav_global.h"
#include "tests/app/main_window/card_menu_fixture.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <memory>

namespace kav::test {

enum class CardCommand {
    FirstIssue,      // "発行／更新／削除(&I)..." on a never-issued user
    Update,          // the same, every issued area set to "更新"
    Delete,          // the same, every issued area set to "削除"
    Continuous,      // "連続発行(&C)..."
    IssuerPassword,  // "発行者(&S)..."
    OwnerPassword,   // "所有者(&H)..."
    SpareCard,       // "予備の認証キーを登録(&S)"
    ReadBack,        // "読み込み追加(&R)..." over the card's registered user
    WriteToCard,     // "書き出し発行(&W)...": the card cleared and written again from the register
    Invalidate,      // "無効化" of every area as a remote update file, in remote mode
};

const char* CommandName(CardCommand command);

// What the register records of a user.
struct RegisterView {
    bool read = false;  // the user and all its areas could be read
    QString message;    // why not
    std::array<bool, kAreaCount> onCard{};  // the area is recorded as issued to the card
    QString serial;
    int keyStatus = 0;
    QString issuerPassword;  // the test password whose check value is stored, if any
};

// What the card holds.
struct CardView {
    bool read = false;
    std::array<bool, kAreaCount> issued{};
};

// What the administrator saw of one run.
struct RunSeen {
    QStringList texts;            // message boxes, in order
    bool closingIsFailure = false;  // the last thing shown was an error box or a result list with a failure
    bool completed = false;         // the command's own success message was shown
    // 実行 pressed again in the same showing of the dialog, as the message
    // told: what was shown after it, and whether the command completed then.
    bool pressedAgain = false;
    QStringList againTexts;
    bool againCompleted = false;
};

class CardRunTest : public CardMenuTest {
protected:
    CardRunTest();
    ~CardRunTest() override;
    void SetUp() override;
    void TearDown() override;

    // The users that Prepare makes from now on have every kind of area: four
    // standard areas, the logon area, the user area and three extension areas
    // (with their files); otherwise std1 and the logon area.
    void UseEveryAreaKind();
    // The areas the users of the test have.
    [[nodiscard]] std::array<bool, kAreaCount> UsersAreas() const;
    // The name the messages give an area of the users.
    [[nodiscard]] QString AreaLabel(int area) const;

    // A new user for the command, with a new card of its own in the reader,
    // prepared as the command needs it (issued, for all but the first issue,
    // the continuous issue and the spare card).
    void Prepare(CardCommand command, const QString& name);
    // Runs the command through its menu item on the user, with the passwords
    // the register records for it; `armed` runs just before the item is
    // chosen, once the user is selected.
    RunSeen Run(CardCommand command, const QString& name, const std::function<void()>& armed = {});
    // When set, a property dialog whose run showed a message for which it
    // answers true has 実行 pressed once more before it is closed (the
    // simulator's journal cleared first).
    std::function<bool(const QStringList& texts)> m_pressAgainWhen;
    // When set, acts on a property dialog just before its 実行 is pressed.
    std::function<void(QWidget* dialog)> m_beforeExecute;

    RegisterView Register(const QString& name);
    CardView Card() const;
    // Whether the area of the card takes the password (the issuer's or the owner's).
    bool CardTakes(int area, bool issuer, const QByteArray& password) const;

    QString m_card;  // serial of the card of the current user

private:
    void RegisterUser(const QString& name);

    bool m_everyArea = false;
    QString m_userAreaFile;
    QStringList m_extFiles;
    std::map<QByteArray, QString> m_checkValues;  // of the test's QDV
    class ResultWatcher;
    std::unique_ptr<ResultWatcher> m_results;
};

// The test passwords in the order the password changes use them.
inline const QByteArrayList kIssuerPasswords{kMenuIssuer, "issuer-02", "issuer-03"};
inline const QByteArrayList kOwnerPasswords{kMenuOwner, "owner-002", "owner-003"};

}  // namespace kav::test
