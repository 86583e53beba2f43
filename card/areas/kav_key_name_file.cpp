/*
 * Enciphers ten name slots into the 148 bytes of a key-name file and back, and makes and checks
 * the area names such files carry. Encoding and decoding derive the same key from the area name
 * held in the record. The file stores the cipher block and its value but not that name, so after
 * ReadKeyNameFile the caller has to put the name into the record, for example from
 * AreaNameOfKeyNameFile, before decoding. The remaining functions are text rules for file names
 * and for the key-name edits.
 */
#include "card/areas/kav_key_name_file.h"

#include "card/areas/kav_area_common.h"
#include "core/binding/kav_lib.h"
#include "core/state/card_system_config.h"
#include "core/state/kav_global.h"
#include "core/text/code_page.h"
#include "core/text/norlo_utils.h"
#include "platform/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>
#include <cstring>

namespace kav {
namespace {

constexpr uint32_t kEncodeGroup = 0x0B000000;
constexpr uint32_t kDecodeGroup = 0x0C000000;
constexpr uint32_t kAreaNameBad = 0x8056;
constexpr uint32_t kKeyNameTooLong = 0x8060;

// Key 2 of the chain: the area name enciphered under key 1, which is the
// key-file label enciphered under the start-up key value.
bool MakeAreaKey(const char (&areaName)[kKeyNameSlot], uint8_t (&key2)[16], AreaResult& r, int step1, int step2)
{
    // The label is brought to exactly 8 bytes: a longer one is cut, and "ABC" becomes those three
    // bytes and five zeros. The step numbers are parameters because encoding has two checks of its
    // own first (so 3 and 4 here), while decoding begins with the keys (1 and 2).
    const QByteArray label = CardSystem().KeyFileLabel.left(8).leftJustified(8, '\0');
    uint8_t key1[8] = {};
    uint32_t unused = 0;
    const CardCall first = CallKwt(proc::KavIcEncodeDataAnyKey, reinterpret_cast<const uint8_t*>(gStartupKeyId), 8,
                                   reinterpret_cast<const uint8_t*>(label.constData()), key1, &unused);
    if (!first.ok) {
        r.Card(step1, first);
        return false;
    }
    // The length is the whole 16-byte slot, so the zero padding after a short name is part of what
    // makes key 2.
    const CardCall second = CallKwt(proc::KavIcEncodeDataAnyKey, static_cast<const uint8_t*>(key1), 16,
                                    reinterpret_cast<const uint8_t*>(areaName), key2, &unused);
    if (!second.ok) {
        r.Card(step2, second);
        return false;
    }
    return true;
}

}  // namespace

// Refusals at steps 1 and 2 leave the caller's record as it was. It is reset after them, so a
// failure from step 3 on leaves it partly filled.
uint32_t EncodeKeyNameData(const KeyNameSlots& input, TKavKeyNameRec& record)
{
    AreaResult r(kEncodeGroup);
    const QByteArray& area = input[0];
    if (area.isEmpty() || area.size() > kKeyNameSlot) {
        return r.Check(1, kAreaNameBad);
    }
    // Zeroed first, so a short name ends in zeros, by which decoding finds its end; an empty name
    // is accepted as a zero slot. Name i starts at 16 * i: name 8 takes bytes 128 to 143, the last
    // of the block.
    uint8_t names[kKeyNameBlock] = {};
    for (int i = 0; i < 9; ++i) {
        const QByteArray& name = input[std::size_t(i) + 1];
        if (name.size() > kKeyNameSlot) {
            return r.Check(2, kKeyNameTooLong);
        }
        std::memcpy(names + kKeyNameSlot * i, name.constData(), std::size_t(name.size()));
    }
    record = TKavKeyNameRec{};
    std::memcpy(record.areaName, area.constData(), std::size_t(area.size()));
    uint8_t key2[16] = {};
    // The key is made from the record's copy, not from input[0], because 16 bytes are read and the
    // input text may be shorter.
    if (!MakeAreaKey(record.areaName, key2, r, 3, 4)) {
        return ResultValue();
    }
    const CardCall call = CallKwt(proc::KavIcEncodeDataAnyKey, static_cast<const uint8_t*>(key2), kKeyNameBlock,
                                  static_cast<const uint8_t*>(names), record.block, &record.value);
    if (!call.ok) {
        return r.Card(5, call);
    }
    return 0;
}

// The output slots are written after the last call has succeeded, so a failure leaves them
// unchanged.
uint32_t DecodeKeyNameData(const TKavKeyNameRec& record, KeyNameSlots& output)
{
    AreaResult r(kDecodeGroup);
    uint8_t key2[16] = {};
    if (!MakeAreaKey(record.areaName, key2, r, 1, 2)) {
        return ResultValue();
    }
    uint8_t names[kKeyNameBlock] = {};
    const CardCall call = CallKwt(proc::KavIcDecodeDataAnyKey, static_cast<const uint8_t*>(key2), kKeyNameBlock,
                                  static_cast<const uint8_t*>(record.block), names, 0, record.value);
    if (!call.ok) {
        return r.Card(3, call);
    }
    // A 16-byte name fills its slot with no zero after it, so the search for the end has to stop
    // at the slot size.
    const auto slotText = [](const char* bytes) {
        return QByteArray(bytes, qsizetype(strnlen(bytes, kKeyNameSlot)));
    };
    output[0] = slotText(record.areaName);
    for (int i = 0; i < 9; ++i) {
        output[std::size_t(i) + 1] = slotText(reinterpret_cast<const char*>(names) + kKeyNameSlot * i);
    }
    return 0;
}

QString KeyNameFilePath(const QString& folder, const QString& areaName)
{
    // On Windows the folder "C:\keys" and the area "A1" give "C:/keys/KAV_A1.kvk", with or without
    // a separator at the folder's end.
    QString path = QDir::fromNativeSeparators(folder);
    if (!path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
    }
    return path + QStringLiteral("KAV_") + areaName + QStringLiteral(".kvk");
}

QString AreaNameOfKeyNameFile(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // Cuts by position, 4 characters at each end, without comparing them: "KAV_A1.kvk" has 10, so
    // mid(4, 2) gives "A1". With 8 or fewer nothing is left for a name, and the empty result fails
    // IsUsableAreaName.
    return name.size() <= 8 ? QString() : name.mid(4, name.size() - 8);
}

bool WriteKeyNameFile(const QString& path, const TKavKeyNameRec& record, QString& message)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        message = QStringLiteral("キー名称ファイルの作成に失敗しました。");
        return false;
    }
    QByteArray bytes(reinterpret_cast<const char*>(record.block), kKeyNameBlock);
    char value[4];
    // The value follows the block at offset 144, low byte first on every host: 0x01020304 is
    // stored as 04 03 02 01.
    qToLittleEndian(record.value, value);
    bytes.append(value, 4);
    // Without a successful commit the target keeps its old content, and QSaveFile drops the
    // temporary file.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        message = QStringLiteral("キー名称ファイルの書き込みに失敗しました。");
        return false;
    }
    return true;
}

bool ReadKeyNameFile(const QString& path, TKavKeyNameRec& record, QString& message)
{
    // Never waited for: a FIFO, a device or a folder is refused at once.
    QFile file;
    if (platform::OpenRegularFile(path, file) != platform::RegularFile::Opened) {
        message = QStringLiteral("キー名称ファイルのオープンに失敗しました。");
        return false;
    }
    char bytes[kKeyNameFileSize];
    // A shorter file is refused before the record is touched; bytes beyond the 148th are not
    // looked at.
    if (file.read(bytes, kKeyNameFileSize) != kKeyNameFileSize) {
        message = QStringLiteral("キー名称ファイルのデータの読み込みに失敗しました。");
        return false;
    }
    std::memcpy(record.block, bytes, kKeyNameBlock);
    record.value = qFromLittleEndian<uint32_t>(bytes + kKeyNameBlock);
    return true;
}

QString CheckKeyNameAreaName(const QString& areaName)
{
    if (DisplayWidth(areaName, false) > kKeyNameSlot) {
        return QStringLiteral("エリア名称の文字数が上限を超えています。\r\n"
                              "全角8桁(半角16桁相当)以内のエリア名称を設定してください。");
    }
    // The name becomes part of a file name, so path separators and wildcards cannot be in it. An
    // empty name passes here but not in IsUsableAreaName.
    static const QString forbidden = QStringLiteral("\\/:,;*?\"<>|");
    for (const QChar c : areaName) {
        if (forbidden.contains(c)) {
            return QStringLiteral("エリア名称に \\ / : , ; * ? \" < > | "
                                  "のいずれかが含まれているため、キー名称ファイルを作成できません。");
        }
    }
    return QString();
}

bool IsUsableAreaName(const QString& areaName)
{
    const std::optional<QByteArray> bytes = EncodeCodePage(areaName, kCodePageAnsi);
    return bytes && !bytes->isEmpty() && bytes->size() <= kKeyNameSlot;
}

QString InitialKeyName(int index)
{
    return QStringLiteral("共有キー") + QString::number(index);
}

bool KeyNameIsGrey(int index, const QString& text, bool changed)
{
    // The text alone does not decide: "共有キー3" typed by the user into edit 3 counts as changed and
    // is not grey.
    return !changed && text == InitialKeyName(index);
}

}  // namespace kav
