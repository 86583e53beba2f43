#include "kavsim/kavsim_show.h"

#include "devices/sim/sim_card.h"
#include "devices/sim/sim_qdv.h"
#include "devices/sim/sim_store.h"

#include <cstdio>
#include <string>

namespace kavsim {

namespace {

// A code-page-932 name for the terminal (UTF-8); bytes that do not convert
// are shown as \xNN.
std::string Printable(const Bytes& bytes)
{
    std::string in;
    for (uint8_t b : bytes) {
        if (b == 0) {
            break;
        }
        in += static_cast<char>(b);
    }
    while (!in.empty() && in.back() == ' ') {
        in.pop_back();
    }
    std::string out;
    if (Cp932ToUtf8(in, out)) {
        return out;
    }
    std::string escaped;
    for (char c : in) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
        escaped += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : hex;
    }
    return escaped;
}

std::string JsonText(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out += esc;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

struct AreaView {
    std::string label;
    bool issued = false;
    std::string name;
    std::string version;  // logon area only
    const AreaAuth* auth = nullptr;
};

std::vector<AreaView> Areas(const Card& card)
{
    std::vector<AreaView> areas;
    for (int n = 0; n < 4; ++n) {
        areas.push_back(
            {"std" + std::to_string(n + 1), StdIssued(card, n), Printable(card.stdNames[n]), "", &card.std[n].auth});
    }
    areas.push_back({"logon", LogonIssued(card), "", ToHex(card.logon.version, true), &card.logon.auth});
    areas.push_back({"uarea", UserIssued(card), "", "", &card.user.auth});
    for (int n = 0; n < 3; ++n) {
        areas.push_back(
            {"ext" + std::to_string(n + 1), ExtIssued(card, n), Printable(card.ext[n].name), "", &card.ext[n].auth});
    }
    return areas;
}

int Tries(int tries)
{
    return tries < 0 ? 0 : tries;
}

void PrintJson(const Card& card)
{
    const FingerprintPart& fp = card.fingerprint;
    std::printf("{\"serial\":\"%s\",\"dfinf1\":\"%s\",", SerialText(card.serial).c_str(),
                ToHex(card.dfinf1, true).c_str());
    std::printf(
        "\"fingerprint\":{\"present\":%s,\"created\":%s,\"enrolled\":%s,\"locked\":%s,"
        "\"tries_left\":%d},\"areas\":[",
        fp.present ? "true" : "false", fp.created ? "true" : "false", fp.enrolled ? "true" : "false",
        IsLocked(fp.auth, kIssuer) ? "true" : "false", Tries(fp.auth.issuerTries));
    bool first = true;
    for (const AreaView& a : Areas(card)) {
        std::printf(
            "%s{\"area\":\"%s\",\"issued\":%s,\"name\":%s,\"version\":%s,\"issuer_locked\":%s,"
            "\"issuer_tries_left\":%d,\"owner_locked\":%s,\"owner_tries_left\":%d}",
            first ? "" : ",", a.label.c_str(), a.issued ? "true" : "false", JsonText(a.name).c_str(),
            a.version.empty() ? "null" : JsonText(a.version).c_str(), IsLocked(*a.auth, kIssuer) ? "true" : "false",
            Tries(a.auth->issuerTries), IsLocked(*a.auth, kOwner) ? "true" : "false", Tries(a.auth->ownerTries));
        first = false;
    }
    std::printf("]}\n");
}

std::string LockText(const AreaAuth& auth, int kind)
{
    return IsLocked(auth, kind) ? "locked"
                                : std::to_string(Tries(kind == kIssuer ? auth.issuerTries : auth.ownerTries)) + " left";
}

void PrintText(const Card& card)
{
    const FingerprintPart& fp = card.fingerprint;
    std::printf("serial       %s\n", SerialText(card.serial).c_str());
    std::printf("DFINF1       %s\n", ToHex(card.dfinf1, true).c_str());
    if (fp.present) {
        std::printf("fingerprint  present, first write %s, template %s, issuer password %s\n",
                    fp.created ? "done" : "not done", fp.enrolled ? "stored" : "none",
                    LockText(fp.auth, kIssuer).c_str());
    } else {
        std::printf("fingerprint  none (normal card)\n");
    }
    std::printf("\n%-6s %-7s %-8s %-10s %-10s %s\n", "area", "issued", "version", "issuer", "owner", "name");
    for (const AreaView& a : Areas(card)) {
        std::printf("%-6s %-7s %-8s %-10s %-10s %s\n", a.label.c_str(), a.issued ? "yes" : "no",
                    a.version.empty() ? "-" : a.version.c_str(), LockText(*a.auth, kIssuer).c_str(),
                    LockText(*a.auth, kOwner).c_str(), a.name.c_str());
    }
}

}  // namespace

int ListAdmins()
{
    Qdv qdv;
    {
        DeviceLock lock;
        if (!lock.held() || !LoadQdv(qdv)) {
            std::fprintf(stderr, "kavsim: admin list: there is no QDV in %s (run 'kavsim init')\n",
                         DeviceDir().c_str());
            return 1;
        }
    }
    std::printf("QDV %s (%s)\n", qdv.number.c_str(), qdv.ready ? "ready" : "not ready");
    for (const auto& [id, admin] : qdv.admins) {
        std::printf("%s\n", Printable(id).c_str());
    }
    return 0;
}

int ShowCard(bool json)
{
    Reader reader;
    Card card;
    {
        DeviceLock lock;
        if (!lock.held() || !LoadReader(reader) || reader.card.empty()) {
            std::fprintf(stderr, "kavsim: card show: the reader is empty\n");
            return 1;
        }
        if (!LoadCard(reader.card, card)) {
            std::fprintf(stderr, "kavsim: card show: the card %s cannot be read\n", reader.card.c_str());
            return 1;
        }
    }
    if (json) {
        PrintJson(card);
    } else {
        PrintText(card);
    }
    return 0;
}

}  // namespace kavsim
