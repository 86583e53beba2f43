// kavsim: sets up the simulated card system and looks inside it.
#include "devices/kav_sim_control.h"
#include "kavsim/kavsim_remote.h"
#include "kavsim/kavsim_show.h"
#include "devices/sim/sim_call.h"
#include "devices/sim/sim_store.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace kavsim;

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char* kUsage =
    "Usage: kavsim COMMAND [ARGUMENTS]\n"
    "Sets up and inspects the simulated QDV, card reader and cards in the device\n"
    "folder (KAV_DEVICE_DIR, default $XDG_DATA_HOME/kav-keydesk/devices).\n"
    "\n"
    "Commands:\n"
    "  init [--qdv-number NNNNN]        make the QDV with a fresh secret\n"
    "  qdv-ready on|off                 set the QDV's ready flag\n"
    "  admin add ID PASSWORD            add a B administrator (ID begins \"ZURIV\",\n"
    "                                   at most 8 bytes; password at most 10 bytes)\n"
    "  admin list                       list the B administrators' IDs\n"
    "  card new [--serial HEX16] [--fingerprint] [--queue]\n"
    "                                   make a blank card and put it into the reader\n"
    "                                   (or at the end of the queue)\n"
    "  card insert SERIAL               put a card made earlier into the reader\n"
    "  card queue SERIAL                queue a card made earlier: each time a\n"
    "                                   session closes the next one goes in\n"
    "  card remove                      take the card out of the reader\n"
    "  card show [--json]               the card in the reader, area by area\n"
    "  journal [--clear]                print (or clear) the journal of calls; a\n"
    "                                   running program's last cipher calls show\n"
    "                                   with its next call or when it ends\n"
    "  inject PROCEDURE N STATUS        the N-th next call of PROCEDURE returns\n"
    "                                   STATUS (4 hex digits), or with STATUS\n"
    "                                   \"remove\" the card is taken out just before it\n"
    "                                   (the procedures are listed below)\n"
    "  remote apply FILE.dat [--status-dir DIR] [--password PW] [--key KEY]\n"
    "               [--today YYYYMMDD] [--fail [TEXT]]\n"
    "                                   play the user's PC: apply a remote update\n"
    "                                   file to the card in the reader and leave\n"
    "                                   its status file beside it (or in DIR);\n"
    "                                   --fail writes a failed status without\n"
    "                                   touching the card. Exit 0 applied, 1 failed\n"
    "                                   (status file written), 3 no status file\n"
    "  --help                           this text\n";

// The usage, then the procedures that inject accepts, as the simulator names them.
void PrintHelp()
{
    std::fputs(kUsage, stdout);
    std::fputs("\nProcedures of inject:\n", stdout);
    constexpr size_t kLineWidth = 79;
    std::string line;
    for (int i = 0; const char* name = KavSimProcedureName(i); ++i) {
        if (!line.empty() && line.size() + 1 + std::strlen(name) > kLineWidth) {
            std::printf("%s\n", line.c_str());
            line.clear();
        }
        line += line.empty() ? "  " : " ";
        line += name;
    }
    std::printf("%s\n", line.c_str());
}

int Usage(const std::string& error)
{
    std::fprintf(stderr, "kavsim: %s\nTry 'kavsim --help'.\n", error.c_str());
    return kExitUsage;
}

int Report(int result, const std::string& what)
{
    switch (result) {
        case KAV_SIM_OK:
            return 0;
        case KAV_SIM_EXISTS:
            std::fprintf(stderr, "kavsim: %s: it exists already\n", what.c_str());
            break;
        case KAV_SIM_BAD_ARGUMENT:
            std::fprintf(stderr, "kavsim: %s: invalid argument\n", what.c_str());
            break;
        case KAV_SIM_NO_QDV:
            std::fprintf(stderr, "kavsim: %s: there is no QDV in %s (run 'kavsim init')\n", what.c_str(),
                         DeviceDir().c_str());
            break;
        case KAV_SIM_NO_CARD:
            std::fprintf(stderr, "kavsim: %s: no such card, or no card in the reader\n", what.c_str());
            break;
        default:
            std::fprintf(stderr, "kavsim: %s: cannot read or write %s\n", what.c_str(), DeviceDir().c_str());
            break;
    }
    return kExitFailure;
}

int Init(const std::vector<std::string>& args)
{
    const char* number = nullptr;
    if (args.size() == 2 && args[0] == "--qdv-number") {
        number = args[1].c_str();
    } else if (!args.empty()) {
        return Usage("init takes only --qdv-number NNNNN");
    }
    const int result = KavSimInitQdv(number);
    if (result == KAV_SIM_BAD_ARGUMENT) {
        return Usage("the QDV number must be 5 digits");
    }
    if (result == KAV_SIM_EXISTS) {
        std::fprintf(stderr, "kavsim: init: %s already holds a QDV; it is not overwritten\n", DeviceDir().c_str());
        return kExitFailure;
    }
    return Report(result, "init");
}

int QdvReady(const std::vector<std::string>& args)
{
    if (args.size() != 1 || (args[0] != "on" && args[0] != "off")) {
        return Usage("qdv-ready takes on or off");
    }
    return Report(KavSimSetQdvReady(args[0] == "on"), "qdv-ready");
}

int Admin(const std::vector<std::string>& args)
{
    if (args.size() == 3 && args[0] == "add") {
        const int result = KavSimAddAdmin(args[1].c_str(), args[2].c_str());
        if (result == KAV_SIM_BAD_ARGUMENT) {
            return Usage("the ID must begin with \"ZURIV\" and have at most 8 bytes, the password 1 to 10 bytes");
        }
        return Report(result, "admin add " + args[1]);
    }
    if (args.size() == 1 && args[0] == "list") {
        return ListAdmins();
    }
    return Usage("admin takes 'add ID PASSWORD' or 'list'");
}

int CardCommand(const std::vector<std::string>& args)
{
    if (args.empty()) {
        return Usage("card takes new, insert, queue, remove or show");
    }
    const std::string& what = args[0];
    if (what == "new") {
        std::string serial;
        bool fingerprint = false;
        bool queue = false;
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--serial" && i + 1 < args.size()) {
                serial = args[++i];
            } else if (args[i] == "--fingerprint") {
                fingerprint = true;
            } else if (args[i] == "--queue") {
                queue = true;
            } else {
                return Usage("unknown option of card new: " + args[i]);
            }
        }
        char made[17] = {};
        const int result = KavSimNewCard(serial.empty() ? nullptr : serial.c_str(), fingerprint, queue, made);
        if (result == KAV_SIM_BAD_ARGUMENT) {
            return Usage("the serial must be 16 hexadecimal digits");
        }
        if (result == KAV_SIM_OK) {
            std::printf("%s\n", made);
        }
        return Report(result, "card new");
    }
    if ((what == "insert" || what == "queue") && args.size() == 2) {
        const int result = what == "insert" ? KavSimInsertCard(args[1].c_str()) : KavSimQueueCard(args[1].c_str());
        if (result == KAV_SIM_BAD_ARGUMENT) {
            return Usage("the serial must be 16 hexadecimal digits");
        }
        return Report(result, "card " + what + " " + args[1]);
    }
    if (what == "remove" && args.size() == 1) {
        const int result = KavSimRemoveCard();
        if (result == KAV_SIM_NO_CARD) {
            std::fprintf(stderr, "kavsim: card remove: the reader is empty\n");
            return kExitFailure;
        }
        return Report(result, "card remove");
    }
    if (what == "show" && (args.size() == 1 || (args.size() == 2 && args[1] == "--json"))) {
        return ShowCard(args.size() == 2);
    }
    return Usage("unknown or incomplete card command");
}

int Journal(const std::vector<std::string>& args)
{
    if (args.size() == 1 && args[0] == "--clear") {
        return Report(KavSimClearJournal(), "journal --clear");
    }
    if (!args.empty()) {
        return Usage("journal takes only --clear");
    }
    std::string content;
    if (ReadFile(JournalPath(), content)) {
        std::fputs(content.c_str(), stdout);
    }
    return 0;
}

int Inject(const std::vector<std::string>& args)
{
    if (args.size() != 3) {
        return Usage("inject takes PROCEDURE N STATUS");
    }
    char* end = nullptr;
    const long n = std::strtol(args[1].c_str(), &end, 10);
    if (!end || *end || n < 1 || n > 1000000) {
        return Usage("N must be a whole number of 1 or more");
    }
    const int result = KavSimInject(args[0].c_str(), static_cast<int>(n), args[2].c_str());
    if (result == KAV_SIM_BAD_ARGUMENT) {
        return Usage("unknown procedure '" + args[0] + "' or a status that is not 4 hexadecimal digits or \"remove\"");
    }
    return Report(result, "inject");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return Usage("a command is needed");
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "--help" || command == "-h" || command == "help") {
        PrintHelp();
        return 0;
    }
    for (const std::string& arg : args) {
        if (arg == "--help") {
            PrintHelp();
            return 0;
        }
    }
    if (command == "init") {
        return Init(args);
    }
    if (command == "qdv-ready") {
        return QdvReady(args);
    }
    if (command == "admin") {
        return Admin(args);
    }
    if (command == "card") {
        return CardCommand(args);
    }
    if (command == "journal") {
        return Journal(args);
    }
    if (command == "inject") {
        return Inject(args);
    }
    if (command == "remote") {
        return RemoteCommand(args);
    }
    return Usage("unknown command '" + command + "'");
}
