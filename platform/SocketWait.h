#pragma once
// Waiting on a network socket that another library owns (the records
// database's connection), and a signal with which another thread cuts such a
// wait short. Neither reads nor writes the socket: the owner does, once the
// wait says it may.
#include <chrono>
#include <cstdint>

namespace qx {

enum class SocketWaitEnd {
  Ready,     // the socket can be read (or written), or it failed: the owner's next call tells which
  Woken,     // the wake signal was given
  TimedOut,  // neither within the time
  Failed,    // the system could not wait at all
};

// A flag another thread's WaitSocket sees at once: a pipe on POSIX, a
// loopback datagram socket that sends to itself on Windows (select takes
// sockets only). Signal() is safe from any thread, and it stays signalled.
class WakeSignal {
 public:
  WakeSignal();
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  void Signal();
  // What WaitSocket watches; -1 when the system gave none (a wait then only ends on its own).
  std::intptr_t Handle() const { return m_read; }

 private:
  std::intptr_t m_read = -1;
  std::intptr_t m_write = -1;
};

// Waits until `socket` is ready for reading (or for writing), `wake` (-1: none)
// is signalled, or `timeout` passes; an interrupted wait goes on for the time left.
SocketWaitEnd WaitSocket(std::intptr_t socket, bool forWriting, std::intptr_t wake,
                         std::chrono::milliseconds timeout);

}  // namespace qx
