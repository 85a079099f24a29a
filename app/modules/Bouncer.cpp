#include "modules/Bouncer.h"

#include "platform/easing.h"
#include "platform/transition.h"

namespace vantor::Bouncer {

std::array<ScaleTransition, 2> steps(std::optional<double> delay, std::optional<double> size,
                                     std::optional<double> extra) {
  const double d = delay.value_or(0);
  const double s = size.value_or(1);
  const double e = extra.value_or(0);
  return {ScaleTransition{d, 60 * s, 1.05 * s, "outQuad"},
          ScaleTransition{d + 60 * s, 600 + e, 1, "outElastic"}};
}

void bounce(const std::function<void(const ScaleTransition&)>& transitionTo, std::optional<double> delay,
            std::optional<double> size, std::optional<double> extra) {
  if (!transitionTo) return;
  for (const ScaleTransition& t : steps(delay, size, extra)) transitionTo(t);
}

}  // namespace vantor::Bouncer

namespace vantor::Bouncer {

void bounce(platform::DisplayObject* object, std::optional<double> delay, std::optional<double> size,
            std::optional<double> extra) {
  if (!object) return;
  bounce(
      [object](const ScaleTransition& t) {
        platform::TransitionParams p;
        p.xScale = t.scale;
        p.yScale = t.scale;
        p.time = t.timeMs;
        p.delay = t.delayMs;
        p.easing = platform::easing::byName(t.easing);
        platform::transition::to(object, std::move(p));
      },
      delay, size, extra);
}

}  // namespace vantor::Bouncer
