// A call that must end within a bound: the transfers that a rule ends early
// would otherwise, when the rule is broken, hold the test for as long as
// the device goes on (minutes, for a trickle). And a wait for a condition,
// given up at its bound.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace tallow::test {

// Runs |call| on a thread of its own and waits for it at most |limit|. A
// call still running then is made to end by |release| (which stops the
// device it waits on, say) and waited for, and the answer is empty; else
// it is what |call| returned. A test that expects an answer fails at the
// bound rather than after the whole transfer.
template <class Call>
std::optional<std::invoke_result_t<Call>> CallWithin(std::chrono::milliseconds limit, Call call,
                                                     const std::function<void()>& release) {
  std::future<std::invoke_result_t<Call>> running = std::async(std::launch::async, std::move(call));
  if (running.wait_for(limit) == std::future_status::ready) return running.get();
  release();
  running.wait();
  return std::nullopt;
}

// Asks |condition| every |every| until it holds (true) or |timeout| has
// passed (false).
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                    std::chrono::milliseconds every = std::chrono::milliseconds(50)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    if (condition()) return true;
    std::this_thread::sleep_for(every);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

}  // namespace tallow::test
