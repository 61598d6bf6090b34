#pragma once
// One running program per user: a lock file in the user's runtime directory,
// held with an advisory lock that the system drops when the holder ends, so a
// crashed instance never blocks the next start.
#include <QString>

class CSingleInstance {
 public:
  // The lock file of the program in the user's runtime directory.
  static QString DefaultLockPath();

  explicit CSingleInstance(const QString& lockPath = DefaultLockPath());
  ~CSingleInstance();
  CSingleInstance(const CSingleInstance&) = delete;
  CSingleInstance& operator=(const CSingleInstance&) = delete;

  // True when this object holds the lock; false when another instance does.
  bool Acquire();

 private:
  QString m_path;
  int m_fd = -1;
};
