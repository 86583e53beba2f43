#pragma once
// What the card status dialog shows about the card in the reader: its kind,
// serial number and last update date, each area's state and whether the
// card's issue record agrees with the area names on the card.

#include "card/records/kav_card_records.h"

#include <QByteArray>
#include <QString>
#include <array>

namespace kav {

struct CardStatusView {
    QString cardType;
    QString serialNo;
    QString lastUpdate;
    std::array<QString, kAreaCount> areaStatus;
    std::array<bool, kAreaCount> lockedPanel{};  // the area's panel in the button-face colour
    QString fingerprintUse;
    QString issueStatus;
    QString differentIssue;
};

// Names are the card's names of std1..std4 and ext1..ext3 (code page 932).
[[nodiscard]] CardStatusView MakeCardStatusView(const TKavDfInf1& info, const QString& serialNo,
                                                const std::array<QByteArray, 4>& stdNames,
                                                const std::array<QByteArray, 3>& extNames);

}  // namespace kav
