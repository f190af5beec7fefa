#include "device/exchange_limit.h"

#include <algorithm>

#include "device/stall_limit.h"

namespace tallow {

namespace {

// The stop of the calling thread's exchanges; null: they are bounded in time.
thread_local ExchangeStop* t_stop = nullptr;

}  // namespace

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
  std::lock_guard lock(lock_);
  if (finished_ || end_) return;
  end_ = std::move(end);
  // A stop that came before |end_| was there found nothing to run.
  if (Over()) {
    RunEnd();
  } else if (!stop_) {
    watch_ = std::thread([this] { Watch(); });
  }
}

void ExchangeLimit::Watch() {
  std::unique_lock lock(lock_);
  if (!finishedChanged_.wait_until(lock, deadline_, [this] { return finished_; })) RunEnd();
}

bool ExchangeLimit::Finish() {
  {
    std::lock_guard lock(lock_);
    finished_ = true;
  }
  finishedChanged_.notify_all();
  if (watch_.joinable()) watch_.join();
  if (stop_) {
    std::lock_guard lock(stop_->lock_);
    auto& running = stop_->running_;
    running.erase(std::remove(running.begin(), running.end(), this), running.end());
  }
  return ended_.load();
}

}  // namespace tallow
