// How long one exchange with the device (a listing, image information, a
// deletion, a page) may hold the thread that runs it.
//
// On the user-interface thread the window takes no input while an exchange
// runs, so an exchange there is given up once it has taken the stall time
// (stall_limit.h) as a whole, whatever the rate, and fails as a stalled one
// does. A save's exchanges run on its worker while the progress dialog
// offers Cancel: a page that keeps coming is not cut by its total time
// there, the save's ExchangeStop ends it when the user cancels. Everywhere
// the floor of stall_limit.h holds as well.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

namespace tallow {

class ExchangeLimit;

// Ends the exchanges that another thread runs under an ExchangeStopScope
// of it: the cancel of a save.
class ExchangeStop {
 public:
  ExchangeStop() = default;
  ExchangeStop(const ExchangeStop&) = delete;
  ExchangeStop& operator=(const ExchangeStop&) = delete;

  // Any thread. The exchange under way ends at once (what ends it runs
  // here, on the calling thread), and every later one ends before it sends
  // anything, until Reset.
  void Stop();
  bool Stopped() const { return stopped_.load(); }
  // Lets exchanges run again; called while none runs.
  void Reset();

 private:
  friend class ExchangeLimit;
  std::mutex lock_;
  std::atomic<bool> stopped_{false};
  std::vector<ExchangeLimit*> running_;
};

// While it lives, the exchanges that the calling thread runs have no bound
// on their total time: |stop| ends them instead.
class ExchangeStopScope {
 public:
  explicit ExchangeStopScope(ExchangeStop& stop);
  ~ExchangeStopScope();
  ExchangeStopScope(const ExchangeStopScope&) = delete;
  ExchangeStopScope& operator=(const ExchangeStopScope&) = delete;

 private:
  ExchangeStop* previous_;
};

// One exchange, from its start (the constructor) to its end (Finish or the
// destructor), on the calling thread: bounded by the thread's ExchangeStop
// when it has one, else by the stall time from its start.
class ExchangeLimit {
 public:
  ExchangeLimit();
  ~ExchangeLimit();
  ExchangeLimit(const ExchangeLimit&) = delete;
  ExchangeLimit& operator=(const ExchangeLimit&) = delete;

  // Whether the exchange must be given up: its time is up, or it was stopped.
  bool Over() const;

  // |end| ends the exchange at once from another thread (closes its
  // connection, say). It runs as soon as the exchange must be given up: on
  // the process's watching thread when the time is up, on the thread that
  // stops it, or here and now when that moment has passed already. It runs
  // at most once, and never after Finish has returned.
  void EndWith(std::function<void()> end);

  // The exchange has ended: |end| does not run any more. True when it ran.
  bool Finish();

 private:
  friend class ExchangeStop;
  friend class ExchangeWatcher;
  using Clock = std::chrono::steady_clock;

  // Runs |end_| once, unless the exchange has ended; |lock_| held.
  void RunEnd();

  ExchangeStop* stop_;  // null: bounded by |deadline_|
  Clock::time_point deadline_;
  std::mutex lock_;
  std::function<void()> end_;
  std::atomic<bool> ended_{false};
  bool finished_ = false;
  bool watched_ = false;  // the watching thread knows it
};

}  // namespace tallow
