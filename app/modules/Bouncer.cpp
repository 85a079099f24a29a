#include "modules/Bouncer.h"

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
