#include "core/state/password_buffers.h"

#include <initializer_list>

namespace kav {
namespace {

PasswordBuffers gKeptPasswords[3];

}  // namespace

void PasswordBuffers::Clear()
{
    // Volatile writes so the clearing is not dropped as a dead store.
    for (char* buffer : {currentIssuer, newIssuer, owner}) {
        volatile char* p = buffer;
        for (int i = 0; i < 17; ++i) {
            p[i] = 0;
        }
    }
}

PasswordBuffers& KeptPasswords(PasswordDialog dialog)
{
    return gKeptPasswords[static_cast<int>(dialog)];
}

void ForgetKeptPasswords()
{
    for (PasswordBuffers& kept : gKeptPasswords) {
        kept.Clear();
    }
}

}  // namespace kav
