#pragma once
// Runs a piece of window work on the window's own thread and waits for it, the
// way a worker thread reaches the controls. A call made on that thread runs
// directly, so the window never waits on itself. Once the window has abandoned
// its workers (it is being destroyed), waiting callers give up and get a
// default value instead of blocking a thread that is joining them.
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <type_traits>

template <typename Fn>
auto CallOnGuiThread(QObject* window, const std::atomic<bool>& abandoned, Fn fn) -> std::invoke_result_t<Fn> {
  using Result = std::invoke_result_t<Fn>;
  if (QThread::currentThread() == window->thread()) return fn();
  if (abandoned) return Result();

  auto promise = std::make_shared<std::promise<Result>>();
  auto future = promise->get_future();
  QMetaObject::invokeMethod(
      window,
      [promise, fn = std::move(fn)]() mutable {
        if constexpr (std::is_void_v<Result>) {
          fn();
          promise->set_value();
        } else {
          promise->set_value(fn());
        }
      },
      Qt::QueuedConnection);
  using namespace std::chrono_literals;
  while (future.wait_for(20ms) != std::future_status::ready)
    if (abandoned) return Result();
  return future.get();
}

// Dispatches the calling thread's events for `milliseconds`, sleeping while
// there are none.
void PumpEventsFor(int milliseconds);
