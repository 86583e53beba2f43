#pragma once
// An in-process QDV behind the procedure cells, for tests that need to see
// every call the engine makes and to make any one of them fail: a journal of
// procedure names and a status to return on the n-th call of a procedure.

#include <QByteArray>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kav::test {

struct FakeQdvState {
    QByteArray number = "Q0042";
    QByteArray secret = "fake-secret";
    std::map<QByteArray, QByteArray> admins{{"ZURIV001", "pass0001"}};
    char siosError[3] = "00";  // bytes 2 and 3 of the sios buffer
    bool ready = true;
    std::vector<std::string> journal;
    // procedure -> {call number (1-based) that fails, status text}
    std::map<std::string, std::pair<int, QByteArray>> failures;
    std::map<std::string, int> calls;
    // label and key name of every KavQdvDataKeyCreate call, in order
    std::vector<std::pair<QByteArray, QByteArray>> dataKeyInputs;
    int emergencyStatus = 0;
    // Runs inside KavQdvCheckOperatorPassword, while the caller is busy.
    std::function<void()> onCheck;

    void FailOn(const std::string& procedure, int nthCall, const QByteArray& status)
    {
        failures[procedure] = {nthCall, status};
    }
    int Count(const std::string& procedure) const;
};

// Installs the fake in the QDV and emergency-password cells for the life of
// the object and puts the earlier cells back afterwards.
class ScopedFakeQdv {
    struct Saved;
    std::unique_ptr<Saved> m_saved;  // first: `state` lives in it

public:
    ScopedFakeQdv();
    ~ScopedFakeQdv();
    ScopedFakeQdv(const ScopedFakeQdv&) = delete;
    ScopedFakeQdv& operator=(const ScopedFakeQdv&) = delete;

    FakeQdvState& state;
};

}  // namespace kav::test
