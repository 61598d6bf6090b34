#pragma once
// No file of this process may grow past a few bytes while this lives, as a
// full disk looks to a writer. Windows has no such limit (kAvailable false).
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

namespace qx::test {

#ifdef _WIN32
class FileSizeLimit {
 public:
  static constexpr bool kAvailable = false;
  explicit FileSizeLimit(unsigned long) {}
  bool Active() const { return false; }
};
#else
class FileSizeLimit {
 public:
  static constexpr bool kAvailable = true;
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_old);
    m_oldHandler = signal(SIGXFSZ, SIG_IGN);  // a failed write instead of the end of the process
    struct rlimit tiny = m_old;
    tiny.rlim_cur = bytes;
    m_active = setrlimit(RLIMIT_FSIZE, &tiny) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    signal(SIGXFSZ, m_oldHandler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool Active() const { return m_active; }

 private:
  struct rlimit m_old {};
  void (*m_oldHandler)(int) = nullptr;
  bool m_active = false;
};
#endif

}  // namespace qx::test
