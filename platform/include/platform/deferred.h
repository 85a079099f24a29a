#pragma once
// Answers that a stand-in service gives later, as the real services answer
// on a later turn of the loop: kept in order until deliver() runs them, or
// run at once when answersAtOnce is set.
#include <deque>
#include <functional>

namespace platform {

class DeferredAnswers {
 public:
  bool answersAtOnce = false;

  void post(std::function<void()> answer) {
    if (answersAtOnce)
      answer();
    else
      pending_.push_back(std::move(answer));
  }
  // Runs the answers waiting now (not those they post in turn); gives how many ran.
  int deliver() {
    std::deque<std::function<void()>> now;
    now.swap(pending_);
    int n = 0;
    for (auto& a : now) {
      a();
      ++n;
    }
    return n;
  }
  std::size_t pending() const { return pending_.size(); }
  void clear() { pending_.clear(); }

 private:
  std::deque<std::function<void()>> pending_;
};

}  // namespace platform
