// The scene manager: phases, effects, overlays and removal.
#include "platform_fixture.h"

using namespace platform;
using Log = std::vector<std::string>;

// Drives the scene manager through whole scene changes and compares the exact order of what the
// scenes were told. The fixture registers builders whose handlers write one line per call to the
// shared log, ending in the clock time, as in "a.show.will@0". A test then calls gotoScene or
// showOverlay, moves the clock with advance, and checks the log along with the views' places.
// Because the log keeps growing, tests clear it before the step they want to look at.
class SceneTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    // Registering runs no handler: the log stays empty until a scene is first gone to or shown as
    // an overlay.
    for (const char* n : {"scenes.scene_a", "scenes.scene_b", "scenes.scene_c", "scenes.scene_pop"}) add(n);
  }
  SceneManager& sm() { return rt().scenes(); }
  void add(const std::string& name) {
    sm().registerScene(name, [this, name] {
      auto s = std::make_unique<FunctionScene>();
      // "scenes.scene_pop" becomes "pop". A name with no underscore is kept whole, since npos + 1
      // wraps round to 0.
      std::string shortName = name.substr(name.find('_') + 1);
      auto rec = [this, shortName](const char* what) {
        // The handlers outlive this builder call, so shortName is captured by copy. For what only
        // the pointer is copied, which holds because the callers pass string literals.
        return [this, shortName, what](Scene&, SceneEvent& e) {
          std::string entry = shortName + "." + what;
          // Create and destroy are logged without a phase, the others as "a.show.will". The
          // std::string wrapper makes this compare text, not pointers.
          if (std::string(what) != "create" && std::string(what) != "destroy") entry += "." + e.phaseName();
          // Both names are read while create runs, so the entry proves the manager had already
          // switched them by then.
          if (std::string(what) == "create")
            entry += " current=" + sm().currentName() + " previous=" + sm().previousName();
          if (e.parent) entry += " parent=" + e.parent->sceneName();
          if (e.params.is_object() && e.params.contains("n")) entry += " n=" + e.params["n"].dump();
          note(entry);
          // Runs after the entry is noted, so whatever the hook sets off is logged below the call
          // that caused it. An empty std::function must not be called, hence the test.
          if (hook) hook(shortName, what, e);
        };
      };
      s->onCreate = rec("create");
      s->onShow = rec("show");
      s->onHide = rec("hide");
      s->onDestroy = rec("destroy");
      return s;
    });
  }
  // Lets a test act from inside a handler. It is read through the fixture at each call, so it can
  // be set after the scenes are registered.
  std::function<void(const std::string&, const char*, SceneEvent&)> hook;
};

TEST_F(SceneTest, GotoRunsPhasesInOrderWithCurrentAndPreviousSetBeforeCreate) {
  EXPECT_TRUE(sm().gotoScene("scenes.scene_a"));
  // With no effect given, both show phases run inside the gotoScene call, at time 0.
  EXPECT_EQ(log, (Log{"a.create current=scenes.scene_a previous=@0", "a.show.will@0", "a.show.did@0"}));
  log.clear();
  SceneOptions o;
  o.effect = "slideLeft";
  o.time = 300;
  o.params = {{"n", 7}};
  sm().gotoScene("scenes.scene_b", o);
  // The new scene is created before the old one hears that it will hide. The "did" phases are
  // absent because they wait for the 300 ms effect. Both scenes get the same params.
  EXPECT_EQ(log, (Log{"b.create current=scenes.scene_b previous=scenes.scene_a n=7@0", "a.hide.will n=7@0", "b.show.will n=7@0"}));
  rt().advance(150);
  // Halfway: the new view comes in from the right, the old one leaves left.
  EXPECT_NEAR(sm().current()->view()->x, 160, 1e-9);
  EXPECT_NEAR(sm().getScene("scenes.scene_a")->view()->x, -160, 1e-9);
  rt().advance(150);
  EXPECT_EQ(log.size(), 5u);
  EXPECT_EQ(log[3], "a.hide.did n=7@300");
  EXPECT_EQ(log[4], "b.show.did n=7@300");
  // The old scene is only hidden, not destroyed, so its view can still be looked up and shown
  // again.
  EXPECT_FALSE(sm().getScene("scenes.scene_a")->view()->isVisible);
  EXPECT_EQ(sm().current()->view()->x, 0);
  // Back to a: already made, so no create.
  log.clear();
  sm().gotoScene("scenes.scene_a");
  // No options were passed this time, so n=7 is gone from the entries: params belong to one
  // change.
  EXPECT_EQ(log, (Log{"b.hide.will@300", "a.show.will@300", "b.hide.did@300", "a.show.did@300"}));
  EXPECT_EQ(sm().previousName(), "scenes.scene_b");
}

TEST_F(SceneTest, ChangeDuringAChangeFinishesTheFirstAtOnce) {
  sm().gotoScene("scenes.scene_a");
  SceneOptions o;
  o.effect = "fade";
  o.time = 400;
  sm().gotoScene("scenes.scene_b", o);
  rt().advance(100);
  log.clear();
  sm().gotoScene("scenes.scene_c", o);
  // The first change ends at 100 instead of 400, and both its "did" phases come before c is
  // created. No scene misses the second half of its pair.
  EXPECT_EQ(log, (Log{"a.hide.did@100", "b.show.did@100", "c.create current=scenes.scene_c previous=scenes.scene_b@100",
                      "b.hide.will@100", "c.show.will@100"}));
  // The interrupted fade is brought to its final value, not left partway.
  EXPECT_EQ(sm().getScene("scenes.scene_b")->view()->alpha, 1);
  rt().advance(400);
  // The second change gets its full 400 ms, counted from its own start at 100.
  EXPECT_EQ(log.back(), "c.show.did@500");
  EXPECT_FALSE(sm().isChanging());
}

TEST_F(SceneTest, SceneMayMoveOnFromItsCreate) {
  hook = [this](const std::string& who, const char* what, SceneEvent&) {
    // This gotoScene runs while the outer one is still in progress. The inner change has to win: a
    // must not become current again when its create returns. The check on "a" keeps b's create
    // from starting another change.
    if (who == "a" && std::string(what) == "create") sm().gotoScene("scenes.scene_b");
  };
  sm().gotoScene("scenes.scene_a");
  EXPECT_EQ(sm().currentName(), "scenes.scene_b");
  EXPECT_EQ(sm().previousName(), "scenes.scene_a");
  EXPECT_EQ(log.back(), "b.show.did@0");
}

TEST_F(SceneTest, UnregisteredNamesBuildNothing) {
  EXPECT_FALSE(sm().gotoScene("scenes.scene_missing"));
  EXPECT_FALSE(sm().showOverlay("scenes.scene_missing"));
  EXPECT_EQ(sm().currentName(), "");
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(sm().getScene("scenes.scene_missing"), nullptr);
}

TEST_F(SceneTest, ModalOverlaySitsOverItsParentAndSwallowsTouches) {
  sm().gotoScene("scenes.scene_a");
  int parentTaps = 0;
  // The button fills the 320 by 480 screen, so a tap misses it only if something above takes the
  // touch.
  Rect* button = display::newRect(sm().current()->view(), 0, 0, 320, 480);
  button->addEventListener("tap", [&] { ++parentTaps; return true; });
  log.clear();
  SceneOptions o;
  o.isModal = true;
  o.effect = "fromBottom";
  o.time = 200;
  o.params = {{"n", 1}};
  EXPECT_TRUE(sm().showOverlay("scenes.scene_pop", o));
  ASSERT_GE(log.size(), 2u);
  // An overlay does not become the current scene. Its create still sees a as current, and no
  // previous scene, and it gets a as its parent.
  EXPECT_EQ(log[0], "pop.create current=scenes.scene_a previous= parent=scenes.scene_a n=1@0");
  EXPECT_EQ(log[1], "pop.show.will parent=scenes.scene_a n=1@0");
  EXPECT_EQ(sm().overlayName(), "scenes.scene_pop");
  EXPECT_EQ(sm().currentName(), "scenes.scene_a");
  // The overlay starts one full screen height down, at 480, and slides up to 0.
  EXPECT_NEAR(sm().overlay()->view()->y, 480, 1e-9);
  rt().advance(200);
  EXPECT_EQ(log.back(), "pop.show.did parent=scenes.scene_a n=1@200");
  touch::tap(100, 100);
  EXPECT_EQ(parentTaps, 0);
  // The parent's scene object hears from whoever opened the overlay.
  std::string heard;
  sm().current()->events.addEventListener("overlayBegan", [&](Event& e) { heard = getString(e.data, "sceneName"); });
  sm().current()->dispatchEvent({{"name", "overlayBegan"}, {"sceneName", "scene_pop"}});
  EXPECT_EQ(heard, "scene_pop");
  log.clear();
  sm().hideOverlay("slideDown", 100);
  // Only "will" is logged at once. "did" and destroy wait for the 100 ms effect, and unlike a
  // scene that was left, a hidden overlay is not kept.
  EXPECT_EQ(log, (Log{"pop.hide.will parent=scenes.scene_a@200"}));
  rt().advance(100);
  EXPECT_EQ(log, (Log{"pop.hide.will parent=scenes.scene_a@200", "pop.hide.did parent=scenes.scene_a@300", "pop.destroy@300"}));
  EXPECT_EQ(sm().overlayName(), "");
  touch::tap(100, 100);
  EXPECT_EQ(parentTaps, 1);
}

TEST_F(SceneTest, NonModalOverlayLetsTouchesThroughAndGotoClosesIt) {
  sm().gotoScene("scenes.scene_a");
  int parentTaps = 0;
  Rect* button = display::newRect(sm().current()->view(), 0, 0, 320, 480);
  button->addEventListener("tap", [&] { ++parentTaps; return true; });
  sm().showOverlay("scenes.scene_pop");
  touch::tap(100, 100);
  EXPECT_EQ(parentTaps, 1);
  log.clear();
  sm().gotoScene("scenes.scene_b");
  // The parent is still a: the overlay is hidden and destroyed before b is created, so entries 0
  // to 2 are all the overlay's.
  EXPECT_EQ(log[0], "pop.hide.will parent=scenes.scene_a@0");
  EXPECT_EQ(log[2], "pop.destroy@0");
  EXPECT_EQ(sm().overlayName(), "");
  EXPECT_EQ(sm().currentName(), "scenes.scene_b");
}

TEST_F(SceneTest, RemovingScenesDestroysTheirViewsButNeverTheCurrentOne) {
  sm().gotoScene("scenes.scene_a");
  // The handle turns false once the object is gone, which shows below that removing the scene also
  // destroyed what was in its view.
  Handle<Rect> inA(display::newRect(sm().current()->view(), 0, 0, 5, 5));
  sm().gotoScene("scenes.scene_b");
  EXPECT_FALSE(sm().removeScene("scenes.scene_b"));
  log.clear();
  EXPECT_TRUE(sm().removeScene("scenes.scene_a"));
  // The scene was already hidden when b came in, so removal logs destroy and no further hide.
  EXPECT_EQ(log, (Log{"a.destroy@0"}));
  EXPECT_FALSE(inA);
  EXPECT_EQ(sm().getScene("scenes.scene_a"), nullptr);
  EXPECT_FALSE(sm().removeScene("scenes.scene_a"));
  // Coming back builds it afresh.
  log.clear();
  sm().gotoScene("scenes.scene_a");
  EXPECT_EQ(log[0], "a.create current=scenes.scene_a previous=scenes.scene_b@0");
  // Callers may add effects of their own.
  SceneEffect drop;
  // Effect places are fractions of the screen: -0.5 of the 480 height puts the view at -240.
  drop.sceneIn.yFrom = -0.5;
  drop.sceneIn.yTo = 0;
  sm().effects()["dropHalf"] = drop;
  SceneOptions o;
  o.effect = "dropHalf";
  o.time = 100;
  sm().gotoScene("scenes.scene_c", o);
  EXPECT_NEAR(sm().current()->view()->y, -240, 1e-9);
  rt().advance(100);
  EXPECT_EQ(sm().current()->view()->y, 0);
  // An effect may bring the new scene in under the old one.
  SceneEffect under;
  under.inBelow = true;
  under.sceneOut.xFrom = 0;
  under.sceneOut.xTo = 1;
  sm().effects()["under"] = under;
  o.effect = "under";
  sm().gotoScene("scenes.scene_b", o);
  Group* layer = sm().layer();
  // A lower index is drawn first, so the new scene lies beneath the one leaving.
  EXPECT_LT(layer->indexOf(sm().current()->view()), layer->indexOf(sm().getScene("scenes.scene_c")->view()));
  rt().advance(50);
  EXPECT_NEAR(sm().getScene("scenes.scene_c")->view()->x, 160, 1e-9);
  // The remembered previous scene can be set by hand (the back target).
  sm().setPreviousName("scenes.scene_a");
  EXPECT_EQ(sm().previousName(), "scenes.scene_a");
}

// A change's own start x moves that one change only; the effects table keeps
// its starts. Views are listed in drawing order, and a raised view stays under
// a modal overlay and its blocker.
TEST_F(SceneTest, OneChangeStartsWhereItIsToldAndViewsKeepTheirOrderUnderTheOverlay) {
  EXPECT_TRUE(sm().sceneViews().empty());
  sm().gotoScene("scenes.scene_a");
  sm().gotoScene("scenes.scene_b");
  SceneOptions o;
  o.effect = "slideRight";  // in from -W, out to +W
  o.time = 200;
  // Given in units, not in fractions of the screen as in an effect: -40 replaces the table's -320.
  o.inXFrom = -40;
  o.outXFrom = 100;
  sm().gotoScene("scenes.scene_a", o);
  Group* a = sm().getScene("scenes.scene_a")->view();
  Group* b = sm().getScene("scenes.scene_b")->view();
  EXPECT_EQ(a->x, -40);
  EXPECT_EQ(b->x, 100);
  rt().advance(100);
  // Halfway through, a has gone from -40 to -20 on its way to 0, and b from 100 to 210 on its way
  // to 320. Only the starts were changed, not the ends.
  EXPECT_NEAR(a->x, -20, 1e-9);
  EXPECT_NEAR(b->x, 210, 1e-9);
  rt().advance(100);
  EXPECT_EQ(a->x, 0);
  // The next change with that effect starts from the table's place again.
  SceneOptions plain;
  plain.effect = "slideRight";
  plain.time = 200;
  sm().gotoScene("scenes.scene_b", plain);
  EXPECT_EQ(b->x, -320);
  EXPECT_EQ(a->x, 0);
  rt().advance(200);
  // An effect that does not move x leaves the given start alone.
  SceneOptions fade;
  fade.effect = "fade";
  fade.time = 200;
  fade.inXFrom = -40;
  sm().gotoScene("scenes.scene_a", fade);
  // If the start were applied here, nothing in the fade would move the view back and it would rest
  // at -40.
  EXPECT_EQ(a->x, 0);
  rt().advance(200);

  // a came in last, so it is drawn on top and listed last.
  EXPECT_EQ(sm().sceneViews(), (std::vector<Group*>{b, a}));
  SceneOptions modal;
  modal.isModal = true;
  sm().showOverlay("scenes.scene_pop", modal);
  Group* pop = sm().overlay()->view();
  EXPECT_TRUE(sm().raiseScene("scenes.scene_b"));
  EXPECT_EQ(sm().sceneViews(), (std::vector<Group*>{a, b, pop}));
  EXPECT_TRUE(sm().raiseScene("scenes.scene_a"));
  EXPECT_EQ(sm().sceneViews(), (std::vector<Group*>{b, a, pop}));
  // The blocker still sits between the scenes and the overlay.
  Group* layer = sm().layer();
  DisplayObject* blocker = display::findByName(layer, "overlayBlocker");
  ASSERT_NE(blocker, nullptr);
  EXPECT_LT(layer->indexOf(a), layer->indexOf(blocker));
  EXPECT_LT(layer->indexOf(blocker), layer->indexOf(pop));
  // c is registered but was never built in this test, so there is no view to raise.
  EXPECT_FALSE(sm().raiseScene("scenes.scene_c"));
}

// The change's end is the loop's own: whatever the app does to transitions
// while it runs, the change finishes on time and views come to rest.
TEST_F(SceneTest, ChangeFinishesWhenTransitionsAreCancelledPausedOrCleared) {
  const std::vector<std::pair<const char*, std::function<void()>>> meddling = {
      {"cancelAll", [] { transition::cancelAll(); }},
      {"pauseAll", [] { transition::pauseAll(); }},
      {"cancel the layer", [this] { transition::cancel(sm().layer()); }},
      {"cancelAll timers", [] { timer::cancelAll(); }},
  };
  const char* targets[] = {"scenes.scene_b", "scenes.scene_a"};
  sm().gotoScene("scenes.scene_a");
  int n = 0;
  for (auto& [what, meddle] : meddling) {
    SCOPED_TRACE(what);
    SceneOptions o;
    o.effect = "slideLeft";
    o.time = 300;
    // Targets alternate b, a, b, a, beginning from a, so no round asks for the scene that is
    // already current.
    const std::string target = targets[n++ % 2];
    sm().gotoScene(target, o);
    rt().advance(100);
    log.clear();
    meddle();
    // 100 + 250 passes the 300 ms end, so the change must be over whatever was done to it midway.
    rt().advance(250);
    EXPECT_FALSE(sm().isChanging());
    ASSERT_FALSE(log.empty());
    // The time is cut off and the target shortened, so "b.show.did@..." is compared with
    // "b.show.did".
    EXPECT_EQ(log.back().substr(0, log.back().find('@')), target.substr(target.find('_') + 1) + ".show.did");
    EXPECT_EQ(sm().current()->view()->x, 0);
    // Undoes pauseAll, so that the next round begins with transitions running.
    transition::resumeAll();
  }
}

TEST_F(SceneTest, OthersWatchAScenesPhasesRightAfterItsOwnHandler) {
  sm().gotoScene("scenes.scene_a");
  Scene* a = sm().current();
  // Create is left out because a already exists when the listeners are added.
  for (const char* name : {"show", "hide", "destroy"})
    a->events.addEventListener(name, [this](Event& e) {
      note("watch " + getString(e.data, "name") + "." + getString(e.data, "phase") + " " +
           getString(e.data, "sceneName"));
    });
  log.clear();
  sm().gotoScene("scenes.scene_b");
  sm().gotoScene("scenes.scene_a");
  sm().gotoScene("scenes.scene_b");
  sm().removeScene("scenes.scene_a");
  // Entries of b have no "watch" line because the listeners sit on a's own events. They survive a
  // being hidden and shown again, since the same scene object returns, and they still hear its
  // destroy.
  EXPECT_EQ(log, (Log{"b.create current=scenes.scene_b previous=scenes.scene_a@0", "a.hide.will@0",
                      "watch hide.will scenes.scene_a@0", "b.show.will@0", "a.hide.did@0",
                      "watch hide.did scenes.scene_a@0", "b.show.did@0", "b.hide.will@0", "a.show.will@0",
                      "watch show.will scenes.scene_a@0", "b.hide.did@0", "a.show.did@0",
                      "watch show.did scenes.scene_a@0", "a.hide.will@0", "watch hide.will scenes.scene_a@0",
                      "b.show.will@0", "a.hide.did@0", "watch hide.did scenes.scene_a@0", "b.show.did@0",
                      "a.destroy@0", "watch destroy.did scenes.scene_a@0"}));
}
