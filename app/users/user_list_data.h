#pragma once
// The rows of the main window's user list: one row per user, built from the
// rows of the list query (the newest dated row of each user wins), the texts of its
// fifteen columns and the key and issue states the menus are decided from.

#include "core/state/kav_global.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace kav {

enum UserListColumn : int {
    ColUserName = 0,
    ColDataDateTime = 1,
    ColKeyStatus = 2,
    ColLogonUserName = 3,
    ColStd1 = 4,
    ColLogon = 8,
    ColUArea = 9,
    ColExt1 = 10,
    ColSerialNo = 13,
    ColExpiration = 14,
    kUserListColumnCount = 15,
};

constexpr int kSortKeyCount = 5;

// Caption of a column.
[[nodiscard]] QString UserListColumnCaption(int column);
// Sort key (the column's tag): 1 last update, 2 key state, 3 serial, 4 expiry, 0 otherwise.
[[nodiscard]] int UserListColumnSortKey(int column);
// Shown width of a column for the list width the window was created with.
[[nodiscard]] int UserListColumnWidth(int column, int referenceListWidth);

// The user's card state as the list shows it; the menus are enabled from it.
enum class KeyState : uint8_t {
    None,           // a key status outside the known ones: empty text
    NotIssued,      // "未発行"
    NotIssuedMark,  // "未発行(※1)"
    Issued,         // "発行済み"
    IssuedMark,     // "発行済み(※1)"
};

// The key state of a user row from its key status and its area slots.
[[nodiscard]] KeyState KeyStateOf(int keyStatus, const std::array<int32_t, kAreaCount>& areaIds,
                                  const std::array<uint16_t, kAreaCount>& areaStates);
// The text of the key-status column; a failed remote update is marked.
[[nodiscard]] QString KeyStatusText(KeyState state, uint16_t issueStatus);

// Every text the key-status column can show.
[[nodiscard]] QStringList KeyStatusTexts();

// Nearest expiry of the five expiry texts ("yyyymmdd"): the smallest positive
// one as "yyyy/mm/dd", empty when there is none.
[[nodiscard]] QString NearestExpiryText(const std::array<QString, 5>& expiry);

// Last-update text of a row ("" for an invalid date).
[[nodiscard]] QString DataDateTimeText(const QDateTime& dataDate);

// One row of the list query, its texts already converted.
struct UserListQueryRow {
    QString userName;
    QDateTime dataDate;  // invalid when the stored value is not a valid date
    int keyStatus = 0;
    uint16_t issueStatus = 0;
    QString serialNo;
    std::array<int32_t, kAreaCount> areaIds{};
    std::array<uint16_t, kAreaCount> areaStates{};
    std::array<QString, 5> expiry;  // std1..std4, logon
    QString logonUserName;
};

// One listed row.
struct TDataListItem {
    std::array<QString, kUserListColumnCount> texts;
    uint16_t issueStatus = 0;
    KeyState keyState = KeyState::None;
    QDateTime dataDate;

    const QString& UserName() const { return texts[ColUserName]; }
    const QString& SerialNo() const { return texts[ColSerialNo]; }
};

[[nodiscard]] TDataListItem BuildListItem(const UserListQueryRow& row);

// The listed rows, owned by value, with an index by exact user name so that
// filling and finding a user never scans the list.
class TUserDataList {
public:
    int Count() const { return static_cast<int>(m_items.size()); }
    const TDataListItem& Get(int index) const { return m_items[static_cast<size_t>(index)]; }
    // Replaces a row; the index follows a changed name.
    void Put(int index, TDataListItem item);
    int Add(TDataListItem item);
    void Delete(int index);
    void Clear();
    // Row of exactly this user name (case-sensitive), -1 when none.
    int IndexOf(const QString& userName) const;
    // Puts the rows into the order of the given indexes (a permutation).
    void Reorder(const std::vector<int>& order);

private:
    void Reindex();
    // In blocks: a growing list of a hundred thousand rows is never moved
    // whole, nor held twice while it grows.
    std::deque<TDataListItem> m_items;
    QHash<QString, int> m_index;
};

// Whether a query row of a listed user replaces the listed row, by their
// last-update dates (invalid: the stored date was not a valid date).
[[nodiscard]] bool RowReplaces(const QDateTime& incoming, const QDateTime& listed);

// Fills the list from query rows (one call per row): the newest row of a user
// wins, and before the list grows past the configured count the
// administrator is asked once whether to go on.
class UserListLoader {
public:
    struct Options {
        bool limitInForce = true;  // the limit item is checked and not "all"
        int limitCount = 100;
        std::function<bool()> askContinue;          // true: go on past the limit
        std::function<void(int counter)> progress;  // every 100 rows
    };

    UserListLoader(TUserDataList& list, Options options);
    // False stops the query (the administrator declined to go on).
    bool AddRow(const UserListQueryRow& row);
    int Counter() const { return m_counter; }

private:
    TUserDataList& m_list;
    Options m_options;
    int m_counter = 0;
};

}  // namespace kav
