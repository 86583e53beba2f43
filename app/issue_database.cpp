#include "app/issue_database.h"

namespace kav {

OpenDatabaseOutcome OpenIssueDatabaseFiles(const QString& path, const std::function<InitialChoices()>&, const QDate&)
{
    OpenDatabaseOutcome out;
    out.path = path;
    return out;
}

void CloseIssueDatabase() {}

std::array<bool, 15> DatabaseColumnFlags()
{
    std::array<bool, 15> flags{};
    const char* defaults = "111000000000011";
    for (size_t i = 0; i < flags.size(); ++i) {
        flags[i] = defaults[i] != '0';
    }
    return flags;
}

bool StoreDatabaseColumnFlags(const std::array<bool, 15>&, QString&)
{
    return true;
}

VersionFlagTexts OpenDatabaseVersionTexts()
{
    return {};
}

PwForceValues DatabasePwForce()
{
    return {};
}

void SetDatabasePwForce(const PwForceValues&) {}

bool LoadDatabaseAreaNames(QString&, bool&)
{
    return true;
}

}  // namespace kav
