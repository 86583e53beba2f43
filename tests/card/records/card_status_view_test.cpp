#include "card/records/kav_card_status_view.h"
#include "card/records/kav_record_builders.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

const QString kMismatch = QStringLiteral("取得した発行状況と認証キーの発行実態が不一致です。");

TKavDfInf1 Info(char kind, std::initializer_list<int> issued, std::initializer_list<int> locked = {})
{
    TKavDfInf1 info{};
    info.cardKind = uint8_t(kind);
    for (int area : issued) {
        info.issuedBits = WithAreaBit(info.issuedBits, area, true);
    }
    for (int area : locked) {
        info.lockedBits = WithAreaBit(info.lockedBits, area, true);
    }
    return info;
}

TEST(CardStatusView, AreaStatesAndTheMismatchLine)
{
    struct Case {
        const char* what;
        TKavDfInf1 info;
        std::array<QByteArray, 4> std;
        std::array<QByteArray, 3> ext;
        int area;
        QString status;
        bool mismatch;
    };
    const Case cases[] = {
        {"issued std2 without a name", Info('N', {AreaStd1, AreaStd2}), {"Office", "", "", ""}, {}, AreaStd2,
         "発行済み", true},
        {"issued and named", Info('N', {AreaStd1}), {"Office", "", "", ""}, {}, AreaStd1, "発行済み", false},
        {"locked with the marker name", Info('N', {AreaStd1}, {AreaStd1}), {"****************", "", "", ""}, {},
         AreaStd1, "ロック中", false},
        {"locked but named normally", Info('N', {}, {AreaStd1}), {"Office", "", "", ""}, {}, AreaStd1, "ロック中",
         true},
        {"named but not issued", Info('N', {}), {"", "", "", ""}, {"Ext", "", ""}, AreaExt1, "未発行", true},
        {"logon issued", Info('N', {AreaLogon}), {}, {}, AreaLogon, "発行済み", false},
        {"logon of another format", Info('F', {}), {"Office", "", "", ""}, {}, AreaLogon, "不明", false},
        {"named area of another format", Info('F', {}), {"Office", "", "", ""}, {}, AreaStd1, "発行済み", false},
    };
    for (const Case& c : cases) {
        const CardStatusView view = MakeCardStatusView(c.info, QStringLiteral("0011223344556677"), c.std, c.ext);
        EXPECT_EQ(view.areaStatus[std::size_t(c.area)], c.status) << c.what;
        if (c.info.cardKind != 'F') {
            EXPECT_EQ(view.differentIssue, c.mismatch ? kMismatch : QString()) << c.what;
        }
    }
}

TEST(CardStatusView, SummaryKindDateAndFingerprint)
{
    TKavDfInf1 info = Info('B', {AreaStd1});
    info.issueDate[0] = 0x23;
    info.issueDate[1] = 0x05;
    info.issueDate[2] = 0x01;
    CardStatusView view = MakeCardStatusView(info, QStringLiteral("AB"), {"Office", "", "", ""}, {});
    EXPECT_EQ(view.cardType, "指紋センサー搭載カード");
    EXPECT_EQ(view.lastUpdate, "23/05/01");
    EXPECT_EQ(view.issueStatus, "発行済み");
    EXPECT_EQ(view.fingerprintUse, "使用する");
    EXPECT_EQ(view.serialNo, "AB");

    info.fingerprint = 0x90;
    EXPECT_EQ(MakeCardStatusView(info, {}, {"Office", "", "", ""}, {}).fingerprintUse, "使用しない");

    view = MakeCardStatusView(Info('N', {}), {}, {}, {});
    EXPECT_EQ(view.cardType, "通常カード");
    EXPECT_EQ(view.lastUpdate, "-");
    EXPECT_EQ(view.issueStatus, "未発行");
    EXPECT_EQ(view.fingerprintUse, "-");

    view = MakeCardStatusView(Info('F', {}), {}, {}, {});
    EXPECT_EQ(view.issueStatus, "発行済み（Stavor）");
    EXPECT_EQ(view.differentIssue, "認証キー内のフォーマットが異なるため正確な発行状況を取得できません。");
    EXPECT_EQ(view.fingerprintUse, "-");
    EXPECT_EQ(view.areaStatus[AreaUArea], "不明");
}

}  // namespace
}  // namespace kav
