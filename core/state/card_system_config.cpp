/*
 * Supplies the card system's labels, names and keys from a table of defaults that registry strings
 * may replace one by one. Each row of kSettings ties a registry name to a field, a default and a
 * required form, and Parse applies the same check to defaults and overrides. CardSystem loads the
 * values once on first use and then returns the same object until ReloadCardSystemConfig
 * overwrites it.
 */
#include "core/state/card_system_config.h"

#include <optional>

#include "platform/registry.h"

namespace kav {
namespace {

enum class Form { Ascii, Hex };

struct Setting {
    const char* name;
    // Pointer to member, which lets one loop fill every field listed in the table; a field without
    // a row would stay empty.
    QByteArray CardSystemConfig::*field;
    const char* value;  // the card system's value
    Form form;
    // For Form::Hex the text is twice this long: 8 bytes are given as 16 digits.
    int length;  // in bytes of the stored value
};

// clang-format off
const Setting kSettings[] = {
    {"StartupKeyLabel",       &CardSystemConfig::StartupKeyLabel,       "ZV_M_OB8",         Form::Ascii, 8},
    {"PasswordTag",           &CardSystemConfig::PasswordTag,           "WUPO",             Form::Ascii, 4},
    {"PasswordKeyName",       &CardSystemConfig::PasswordKeyName,       "QOVELTAP",         Form::Ascii, 8},
    {"RemoteKeyName",         &CardSystemConfig::RemoteKeyName,         "SsmtasET",         Form::Ascii, 8},
    {"RegistrationFileKey",   &CardSystemConfig::RegistrationFileKey,   "3e91c04d7a62f815", Form::Hex,   8},
    {"FactoryIssuerPassword", &CardSystemConfig::FactoryIssuerPassword, "QX-PR-MT",         Form::Ascii, 8},
    {"FactoryOwnerPassword",  &CardSystemConfig::FactoryOwnerPassword,  "QX-PR-WB",         Form::Ascii, 8},
    {"DataKeyLabel",          &CardSystemConfig::DataKeyLabel,          "QWMTX_P7",         Form::Ascii, 8},
    {"DataKeyName",           &CardSystemConfig::DataKeyName,           "K_PLN_93",         Form::Ascii, 8},
    {"KeyFileLabel",          &CardSystemConfig::KeyFileLabel,          "QURVNOB5",         Form::Ascii, 8},
    {"RemoteCheckKey",        &CardSystemConfig::RemoteCheckKey,        "TOVBELQE",         Form::Ascii, 8},
    {"BackupCredentialKey",   &CardSystemConfig::BackupCredentialKey,   "WEMNASDO",         Form::Ascii, 8},
    {"IssuerPasswordBase",    &CardSystemConfig::IssuerPasswordBase,    "QUILTVAN-MORBELZ", Form::Ascii, 16},
};
// clang-format on

bool IsPrintableAscii(const QString& text)
{
    for (const QChar c : text) {
        // The range starts at 0x21, so a blank is refused too.
        if (c.unicode() < 0x21 || c.unicode() > 0x7E) {
            return false;
        }
    }
    return true;
}

bool IsHexDigits(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F'))) {
            return false;
        }
    }
    return true;
}

// The bytes of a text in the setting's form, or nothing when it does not fit.
std::optional<QByteArray> Parse(const Setting& setting, const QString& text)
{
    switch (setting.form) {
        case Form::Ascii:
            if (text.size() == setting.length && IsPrintableAscii(text)) {
                return text.toLatin1();
            }
            break;
        case Form::Hex:
            if (text.size() == 2 * setting.length && IsHexDigits(text)) {
                // fromHex skips characters that are not hexadecimal digits, so without the check
                // before it a mistyped value could come out shorter than required.
                return QByteArray::fromHex(text.toLatin1());
            }
            break;
    }
    return std::nullopt;
}

CardSystemConfig& Current()
{
    static CardSystemConfig config = LoadCardSystemConfig();
    return config;
}

}  // namespace

CardSystemConfig DefaultCardSystemConfig()
{
    CardSystemConfig config;
    for (const Setting& setting : kSettings) {
        // Dereferenced without a test, so each default in the table must fit its own form and
        // length.
        config.*setting.field = *Parse(setting, QString::fromLatin1(setting.value));
    }
    return config;
}

CardSystemConfig LoadCardSystemConfig()
{
    CardSystemConfig config = DefaultCardSystemConfig();
    platform::RegistryKey key;
    if (!platform::Registry().OpenKey(QString::fromLatin1(kCardSystemKey), platform::kKeyRead, &key).Ok()) {
        // A key that cannot be opened is not an error; the defaults apply.
        return config;
    }
    for (const Setting& setting : kSettings) {
        if (const std::optional<QString> text = key.ReadString(QString::fromLatin1(setting.name))) {
            // A rejected override affects its own field only, and the remaining rows are still
            // read.
            if (std::optional<QByteArray> value = Parse(setting, *text)) {
                config.*setting.field = *value;
            }
        }
    }
    return config;
}

const CardSystemConfig& CardSystem()
{
    return Current();
}

void ReloadCardSystemConfig()
{
    // Assigns into the existing object, so references obtained earlier from CardSystem show the
    // new values.
    Current() = LoadCardSystemConfig();
}

}  // namespace kav
