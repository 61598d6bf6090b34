#pragma once
// One running program per user: a lock file in the user's runtime directory,
// held with an advisory lock that the system drops when the holder ends, so a
// crashed instance never blocks the next start. On Windows the lock is the
// named mutex "QX USB Programmer" of the user's session, which the system
// likewise closes with its holder (SingleInstanceWindows.cpp).
#include <QString>

class CSingleInstance {
 public:
  // The lock file of the program in the user's runtime directory; on Windows the mutex's name.
  static QString DefaultLockPath();

  explicit CSingleInstance(const QString& lockPath = DefaultLockPath());
  ~CSingleInstance();
  CSingleInstance(const CSingleInstance&) = delete;
  CSingleInstance& operator=(const CSingleInstance&) = delete;

  // True when this object holds the lock; false when another instance does.
  bool Acquire();

 private:
  QString m_path;
#ifdef _WIN32
  void* m_mutex = nullptr;
#else
  int m_fd = -1;
#endif
};
