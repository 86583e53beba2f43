#include "tests/support/hang_guard.h"

#include <cstdio>
#include <cstdlib>

namespace kav::test {

HangGuard::HangGuard(std::chrono::seconds limit, std::string what)
    : m_watch([this, limit, what = std::move(what)] {
          std::unique_lock lock(m_mutex);
          if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
              std::fprintf(stderr, "HANG: %s did not finish within %lld s; the test program ends\n", what.c_str(),
                           static_cast<long long>(limit.count()));
              std::fflush(stderr);
              std::_Exit(3);
          }
      })
{
}

HangGuard::~HangGuard()
{
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_done.notify_all();
    m_watch.join();
}

}  // namespace kav::test
