// The remote status file as a user's PC leaves it in the check folder: its
// name against the search, its size, and its record deciphered and read.
// The first line of the input is the file's name, the rest its plain record,
// enciphered here under the user's key when it has the record's size, so that
// the reader's parsing sees what the fuzzer chose.

#include "platform/share_folder.h"
#include "remote/remote_check_key.h"
#include "remote/remote_status_file.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace kav;

const QString kUser = QStringLiteral("yamada");

// A check folder in memory holding one file.
class OneFileFolder : public platform::ShareFolder {
public:
    OneFileFolder(QString name, QByteArray data) : m_name(std::move(name)), m_data(std::move(data)) {}
    QString Path() const override { return QStringLiteral("/check"); }
    uint32_t Connect(const QString&, const QString&) override { return 0; }
    uint32_t List(std::vector<platform::ShareEntry>& entries) override
    {
        entries = {{m_name, m_data.size(), false}};
        return 0;
    }
    uint32_t Read(const QString& name, qint64 maxSize, QByteArray& data) override
    {
        if (name != m_name) {
            return platform::share_status::kFileNotFound;
        }
        data = m_data.left(maxSize);
        return 0;
    }
    uint32_t Remove(const QString&) override { return 0; }
    uint32_t Rename(const QString&, const QString&) override { return 0; }
    uint32_t Disconnect() override { return 0; }

private:
    QString m_name;
    QByteArray m_data;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The card-system values are read from a registry file that is never there.
    setenv("KAV_REGISTRY", "/nonexistent/kav-fuzz/registry.reg", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    const QString name = QString::fromUtf8(input.left(newline < 0 ? input.size() : newline));
    const QByteArray plain = newline < 0 ? QByteArray() : input.mid(newline + 1);

    // The record read straight from plain bytes stays inside its fields.
    const StatusRecord direct = ParseStatusRecord(plain);
    if (plain.size() >= kStatusFileSize ? direct.head.size() != 26 : !direct.head.isEmpty()) {
        __builtin_trap();
    }
    if (direct.detail.size() > kStatusDetailSize) {
        __builtin_trap();
    }

    QByteArray file = plain;
    if (plain.size() == kStatusFileSize) {
        QByteArray key;
        QString error;
        if (!DeriveStatusFileKey(kUser, key, error) || Key8Encipher(key, plain, file) != 0) {
            __builtin_trap();
        }
    }
    OneFileFolder folder(name, file);
    const QString prefix = StatusFilePrefix(kUser, QStringLiteral("0123456789abcdef"), QStringLiteral("20240226"));
    // The row's file: its name before the dates is the row's prefix.
    const bool wanted = name.left(name.lastIndexOf(u'(')).compare(prefix, Qt::CaseInsensitive) == 0 &&
                        file.size() == kStatusFileSize && StatusFileNamePattern().match(name).hasMatch();
    for (const bool reading : {false, true}) {
        StatusFileResult result;
        QString error;
        const int rc = ReadStatusFile(folder, kUser, prefix, reading, result, error);
        // An error always says what it was; otherwise the outcome is the file's.
        if (rc != 0) {
            if (rc != 9 || error.isEmpty()) {
                __builtin_trap();
            }
            continue;
        }
        if (!wanted) {
            if (result.outcome != kStatusNoFile || !result.fileName.isEmpty()) {
                __builtin_trap();
            }
            continue;
        }
        if (result.fileName != name) {
            __builtin_trap();
        }
        const int expected = !reading ? kStatusFound : direct.flag != 0 ? kStatusFailed : kStatusUpdated;
        if (result.outcome != expected ||
            result.detail != (expected == kStatusFailed ? direct.detail : QString())) {
            __builtin_trap();
        }
    }
    return 0;
}
