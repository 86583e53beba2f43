#pragma once
// Reading chosen areas of the card in the reader back into the current
// user's rows (command 310).

#include "card/areas/kav_area_slots.h"

#include <QString>
#include <array>

namespace kav {

using AreaTicks = std::array<bool, 9>;  // std1..std4, logon, uarea, ext1..ext3

struct KeyReadInput {
    AreaTicks ticked{};
    QString issuer;
    QString owner1;
    QString owner2;
};

// The edit a refused input sends the focus to: 0 none, 1 issuer, 2 owner, 3 confirmation.
[[nodiscard]] bool CheckKeyReadInput(const KeyReadInput& input, PasswordBuffers& buffers, int& focus,
                                     QString& message);

// The user row for the command and the ticked areas' tasks.
[[nodiscard]] bool ChooseReadAreas(const AreaTicks& ticked, const PasswordBuffers& buffers, QString& message);

// The ticks the dialog starts with and which items can be ticked, from the
// card's names (in the rows), its kind and its issued bits.
struct ReadAreaItems {
    std::array<QString, 9> texts;
    AreaTicks ticked{};
    AreaTicks enabled{};
};
[[nodiscard]] ReadAreaItems MakeReadAreaItems();

// Opens the card, checks its serial against the user's, reads the chosen
// areas and moves them into the rows. False: `message` says why (empty when
// the result list already showed a failing area).
[[nodiscard]] bool RunKeyRead(const PasswordBuffers& buffers, QString& message);

}  // namespace kav
