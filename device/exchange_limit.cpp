#include "device/exchange_limit.h"

#include <algorithm>
#include <condition_variable>
#include <thread>
#include <vector>

#include "device/stall_limit.h"

namespace tallow {

namespace {

// The stop of the calling thread's exchanges; null: they are bounded in time.
thread_local ExchangeStop* t_stop = nullptr;

}  // namespace

// Ends the exchanges whose time is up, whichever thread runs them: one
// thread for the process, made with the first exchange that needs it, so
// that an exchange costs no thread of its own.
class ExchangeWatcher {
 public:
  // Never destroyed: an exchange may end up to the process's end.
  static ExchangeWatcher& Get() {
    static ExchangeWatcher* const watcher = new ExchangeWatcher;
    return *watcher;
  }

  void Add(ExchangeLimit* limit) {
    {
      std::lock_guard lock(lock_);
      due_.push_back(limit);
    }
    changed_.notify_one();
  }

  // After it returns the watcher does not touch |limit| any more.
  void Remove(ExchangeLimit* limit) {
    std::lock_guard lock(lock_);
    due_.erase(std::remove(due_.begin(), due_.end(), limit), due_.end());
  }

 private:
  using Clock = std::chrono::steady_clock;

  ExchangeWatcher() { std::thread([this] { Run(); }).detach(); }

  void Run() {
    std::unique_lock lock(lock_);
    for (;;) {
      if (due_.empty()) {
        changed_.wait(lock);
        continue;
      }
      const auto first = std::min_element(due_.begin(), due_.end(), [](auto* a, auto* b) {
        return a->deadline_ < b->deadline_;
      });
      ExchangeLimit* limit = *first;
      // A copy: the limit may be gone by the time the wait ends.
      const Clock::time_point deadline = limit->deadline_;
      if (Clock::now() < deadline) {
        changed_.wait_until(lock, deadline);
        continue;
      }
      due_.erase(first);
      std::lock_guard limitLock(limit->lock_);
      limit->RunEnd();
    }
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<ExchangeLimit*> due_;
};

void ExchangeStop::Stop() {
  std::lock_guard lock(lock_);
  stopped_.store(true);
  for (ExchangeLimit* limit : running_) {
    std::lock_guard limitLock(limit->lock_);
    limit->RunEnd();
  }
}

void ExchangeStop::Reset() {
  std::lock_guard lock(lock_);
  stopped_.store(false);
}

ExchangeStopScope::ExchangeStopScope(ExchangeStop& stop) : previous_(t_stop) { t_stop = &stop; }

ExchangeStopScope::~ExchangeStopScope() { t_stop = previous_; }

ExchangeLimit::ExchangeLimit()
    : stop_(t_stop), deadline_(Clock::now() + TransferStallLimit()) {
  if (stop_) {
    std::lock_guard lock(stop_->lock_);
    stop_->running_.push_back(this);
  }
}

ExchangeLimit::~ExchangeLimit() { Finish(); }

bool ExchangeLimit::Over() const {
  if (ended_.load()) return true;
  return stop_ ? stop_->Stopped() : Clock::now() >= deadline_;
}

void ExchangeLimit::RunEnd() {
  if (finished_ || ended_.load() || !end_) return;
  end_();
  ended_.store(true);
}

void ExchangeLimit::EndWith(std::function<void()> end) {
  {
    std::lock_guard lock(lock_);
    if (finished_ || end_) return;
    end_ = std::move(end);
    // A stop that came before |end_| was there found nothing to run.
    if (Over()) {
      RunEnd();
      return;
    }
    if (stop_) return;
    watched_ = true;
  }
  ExchangeWatcher::Get().Add(this);
}

bool ExchangeLimit::Finish() {
  bool watched;
  {
    std::lock_guard lock(lock_);
    finished_ = true;
    watched = watched_;
  }
  if (watched) ExchangeWatcher::Get().Remove(this);
  if (stop_) {
    std::lock_guard lock(stop_->lock_);
    auto& running = stop_->running_;
    running.erase(std::remove(running.begin(), running.end(), this), running.end());
  }
  return ended_.load();
}

}  // namespace tallow
