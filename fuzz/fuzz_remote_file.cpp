// A remote update file as the user's PC reads it (kavsim remote apply): its
// three cipher layers taken off, the format mark and dates checked against
// the name and the day, both blocks deciphered under the execution password
// and checked against the name, then every area's command and record and the
// trailer loaded for the card engine. The card itself is not touched.
//
// The file is 14.5 KB, more than the fuzzer's inputs, so an input is an edit
// of a valid file: the first byte chooses the format (bit 0: 50), whether the
// edits go to the plain content, enciphered afterwards, or to the enciphered
// file as it lies on disk (bit 1), and whether the file loses its last byte
// (bit 2); the rest are patches of a 16-bit offset, a length byte and that
// many bytes.

#include "card/areas/kav_area_commands.h"
#include "card/records/kav_carvo_state.h"
#include "card/remote_file/kav_remote_blocks.h"
#include "card/remote_file/kav_remote_file.h"
#include "core/binding/kav_first.h"
#include "core/state/card_system_config.h"
#include "devices/kav_sim_control.h"
#include "remote/user_pc/remote_update_read.h"

#include <QByteArray>
#include <QDate>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using namespace kav;

const QByteArray kKey = "0123456789ABCDEF";
const QByteArray kPassword = "exec-pw";
const UpdateFileName kName{QStringLiteral("yamada"), QStringLiteral("0123456789ABCDEF"), QStringLiteral("20260301"),
                           QStringLiteral("20260307")};
const QDate kToday(2026, 3, 3);

// The simulated devices' folder, kept for the whole run.
QTemporaryDir* gDevices = nullptr;
QByteArray gPlain[2];
QByteArray gEnciphered[2];

// The plain file of a user without area commands, valid for kName.
QByteArray PlainFile(bool f50)
{
    QByteArray main(RemoteBlockSize(f50), '\0');
    std::memcpy(main.data(), "yamada", 6);
    std::memcpy(main.data() + 21, kKey.constData(), 16);
    return BuildRemoteOuterHead("20260301", "7", f50) + main + QByteArray(main.size(), '\0');
}

// The layers a written file carries, as the administrator's side puts them on.
bool Encipher(QByteArray& file, bool f50)
{
    const int length = RemoteBlockSize(f50);
    QByteArray main = file.mid(kRemoteOuterHead, length);
    QByteArray second = file.mid(kRemoteOuterHead + length, length);
    QString message;
    if (!RemoteCipherLayer(main, kPassword, kRemoteLocMainBlock, message) ||
        !RemoteCipherLayer(second, kPassword, kRemoteLocSecondBlock, message)) {
        return false;
    }
    file = file.left(kRemoteOuterHead) + main + second;
    return RemoteCipherLayer(file, kKey, kRemoteLocOuterKey, message) &&
           RemoteCipherLayer(file, CardSystem().RemoteKeyName, kRemoteLocOuterName, message);
}

bool KnownCommand(uint32_t command)
{
    return command == kAreaCmdNone || command == kAreaCmdPassChange || command == kAreaCmdIssue ||
           command == kAreaCmdUpdate || command == kAreaCmdDelete;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("KAV_REGISTRY", "/nonexistent/kav-fuzz/registry.reg", 1);
    gDevices = new QTemporaryDir();
    setenv("KAV_DEVICE_DIR", gDevices->path().toLocal8Bit().constData(), 1);
    if (KavSimInitQdv("12345") != KAV_SIM_OK || !LoadAllKavDlls()) {
        return 1;
    }
    for (const bool f50 : {false, true}) {
        gPlain[f50] = PlainFile(f50);
        gEnciphered[f50] = gPlain[f50];
        if (!Encipher(gEnciphered[f50], f50)) {
            return 1;
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const bool f50 = (data[0] & 1) != 0;
    const bool onDisk = (data[0] & 2) != 0;
    QByteArray file = onDisk ? gEnciphered[f50] : gPlain[f50];
    bool edited = false;
    for (std::size_t i = 1; i + 3 <= size;) {
        const int offset = (data[i] << 8 | data[i + 1]) % int(file.size());
        const std::size_t length = std::min<std::size_t>(data[i + 2], size - i - 3);
        for (std::size_t k = 0; k < length && offset + int(k) < file.size(); ++k) {
            edited = edited || file[offset + int(k)] != char(data[i + 3 + k]);
            file[offset + int(k)] = char(data[i + 3 + k]);
        }
        i += 3 + length;
    }
    if (!onDisk && !Encipher(file, f50)) {
        __builtin_trap();
    }
    const bool cut = (data[0] & 4) != 0;
    if (cut) {
        file.chop(1);
    }

    RemoteUpdateContent content;
    QString detail;
    const bool ok = ReadRemoteUpdateData(file, kName, kKey, kPassword, kToday, content, detail);
    // A refusal always says why; the file as written is always read; a cut
    // file never is.
    if (ok == !detail.isEmpty() || (!edited && !cut && !ok) || (cut && ok)) {
        __builtin_trap();
    }
    if (!ok) {
        return 0;
    }
    if (content.format50 != f50 || content.main.size() != RemoteBlockSize(f50) ||
        content.second.size() != RemoteBlockSize(f50)) {
        __builtin_trap();
    }
    LoadAreaState(content.main, content.second, content.format50);
    (void)LoadTrailer(content.main, content.format50);
    for (int area = 0; area < kAreaCount; ++area) {
        if (!KnownCommand(AreaCommands[area])) {
            __builtin_trap();
        }
    }
    return 0;
}
