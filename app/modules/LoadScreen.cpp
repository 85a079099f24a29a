/*
 * Runs a wait as an indicator, a flag and timers. Timer handles mean something only in the runtime
 * that made them, so showWait notes that runtime's serial and ownRuntime guards the cancelling. A
 * wait that times out ends through the same hideWait as a normal one.
 */
#include "modules/LoadScreen.h"

#include <cmath>

#include "modules/I18N.h"
#include "modules/Popup.h"
#include "platform/analytics.h"
#include "platform/native.h"
#include "platform/runtime.h"

namespace vantor {

bool LoadScreen::ownRuntime() const { return platform::hasRuntime() && platform::runtime().serial() == runtimeSerial_; }

void LoadScreen::release() {
  if (ownRuntime()) {
    platform::timer::cancel(timeout_);
    for (auto h : starts_) platform::timer::cancel(h);
  }
  // The indicator is touched only if a wait is on.
  if (waiting_) platform::native().setActivityIndicator(false);
  timeout_ = {};
  starts_.clear();
  waiting_ = false;
}

void LoadScreen::cancelTimeout() {
  if (timeout_ && ownRuntime()) platform::timer::cancel(timeout_);
  timeout_ = {};
}

void LoadScreen::showWait(std::optional<double> timeoutSeconds, std::function<void()> startFn,
                          std::function<void()> timeoutFn) {
  if (!ownRuntime()) {
    // Timers of another runtime are not ours to cancel.
    timeout_ = {};
    starts_.clear();
    runtimeSerial_ = platform::runtime().serial();
  }
  platform::native().setActivityIndicator(true);
  waiting_ = true;
  if (startFn) {
    // Start functions already run are dropped here, so the list doesn't grow with each wait.
    std::erase_if(starts_, [](platform::TimerHandle h) { return !platform::timer::isActive(h); });
    starts_.push_back(platform::timer::performWithDelay(100, std::move(startFn)));
  }
  cancelTimeout();
  if (timeoutSeconds)
    timeout_ = platform::timer::performWithDelay(*timeoutSeconds * 1000, [this, fn = std::move(timeoutFn)] {
      // The timer has fired, so its handle is cleared before hideWait would cancel it.
      timeout_ = {};
      onWaitTimeout(fn);
    });
}

void LoadScreen::onWaitTimeout(const std::function<void()>& timeoutFn) {
  platform::analytics().error("Time out on " + platform::runtime().scenes().currentName());
  // The error is reported either way, but the function or popup is for a wait still on.
  if (waiting_) {
    if (timeoutFn) {
      timeoutFn();
    } else {
      popupQueue().show(PopupOptions::fromCatalogue("", "generic_error_title", "generic_error_msg", {},
                                                    {{"button_close", {}}}));
    }
  }
  hideWait();
}

// Leaves the start functions alone: one still inside its 100 ms runs even after the wait was
// hidden.
void LoadScreen::hideWait() {
  platform::native().setActivityIndicator(false);
  waiting_ = false;
  cancelTimeout();
}

}  // namespace vantor
