/*
 * Takes an exclusive flock on the lock file to learn whether another instance runs; the descriptor
 * stays open in m_fd, since closing it gives the lock up.
 */
#include "SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString CSingleInstance::DefaultLockPath() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  return dir + QStringLiteral("/QX USB Programmer.lock");
}

CSingleInstance::CSingleInstance(const QString& lockPath) : m_path(lockPath) {}

CSingleInstance::~CSingleInstance() {
  if (m_fd >= 0) ::close(m_fd);
}

bool CSingleInstance::Acquire() {
  if (m_fd >= 0) return true;
  const QByteArray path = QFile::encodeName(m_path);
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // Without a lock file to hold, a second instance cannot be told apart: run.
  if (fd < 0) return true;
  // LOCK_NB makes the call fail at once when the lock is held, instead of waiting for its holder.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  m_fd = fd;
  return true;
}
