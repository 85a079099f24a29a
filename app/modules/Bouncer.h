#pragma once
// A short "pop" of a display object's scale: up a little, then back to 1
// with an elastic settle.
#include <array>
#include <functional>
#include <optional>
#include <string>

namespace platform {
class DisplayObject;
}

namespace vantor {

// One transition of both scales of an object.
struct ScaleTransition {
  double delayMs = 0;
  double timeMs = 0;
  double scale = 1;    // the xScale and yScale to reach
  std::string easing;  // "outQuad", "outElastic"
};

namespace Bouncer {

// The two transitions of a bounce: `delay` ms (none: 0), `size` a factor
// (none: 1), `extra` ms added to the settle (none: 0).
std::array<ScaleTransition, 2> steps(std::optional<double> delay = std::nullopt,
                                     std::optional<double> size = std::nullopt,
                                     std::optional<double> extra = std::nullopt);

// Starts both transitions at once through `transitionTo`, which runs one
// untagged transition on the object being bounced.
void bounce(const std::function<void(const ScaleTransition&)>& transitionTo,
            std::optional<double> delay = std::nullopt, std::optional<double> size = std::nullopt,
            std::optional<double> extra = std::nullopt);

// Bounces a display object with untagged, unkept transitions.
void bounce(platform::DisplayObject* object, std::optional<double> delay = std::nullopt,
            std::optional<double> size = std::nullopt, std::optional<double> extra = std::nullopt);

}  // namespace Bouncer
}  // namespace vantor
