#pragma once
// The suite's own picture for the version dialog: a card with its chip and
// a key, drawn rather than shipped as a file.

#include <QPixmap>

namespace kav {

// The picture at size x size pixels (device-independent).
[[nodiscard]] QPixmap VersionLogo(int size = 64);

}  // namespace kav
