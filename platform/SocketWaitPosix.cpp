/*
 * Builds the wake signal from a pipe and the wait from poll() on the socket and, when there is
 * one, the pipe's read end. Signal writes a byte that WaitSocket leaves unread, so the pipe stays
 * readable for later waits too.
 */
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/SocketWait.h"

namespace qx {

WakeSignal::WakeSignal() {
  int fds[2];
  if (::pipe(fds) != 0) return;
  for (const int fd : fds) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  m_read = fds[0];
  m_write = fds[1];
}

WakeSignal::~WakeSignal() {
  if (m_read >= 0) ::close(static_cast<int>(m_read));
  if (m_write >= 0) ::close(static_cast<int>(m_write));
}

void WakeSignal::Signal() {
  if (m_write >= 0) (void)!::write(static_cast<int>(m_write), "x", 1);
}

SocketWaitEnd WaitSocket(std::intptr_t socket, bool forWriting, std::intptr_t wake,
                         std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  pollfd fds[2] = {{static_cast<int>(socket), static_cast<short>(forWriting ? POLLOUT : POLLIN), 0},
                   {static_cast<int>(wake), POLLIN, 0}};
  while (true) {
    // Measured anew from the fixed deadline, so interruptions do not lengthen the wait. Rounding
    // up makes 0.4 ms a 1 ms poll instead of an early timeout.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    const int ready = ::poll(fds, wake < 0 ? 1 : 2, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return SocketWaitEnd::Failed;
    if (ready == 0) return SocketWaitEnd::TimedOut;
    // A wake wins when the socket is ready as well.
    return wake >= 0 && fds[1].revents != 0 ? SocketWaitEnd::Woken : SocketWaitEnd::Ready;
  }
}

}  // namespace qx
