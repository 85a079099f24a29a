// The simulator: runs the app in a desktop window (or headless) on the
// platform layer. Until the game's scenes exist it shows a plain
// demonstration scene.
//
//   vantor [--headless] [--frames N] [--screenshot FILE] [--size WxH] [--settings FILE]
//
// --headless draws offscreen on the manual clock (no display, no waiting);
// --frames N stops after N frames; --screenshot FILE saves the last frame;
// --settings FILE sets up the simulated device and stand-in services (a JSON
// record, see platform/service_settings.h).
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/audio.h"
#include "platform/native_view.h"
#include "platform/platform.h"
#include "platform/service_loop.h"
#include "platform/service_settings.h"
#include "platform/system.h"

namespace {

struct Args {
  bool headless = false;
  long frames = 0;
  std::string screenshot;
  int deviceW = 640, deviceH = 960;
  bool sizeGiven = false;
  std::string settings;
};

// Stops at the first unknown option, missing value or bad number and returns false. Fields read
// before that keep their new values, so the caller must not use them after a failure.
bool parseArgs(int argc, char** argv, Args& a) {
  for (int i = 1; i < argc; ++i) {
    std::string s = argv[i];
    // Advances i past the value, so the loop does not read it as an option of its own.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (s == "--headless") {
      a.headless = true;
    } else if (s == "--frames") {
      const char* v = next();
      if (!v) return false;
      char* end = nullptr;
      a.frames = std::strtol(v, &end, 10);
      // A character left after the digits fails the parse: "12x" stops at the x and is refused, as
      // is a negative count.
      if (*end || a.frames < 0) return false;
    } else if (s == "--screenshot") {
      const char* v = next();
      if (!v) return false;
      a.screenshot = v;
    } else if (s == "--size") {
      const char* v = next();
      // Both numbers must be read and be at least 100: "640x960" passes, "90x200" does not.
      if (!v || std::sscanf(v, "%dx%d", &a.deviceW, &a.deviceH) != 2 || a.deviceW < 100 || a.deviceH < 100) return false;
      a.sizeGiven = true;
    } else if (s == "--settings") {
      const char* v = next();
      if (!v) return false;
      a.settings = v;
    } else {
      return false;
    }
  }
  return true;
}

// The device's pixels scaled down (never up) to fit the desktop.
void fitToDesktop(int& w, int& h) {
  SDL_DisplayMode mode;
  // Without a usable desktop size, w and h stay as they came.
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) return;
  // One factor for both sides keeps the proportions, and 1.0 caps it. For 640x960 on a 1920x1080
  // desktop the candidates are 1.0, 2.7 and 0.95625, so the window becomes 612x918.
  double k = std::min({1.0, mode.w * 0.9 / w, mode.h * 0.85 / h});
  w = static_cast<int>(std::lround(w * k));
  h = static_cast<int>(std::lround(h * k));
}

using namespace platform;

// Two plain screens: a title with a tap counter, and a second screen that
// the back key leaves again.
class DemoScene : public Scene {
 public:
  explicit DemoScene(bool second) : second_(second) {}
  void create(SceneEvent&) override {
    const auto& m = runtime().metrics();
    Group* v = view();
    Rect* bg = display::newRect(v, 0, 0, m.contentWidth, m.contentHeight);
    bg->name = "background";
    if (second_)
      bg->setFillColor(0.10f, 0.20f, 0.30f);
    else
      bg->setFillColor(0.0f, 0.27f, 0.26f);
    TextOptions t;
    t.text = second_ ? "Second screen" : "Vantor";
    t.font = "fontHeavy";
    t.fontSize = 36;
    t.width = m.contentWidth;
    t.align = TextAlign::Center;
    t.y = 60;
    display::newText(v, t)->name = "title";
    // The same options are reused for the subtitle: what is not set again, such as the centred
    // alignment, carries over from the title.
    t.text = second_ ? "Press Escape (the back key) to go back" : "Heads-up hold'em tourneys, coming soon";
    t.font = "fontLight";
    t.fontSize = 16;
    t.y = 110;
    // 40 less in width and x at 20 leave equal margins: a content width of 320 gives text from 20
    // to 300.
    t.width = m.contentWidth - 40;
    t.x = 20;
    display::newText(v, t)->name = "subtitle";

    Circle* chip = display::newCircle(v, m.contentWidth / 2, 230, 40);
    // Centre anchors make the pulse grow around the chip's middle instead of from a corner.
    chip->anchorX = chip->anchorY = 0.5;
    chip->setFillColor(0.27f, 0.77f, 0.75f);
    chip->strokeWidth = 6;
    chip->setStrokeColor(1, 1, 1);
    chip->name = "chip";
    pulse(chip);

    if (!second_) {
      RoundedRect* button = display::newRoundedRect(v, m.contentWidth / 2 - 90, 330, 180, 48, 12);
      button->setFillColor(1, 1, 1);
      button->name = "button";
      TextOptions bt;
      bt.text = "Tap me";
      bt.fontSize = 20;
      bt.width = 180;
      bt.align = TextAlign::Center;
      bt.x = button->x;
      bt.y = 342;
      Text* label = display::newText(v, bt);
      label->setFillColor(0, 0.27f, 0.26f);
      label->name = "buttonLabel";
      // The tap listener sits on the button, not on the label, so it reaches the label through a
      // handle and skips the text when the label is gone.
      Handle<Text> hl(label);
      button->addEventListener("tap", [this, hl](Event& e) {
        ++taps_;
        if (auto* l = hl.get()) l->setText(taps_ == 1 ? "Tapped once" : "Tapped " + std::to_string(taps_) + " times");
        // The scene change depends on the event's own tap count, not on taps_, which adds up over
        // the scene's life: two slow single taps change the label but stay here.
        if (getInt(e.data, "numTaps") >= 2) {
          SceneOptions o;
          o.effect = "slideLeft";
          o.time = 400;
          composer::gotoScene("scenes.scene_demo2", o);
        }
        return true;
      });
      TextOptions hint;
      hint.text = "Double tap to open the second screen";
      hint.fontSize = 13;
      hint.font = "fontLight";
      hint.width = m.contentWidth;
      hint.align = TextAlign::Center;
      hint.y = 392;
      display::newText(v, hint)->name = "hint";
    }
  }
  void show(SceneEvent& e) override {
    // Listens only once the second screen has fully arrived, so a back key during the slide in is
    // not handled here.
    if (e.phase != ScenePhase::Did || !second_) return;
    backKey_ = addEventListener("key", [](Event& k) {
      // False leaves other keys, and the release of the back key, to other listeners; true below
      // marks the press as handled.
      if (getString(k.data, "keyName") != "back" || getString(k.data, "phase") != "down") return false;
      SceneOptions o;
      o.effect = "slideRight";
      o.time = 400;
      composer::gotoScene("scenes.scene_demo", o);
      return true;
    });
  }
  void hide(SceneEvent& e) override {
    // The listener is app-wide, not tied to the view, so it must go as soon as the screen starts
    // to leave; otherwise a back press would still call for the first screen.
    if (e.phase == ScenePhase::Will) removeEventListener(backKey_);
  }

 private:
  // Repeats without end: each finished transition starts the opposite one. At scale 1 the target
  // is 1.15, at 1.15 it is 1, so a full beat takes 1400 ms.
  static void pulse(DisplayObject* o) {
    TransitionParams p;
    p.xScale = p.yScale = o->xScale > 1 ? 1.0 : 1.15;
    p.time = 700;
    p.easing = easing::inOutSine;
    p.onComplete = [](DisplayObject* d) { pulse(d); };
    transition::to(o, p);
  }
  bool second_;
  int taps_ = 0;
  ListenerHandle backKey_;
};

}  // namespace

// Returns 2 for bad arguments or settings, 1 when the display, window or screenshot fails, else 0.
// Settings are applied first because they can decide the screen size from which the runtime is
// then built.
int main(int argc, char** argv) {
  Args args;
  if (!parseArgs(argc, argv, args)) {
    std::fprintf(stderr, "usage: vantor [--headless] [--frames N] [--screenshot FILE] [--size WxH] [--settings FILE]\n");
    return 2;
  }
  if (!args.settings.empty()) {
    std::string error;
    if (!applyServiceSettingsFile(args.settings, &error)) {
      std::fprintf(stderr, "vantor: %s\n", error.c_str());
      return 2;
    }
  }
  // The simulated device's screen, unless --size names one.
  if (!args.sizeGiven && !args.settings.empty()) {
    args.deviceW = systemInfo().display().pixelWidth;
    args.deviceH = systemInfo().display().pixelHeight;
  }
  // The simulated device keeps its full size here; the desktop fit below shrinks only the size
  // given to the runtime.
  systemInfo().setPixelSize(args.deviceW, args.deviceH);
  RuntimeOptions o;
  o.pixelWidth = args.deviceW;
  o.pixelHeight = args.deviceH;
  if (args.headless) {
    o.manualClock = true;
    o.output = Output::Headless;
    o.drawEveryFrame = true;
  } else {
    // Video must be up before fitToDesktop can ask for the desktop size. A headless run does not
    // come through here, so it needs no display.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      std::fprintf(stderr, "vantor: no display (%s); use --headless or run under xvfb-run\n", SDL_GetError());
      return 1;
    }
    fitToDesktop(o.pixelWidth, o.pixelHeight);
    o.manualClock = false;
    o.output = Output::Window;
  }
  Runtime& rt = resetRuntime(o);
  // Makes the renderer now, so that a window that cannot open ends the program before scenes are
  // set up.
  if (!args.headless && !rt.ensureRenderer().isWindow()) {
    std::fprintf(stderr, "vantor: cannot open a window (%s)\n", SDL_GetError());
    return 1;
  }
  display::defaults().backgroundColor = Color{0, 0, 0, 1};
  // The services on the loop's clock, and the native parts drawn in the window.
  connectServicesToLoop();
  // Held by pointer so that it can be destroyed at a chosen point below, before the runtime is
  // reset.
  auto nativeView = std::make_unique<NativeView>();
  if (!args.headless) {
    nativeView->listenToSdlKeyboard();
    audio().openDevice();
  }

  auto& scenes = rt.scenes();
  // Registers factories, not scenes; both names must be known before a gotoScene asks for them.
  scenes.registerScene("scenes.scene_demo", [] { return std::make_unique<DemoScene>(false); });
  scenes.registerScene("scenes.scene_demo2", [] { return std::make_unique<DemoScene>(true); });
  scenes.gotoScene("scenes.scene_demo");
  dispatchSystemEvent(SystemEvent::Start);

  rt.run(static_cast<uint64_t>(args.frames));

  int rc = 0;
  // Taken after the loop has ended but before the runtime is reset. A failure changes only the
  // exit code, and the shutdown below still runs.
  if (!args.screenshot.empty()) {
    if (render::screenshot(args.screenshot)) {
      std::printf("vantor: screenshot %s\n", args.screenshot.c_str());
    } else {
      std::fprintf(stderr, "vantor: could not write %s\n", args.screenshot.c_str());
      rc = 1;
    }
  }
  // A run that ended without a quit request, such as one stopped by --frames, gets its Exit event
  // here.
  if (!rt.quitRequested()) dispatchSystemEvent(SystemEvent::Exit);
  nativeView.reset();
  audio().closeDevice();
  // rt refers to the runtime that the next call resets, so the frame count is read first.
  std::printf("vantor: %llu frames\n", static_cast<unsigned long long>(rt.frameCount()));
  resetRuntime();
  return rc;
}
