/*
 * Turns rows of the list query into the texts and states of list rows, and stores them with an
 * index by user name. UserListLoader::AddRow drives the filling: it looks the user up, lets
 * RowReplaces settle a duplicate, builds the row with BuildListItem and then puts or adds it. The
 * rows and the name index of TUserDataList must agree on positions, so Delete and Reorder, which
 * shift rows, end in Reindex. The column functions all read one table by column number.
 */
#include "app/users/user_list_data.h"

#include "core/state/kav_clock.h"
#include "core/state/named_codes.h"

#include <cmath>
#include <utility>

namespace kav {
namespace {

struct ColumnInfo {
    const char* caption;
    double divisor;
    int sortKey;
};

// Entries stand in the order of UserListColumn, since the column number is the index. A forgotten
// entry would still compile, as zeros: no caption and a divisor of 0.
constexpr std::array<ColumnInfo, kUserListColumnCount> kColumns{{
    {"Kavユーザー名", 4.6, 0},
    {"最終更新日時", 4.8, 1},
    {"認証キー状態", 5.6, 2},
    {"ログオンユーザー名", 5.8, 0},
    {"標準1", 15.4, 0},
    {"標準2", 15.4, 0},
    {"標準3", 15.4, 0},
    {"標準4", 15.4, 0},
    {"ログオンエリア", 11.6, 0},
    {"ユーザーエリア", 10.7, 0},
    {"拡張1", 15.4, 0},
    {"拡張2", 15.4, 0},
    {"拡張3", 15.4, 0},
    {"シリアル番号", 5.4, 3},
    {"最も近い有効期限", 5.6, 4},
}};

// Shared texts: a hundred thousand rows hold references, not copies.
const QString& AreaMark(bool set)
{
    static const QString kSet = QStringLiteral("○");
    static const QString kUnset = QStringLiteral("―");
    return set ? kSet : kUnset;
}

bool ValidColumn(int column)
{
    return column >= 0 && column < kUserListColumnCount;
}

}  // namespace

QString UserListColumnCaption(int column)
{
    return ValidColumn(column) ? QString::fromUtf8(kColumns[static_cast<size_t>(column)].caption) : QString();
}

int UserListColumnSortKey(int column)
{
    return ValidColumn(column) ? kColumns[static_cast<size_t>(column)].sortKey : 0;
}

// The list width divided by the column's divisor: at a width of 460, column 0 gets 460 / 4.6 = 100
// and column 4 gets 460 / 15.4 = 29.87, shown as 30.
int UserListColumnWidth(int column, int referenceListWidth)
{
    if (!ValidColumn(column)) {
        return 0;
    }
    // Half-way values round to even, as the window's own rounding does.
    return static_cast<int>(std::nearbyint(referenceListWidth / kColumns[static_cast<size_t>(column)].divisor));
}

// A slot with area id 0 is empty and its state is ignored. Key status 1 counts as issued as soon
// as one used slot has a state other than 1: states 1 and 2 give Issued, 1 and 1 give NotIssued.
KeyState KeyStateOf(int keyStatus, const std::array<int32_t, kAreaCount>& areaIds,
                    const std::array<uint16_t, kAreaCount>& areaStates)
{
    bool hasArea = false;
    // Stays true when no slot is used, so key status 1 without areas gives NotIssued.
    bool allNew = true;
    for (int i = 0; i < kAreaCount; ++i) {
        if (areaIds[static_cast<size_t>(i)] != 0) {
            hasArea = true;
            allNew = allNew && areaStates[static_cast<size_t>(i)] == 1;
        }
    }
    switch (keyStatus) {
        case 0:
        case 4:
            return KeyState::NotIssued;
        case 1:
            return allNew ? KeyState::NotIssued : KeyState::Issued;
        case 2:
        case 6:
            return hasArea ? KeyState::IssuedMark : KeyState::NotIssuedMark;
        case 3:
            return KeyState::IssuedMark;
        case 5:
            return KeyState::NotIssuedMark;
        default:
            return KeyState::None;
    }
}

QString KeyStatusText(KeyState state, uint16_t issueStatus)
{
    static const QString kTexts[] = {QString(), QStringLiteral("未発行"), QStringLiteral("未発行(※1)"),
                                     QStringLiteral("発行済み"), QStringLiteral("発行済み(※1)")};
    // The state's number is the index, so kTexts must keep the order of KeyState.
    const QString& text = kTexts[static_cast<int>(state)];
    if (issueStatus == issue_state::kFailed) {
        return text + QStringLiteral("(リモート更新失敗)");
    }
    return text;
}

QStringList KeyStatusTexts()
{
    QStringList texts;
    // The states are listed by hand; a new KeyState has to be added here too.
    for (const KeyState state : {KeyState::None, KeyState::NotIssued, KeyState::NotIssuedMark, KeyState::Issued,
                                 KeyState::IssuedMark}) {
        texts << KeyStatusText(state, 0) << KeyStatusText(state, issue_state::kFailed);
    }
    return texts;
}

QString NearestExpiryText(const std::array<QString, 5>& expiry)
{
    int nearest = 0;
    for (const QString& text : expiry) {
        bool ok = false;
        const int value = text.toInt(&ok);
        // As yyyymmdd numbers, the smaller value is the earlier date: "20311231", "20301231" and
        // an empty text give 20301231, shown as 2030/12/31. Empty or non-numeric texts fail the
        // conversion and are passed over.
        if (ok && value > 0 && (nearest == 0 || value < nearest)) {
            nearest = value;
        }
    }
    if (nearest == 0) {
        return {};
    }
    const QString digits = QString::number(nearest);
    return digits.mid(0, 4) + u'/' + digits.mid(4, 2) + u'/' + digits.mid(6, 2);
}

QString DataDateTimeText(const QDateTime& dataDate)
{
    return SystemDateTimeText(dataDate);
}

TDataListItem BuildListItem(const UserListQueryRow& row)
{
    TDataListItem item;
    item.texts[ColUserName] = row.userName;
    item.texts[ColDataDateTime] = DataDateTimeText(row.dataDate);
    item.keyState = KeyStateOf(row.keyStatus, row.areaIds, row.areaStates);
    item.texts[ColKeyStatus] = KeyStatusText(item.keyState, row.issueStatus);
    item.texts[ColLogonUserName] = row.logonUserName;
    // Below kIssued every area column shows the unset mark, even where an area id is present.
    const bool issued = row.issueStatus >= issue_state::kIssued;
    for (int i = 0; i < kAreaCount; ++i) {
        // Slot i goes to column 4 + i, so the slots must come in column order; slot 4 lands in
        // ColLogon.
        item.texts[static_cast<size_t>(ColStd1 + i)] = AreaMark(issued && row.areaIds[static_cast<size_t>(i)] != 0);
    }
    item.texts[ColSerialNo] = row.serialNo;
    item.texts[ColExpiration] = NearestExpiryText(row.expiry);
    item.issueStatus = row.issueStatus;
    // Kept beside its text because AddRow compares dates, not texts, when the user turns up again.
    item.dataDate = row.dataDate;
    return item;
}

void TUserDataList::Put(int index, TDataListItem item)
{
    TDataListItem& slot = m_items[static_cast<size_t>(index)];
    // The index is changed before the slot is overwritten, while the old name can still be read
    // from it.
    if (slot.UserName() != item.UserName()) {
        m_index.remove(slot.UserName());
        m_index.insert(item.UserName(), index);
    }
    slot = std::move(item);
}

int TUserDataList::Add(TDataListItem item)
{
    const int index = Count();
    // The name is indexed before the move below empties the item. Duplicates are not checked here;
    // AddRow asks IndexOf first.
    m_index.insert(item.UserName(), index);
    m_items.push_back(std::move(item));
    return index;
}

void TUserDataList::Delete(int index)
{
    m_items.erase(m_items.begin() + index);
    // Every row behind the deleted one moved down by one, so the stored positions are rebuilt.
    Reindex();
}

void TUserDataList::Clear()
{
    m_items.clear();
    m_index.clear();
}

int TUserDataList::IndexOf(const QString& userName) const
{
    return m_index.value(userName, -1);
}

// order[k] is the old position of the row that goes to k: {2, 0, 1} puts the third row first. Rows
// are moved out, so a repeated index would yield an emptied row and an omitted one would lose its
// row.
void TUserDataList::Reorder(const std::vector<int>& order)
{
    std::deque<TDataListItem> sorted;
    for (int i : order) {
        sorted.push_back(std::move(m_items[static_cast<size_t>(i)]));
    }
    m_items = std::move(sorted);
    Reindex();
}

void TUserDataList::Reindex()
{
    m_index.clear();
    m_index.reserve(Count());
    for (int i = 0; i < Count(); ++i) {
        m_index.insert(m_items[static_cast<size_t>(i)].UserName(), i);
    }
}

bool RowReplaces(const QDateTime& incoming, const QDateTime& listed)
{
    if (!listed.isValid()) {
        return true;
    }
    return incoming.isValid() && !(incoming < listed);
}

UserListLoader::UserListLoader(TUserDataList& list, Options options) : m_list(list), m_options(std::move(options)) {}

bool UserListLoader::AddRow(const UserListQueryRow& row)
{
    // Tested before the row is handled, so the first call comes with an empty list, and
    // replacements can repeat a call while the size stays at a multiple of 100.
    if (m_list.Count() % 100 == 0 && m_options.progress) {
        m_options.progress(m_counter);
    }
    // One row per user: a dated row beats an undated one, the newer of two
    // dated rows wins, and otherwise (equal dates, or neither dated) the later
    // row replaces the earlier.
    const int replace = m_list.IndexOf(row.userName);
    if (replace >= 0 && !RowReplaces(row.dataDate, m_list.Get(replace).dataDate)) {
        return true;
    }
    // Only a new user can meet the limit. With a limit of 100 the 101st user asks; after a yes the
    // counter moves past 100, so the equality does not hold again. Without a callback the answer
    // counts as no.
    if (replace < 0 && m_options.limitInForce && m_counter == m_options.limitCount) {
        if (!m_options.askContinue || !m_options.askContinue()) {
            return false;
        }
    }
    TDataListItem item = BuildListItem(row);
    if (replace >= 0) {
        m_list.Put(replace, std::move(item));
    } else {
        m_list.Add(std::move(item));
        ++m_counter;
    }
    return true;
}

}  // namespace kav
