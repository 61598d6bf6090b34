#include <windows.h>

#include "SingleInstance.h"

QString CSingleInstance::DefaultLockPath() { return QStringLiteral("QX USB Programmer"); }

CSingleInstance::CSingleInstance(const QString& lockPath) : m_path(lockPath) {}

CSingleInstance::~CSingleInstance() {
  if (m_mutex) CloseHandle(m_mutex);
}

bool CSingleInstance::Acquire() {
  if (m_mutex) return true;
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t*>(m_path.utf16()));
  const DWORD error = GetLastError();
  // A mutex of that name that this process may not open is another instance's too.
  if (!mutex) return error != ERROR_ACCESS_DENIED;
  if (error == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return false;
  }
  m_mutex = mutex;  // held until this object ends, or the process does
  return true;
}
