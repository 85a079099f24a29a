#pragma once
// Runtime internals shared by the platform's sources; not for callers.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/display.h"
#include "platform/timer.h"
#include "platform/transition.h"

namespace platform::detail {

// Events at exact loop times, run in (time, owner order, id) order.
class Scheduler {
 public:
  uint64_t add(double time, uint64_t order, std::function<void()> fn);
  bool remove(uint64_t id);
  bool empty() const { return queue_.empty(); }
  double nextTime() const;
  // Takes the first event due at or before t.
  bool popDue(double t, std::function<void()>& out, double* when = nullptr);
  void clear();

 private:
  struct Key {
    double time;
    uint64_t order;
    uint64_t id;
    bool operator<(const Key& o) const {
      if (time != o.time) return time < o.time;
      if (order != o.order) return order < o.order;
      return id < o.id;
    }
  };
  std::map<Key, std::function<void()>> queue_;
  std::unordered_map<uint64_t, Key> index_;
  uint64_t nextId_ = 0;
};

class Timers {
 public:
  TimerHandle add(double delay, TimerCallback fn, int iterations);
  bool cancel(TimerHandle h);
  bool pause(TimerHandle h);
  bool resume(TimerHandle h);
  bool isActive(TimerHandle h) const { return timers_.count(h.id()) > 0; }
  bool isPaused(TimerHandle h) const;
  void cancelAll();

 private:
  struct Rec {
    uint64_t order = 0;
    double delay = 0;
    int iterations = 1;
    int count = 0;
    double due = 0;
    bool paused = false;
    double remaining = 0;
    uint64_t event = 0;
    std::shared_ptr<TimerCallback> fn;
  };
  void schedule(uint64_t id, Rec& r);
  void fire(uint64_t id);
  std::unordered_map<uint64_t, Rec> timers_;
  // Process-wide, so a handle kept over a runtime reset never matches a new timer.
  static inline uint64_t nextId_ = 0;
};

class Transitions {
 public:
  TransitionHandle add(DisplayObject* obj, TransitionParams p, bool isFrom, bool thereAndBack = false);
  // Moves every running transition to its value at time now.
  void update(double now);
  template <class Pred>
  int cancelIf(Pred pred);
  template <class Pred>
  int pauseIf(Pred pred);
  template <class Pred>
  int resumeIf(Pred pred);
  int cancel(TransitionHandle h);
  int cancel(const DisplayObject* obj);
  int cancel(const std::string& tag);
  int cancelAll();
  int pause(TransitionHandle h);
  int pause(const DisplayObject* obj);
  int pause(const std::string& tag);
  int pauseAll();
  int resume(TransitionHandle h);
  int resume(const DisplayObject* obj);
  int resume(const std::string& tag);
  int resumeAll();
  bool isRunning(TransitionHandle h) const { return recs_.count(h.id()) > 0; }
  int countFor(const DisplayObject* obj) const;

 private:
  enum class Prop { X, Y, Alpha, XScale, YScale, Rotation, Width, Height, FillR, FillG, FillB, FillA, StrokeR, StrokeG, StrokeB, StrokeA };
  struct Target {
    Prop prop;
    double value;
    double from = 0, to = 0;
  };
  struct Rec {
    uint64_t order = 0;
    Handle<DisplayObject> obj;
    const DisplayObject* raw = nullptr;
    TransitionParams params;
    std::vector<Target> targets;
    bool started = false;
    bool paused = false;
    double startTime = 0;
    double pausedLeft = 0;   // waiting: delay left; running: time elapsed
    uint64_t event = 0;
    int pass = 0;            // passes done
    bool there = false;      // there and back in each pass (a blink)
  };
  static double get(const DisplayObject& o, Prop p);
  static void set(DisplayObject& o, Prop p, double v);
  void start(uint64_t id);
  void end(uint64_t id);
  void apply(Rec& r, double progress);
  bool pauseOne(uint64_t id, Rec& r);
  bool resumeOne(uint64_t id, Rec& r);
  std::map<uint64_t, Rec> recs_;
  static inline uint64_t nextId_ = 0;  // process-wide, as for timers
};

struct TouchState {
  std::map<int, Handle<DisplayObject>> focus;
  std::map<int, Point> start;
  // The object that took the touch's last phase (its focus, or the first
  // object under it that handled it): the one told when another takes over.
  std::map<int, Handle<DisplayObject>> owner;
  // Objects under the touch's start that watch it ("interceptTouch"),
  // innermost first.
  std::map<int, std::vector<Handle<DisplayObject>>> watchers;
  // Touches cancelled before their end: their later phases are dropped.
  std::set<int> cancelled;
  std::map<int, Point> last;  // the latest point of each live touch
  std::set<int> handedOff;    // live touches taken from one control by another: no tap
  bool hasLastTap = false;
  double lastTapTime = 0;
  Point lastTap;
  int tapCount = 0;
};

struct RuntimeParts {
  Scheduler scheduler;
  Timers timers;
  Transitions transitions;
  TouchState touch;
  std::vector<Handle<Sprite>> playing;
};

// Called for every object of a subtree that leaves the tree.
void onObjectRemoved(DisplayObject* obj);

// Text measuring (at the display scale it is drawn at) and image sizes.
struct TextLayout {
  std::vector<std::string> lines;
  double width = 0;        // widest line
  double height = 0;       // all lines
  double lineHeight = 0;
};
TextLayout layoutText(const std::string& text, const std::string& font, double size, double wrapWidth, double scale = 1);
// Pixel size of an image file; false when it cannot be read.
bool imagePixelSize(const std::string& path, int& w, int& h);

// The axis-aligned box around b's corners under t.
Bounds mapBounds(const Transform& t, const Bounds& b);

}  // namespace platform::detail
