/*
 * Stands in for the database and the progress display when a conversion run is tested. A test
 * fills the registered names and the failure settings before the run, then reads the stored users
 * and the counters afterwards. Calls return 0 on success; a failure that was set up returns 9 and
 * fills the message.
 */
#pragma once
// The conversion run's tests: a target in memory and a progress that counts.

#include "datashift/conversion_run.h"
#include "tests/datashift/fake_catalog.h"

#include <QStringList>
#include <vector>

namespace kav::datashift {

// A target in memory; a user named in failNames cannot be stored.
class MemoryTarget : public ConversionTarget {
public:
    int ListUserNamesAndSerials(NameSet& userNames, NameSet& serials, QString&) override
    {
        for (const auto& name : registeredNames) userNames.Add(name);
        for (const auto& serial : registeredSerials) serials.Add(serial);
        return 0;
    }
    int LoadAreaNames(QString&) override { return 0; }
    AreaNameCatalog& AreaNames() override { return catalog; }
    bool LogonFormat50() const override { return true; }
    int BeginBatch(QString&) override
    {
        inBatch = true;
        return 0;
    }
    int StoreUser(const DbInfoUser& user, QString& message) override
    {
        // Returns before the push_back, so a refused user does not appear in stored.
        if (failNames.contains(user.userName)) {
            message = "disk full";
            return 9;
        }
        stored.push_back(user);
        return 0;
    }
    bool InBatch() const override { return inBatch; }
    int EndBatch(QString& message) override
    {
        // The batch counts as closed even when the commit fails, and stored keeps its users:
        // nothing is rolled back here.
        inBatch = false;
        if (failCommit) {
            message = "commit failed";
            return 9;
        }
        return 0;
    }
    int Optimize(QString&) override
    {
        ++optimized;
        return 0;
    }

    FakeCatalog catalog;
    QStringList registeredNames;
    QStringList registeredSerials;
    QStringList failNames;
    bool failCommit = false;
    bool inBatch = false;
    int optimized = 0;
    std::vector<DbInfoUser> stored;
};

// Separate counters let a test compare how often Begin and End were called.
class CountingProgress : public ConversionProgress {
public:
    void Begin() override { ++begun; }
    void Line() override { ++lines; }
    void End() override { ++ended; }
    int begun = 0;
    int lines = 0;
    int ended = 0;
};

}  // namespace kav::datashift
