/*
 * Builds the texts of the card status dialog from the issue record and the area names read from
 * the card. One pass over the areas sets each status and notes whether anything is issued and
 * whether a bit contradicts a name; the summary texts after the loop depend on those two notes. A
 * card of kind 'F' is judged by its names alone.
 */
#include "card/records/kav_card_status_view.h"

#include "card/records/kav_record_builders.h"

namespace kav {
namespace {

const QString kLocked = QStringLiteral("ロック中");
const QString kIssued = QStringLiteral("発行済み");
const QString kNotIssued = QStringLiteral("未発行");

// Shows each half of the byte as one digit: 0x24 gives "24".
QString TwoDigits(uint8_t packed)
{
    return QString::number(packed >> 4, 16) + QString::number(packed & 0x0F, 16);
}

}  // namespace

CardStatusView MakeCardStatusView(const TKavDfInf1& info, const QString& serialNo,
                                  const std::array<QByteArray, 4>& stdNames, const std::array<QByteArray, 3>& extNames)
{
    CardStatusView view;
    view.serialNo = serialNo;
    view.cardType = info.cardKind == 'B' ? QStringLiteral("指紋センサー搭載カード") : QStringLiteral("通常カード");
    const QString year = TwoDigits(info.issueDate[0]);
    view.lastUpdate = year == QLatin1String("00")
                          ? QStringLiteral("-")
                          : year + QLatin1Char('/') + TwoDigits(info.issueDate[1]) + QLatin1Char('/') +
                                TwoDigits(info.issueDate[2]);

    // Entries for the logon and user areas stay null; ext1..ext3 land at 6 to 8.
    std::array<const QByteArray*, kAreaCount> names{};
    for (int n = 0; n < 4; ++n) {
        names[std::size_t(n)] = &stdNames[std::size_t(n)];
    }
    for (int n = 0; n < 3; ++n) {
        names[std::size_t(AreaExt1 + n)] = &extNames[std::size_t(n)];
    }
    const bool other = info.cardKind == 'F';
    bool mismatch = false;
    bool anyIssued = false;
    for (int area = 0; area < kAreaCount; ++area) {
        const QByteArray* name = names[std::size_t(area)];
        const bool hasName = name != nullptr;  // logon and user areas have no name
        const bool named = hasName && !name->isEmpty();
        const bool marked = hasName && name->startsWith("****");
        QString& status = view.areaStatus[std::size_t(area)];
        bool& panel = view.lockedPanel[std::size_t(area)];
        // The issue bits are not consulted here, and the continue below leaves mismatch and
        // anyIssued as they are.
        if (other) {
            if (!hasName) {
                status = QStringLiteral("不明");
            } else if (named && marked) {
                status = kLocked;
                panel = true;
            } else {
                status = named ? kIssued : kNotIssued;
            }
            continue;
        }
        // The lock bit wins when both bits are set. A locked area that has a name must show one
        // starting with "****"; a name such as "ABC" or an empty one counts as a mismatch.
        if (AreaBit(info.lockedBits, area)) {
            status = kLocked;
            panel = true;
            mismatch |= hasName && !(named && marked);
            anyIssued = true;
        } else if (AreaBit(info.issuedBits, area)) {
            status = kIssued;
            // Issued but not locked needs a name without the mark.
            mismatch |= hasName && (marked || !named);
            anyIssued = true;
        } else {
            status = kNotIssued;
            // With neither bit set, any name at all is a mismatch.
            mismatch |= named;
        }
    }
    if (other) {
        view.issueStatus = QStringLiteral("発行済み（Stavor）");
        view.differentIssue = QStringLiteral("認証キー内のフォーマットが異なるため正確な発行状況を取得できません。");
        view.fingerprintUse = QStringLiteral("-");
        return view;
    }
    view.issueStatus = anyIssued ? kIssued : kNotIssued;
    view.fingerprintUse = QStringLiteral("-");
    if (info.cardKind == 'B' && anyIssued) {
        view.fingerprintUse = info.fingerprint == 0 ? QStringLiteral("使用する") : QStringLiteral("使用しない");
    }
    if (mismatch) {
        view.differentIssue = QStringLiteral("取得した発行状況と認証キーの発行実態が不一致です。");
    }
    return view;
}

}  // namespace kav
