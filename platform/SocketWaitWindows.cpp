// select(), not WSAPoll: WSAPoll never reports a connect that the peer
// refused, so a stopped server would cost a whole timeout instead of none.
#include <winsock2.h>

#include <algorithm>

#include "platform/SocketWait.h"

namespace qx {
namespace {

// Winsock counts its users; the program stays one for its whole life.
bool SocketsReady() {
  static const bool ready = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

}  // namespace

WakeSignal::WakeSignal() {
  if (!SocketsReady()) return;
  const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  // Bound to a port of its own on the loopback address, and connected to it:
  // nobody else can make it readable.
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::closesocket(s);
    return;
  }
  m_read = m_write = static_cast<std::intptr_t>(s);
}

WakeSignal::~WakeSignal() {
  if (m_read >= 0) ::closesocket(static_cast<SOCKET>(m_read));
}

void WakeSignal::Signal() {
  if (m_write >= 0) ::send(static_cast<SOCKET>(m_write), "x", 1, 0);
}

SocketWaitEnd WaitSocket(std::intptr_t socket, bool forWriting, std::intptr_t wake,
                         std::chrono::milliseconds timeout) {
  const SOCKET s = static_cast<SOCKET>(socket);
  fd_set readable, writable, failed;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(s, forWriting ? &writable : &readable);
  FD_SET(s, &failed);  // where a refused connect shows
  if (wake >= 0) FD_SET(static_cast<SOCKET>(wake), &readable);
  const auto ms = std::max<std::int64_t>(timeout.count(), 0);
  timeval limit{static_cast<long>(ms / 1000), static_cast<long>(ms % 1000 * 1000)};
  const int ready = ::select(0, &readable, &writable, &failed, &limit);
  if (ready == SOCKET_ERROR) return SocketWaitEnd::Failed;
  if (ready == 0) return SocketWaitEnd::TimedOut;
  if (wake >= 0 && FD_ISSET(static_cast<SOCKET>(wake), &readable)) return SocketWaitEnd::Woken;
  return SocketWaitEnd::Ready;
}

}  // namespace qx
