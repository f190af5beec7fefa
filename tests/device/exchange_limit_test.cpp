// When an exchange with the device is given up early, and what ends it:
// after the stall time as a whole on a thread without a stop (the
// user-interface thread), when its stop comes on a thread under one (a
// save's worker). Each case waits for what it looks at, with a bound.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "device/exchange_limit.h"
#include "support/bounded_call.h"
#include "support/scoped_env.h"

namespace tallow {
namespace {

using std::chrono::seconds;

// The time is up: the end runs once, on a thread of the limit's own, or
// inside EndWith when the time was up before it was given.
TEST(ExchangeLimitTest, WithoutAStopTheEndRunsOnceTheStallTimeHasPassed) {
  const test::ScopedEnv stall("KIVOR_STALL_TIMEOUT_MS", "50");
  ExchangeLimit limit;
  std::promise<std::thread::id> ranOn;
  std::atomic<bool> inEndWith{true};
  std::atomic<bool> ranInEndWith{false};
  std::atomic<int> runs{0};
  limit.EndWith([&] {
    ++runs;
    ranInEndWith = inEndWith.load();
    ranOn.set_value(std::this_thread::get_id());
  });
  inEndWith = false;
  std::future<std::thread::id> ended = ranOn.get_future();
  ASSERT_EQ(ended.wait_for(seconds(30)), std::future_status::ready);
  if (ended.get() == std::this_thread::get_id()) {
    EXPECT_TRUE(ranInEndWith);
  }
  EXPECT_TRUE(limit.Over());
  EXPECT_TRUE(limit.Finish());
  EXPECT_EQ(runs, 1);
}

// An exchange over before its time: the end never runs, also not later.
TEST(ExchangeLimitTest, AFinishedExchangeIsNeverEnded) {
  ExchangeLimit limit;  // 30 s
  bool ran = false;
  limit.EndWith([&] { ran = true; });
  EXPECT_FALSE(limit.Over());
  EXPECT_FALSE(limit.Finish());
  EXPECT_FALSE(ran);
}

// Under a scope, the time is no bound: the stop is. It runs the end on the
// thread that stops, at once; an exchange begun while stopped is over from
// its start and its end runs as it is given; after Reset exchanges run
// again. Outside the scope the time bounds them again.
TEST(ExchangeLimitTest, UnderAScopeTheStopEndsTheExchange) {
  const test::ScopedEnv stall("KIVOR_STALL_TIMEOUT_MS", "1");
  ExchangeStop stop;
  {
    const ExchangeStopScope exchanges(stop);
    ExchangeLimit limit;
    std::thread::id ranOn;
    limit.EndWith([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_FALSE(limit.Over());
    std::thread canceller([&] { stop.Stop(); });
    const std::thread::id cancellerId = canceller.get_id();
    canceller.join();
    EXPECT_EQ(ranOn, cancellerId);
    EXPECT_TRUE(limit.Over());
    EXPECT_TRUE(limit.Finish());

    ExchangeLimit later;
    EXPECT_TRUE(later.Over());
    bool ran = false;
    later.EndWith([&] { ran = true; });
    EXPECT_TRUE(ran);

    stop.Reset();
    ExchangeLimit again;
    EXPECT_FALSE(again.Over());
  }
  ExchangeLimit unscoped;
  EXPECT_TRUE(test::WaitFor([&] { return unscoped.Over(); }, seconds(30), std::chrono::milliseconds(5)));
}

// A stop that comes while no exchange runs ends none: an exchange finished
// before it keeps its end unrun.
TEST(ExchangeLimitTest, AStopAfterTheExchangeEndsNothing) {
  ExchangeStop stop;
  const ExchangeStopScope exchanges(stop);
  bool ran = false;
  {
    ExchangeLimit limit;
    limit.EndWith([&] { ran = true; });
    EXPECT_FALSE(limit.Finish());
  }
  stop.Stop();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace tallow
