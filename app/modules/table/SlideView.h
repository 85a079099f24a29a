#pragma once
// The table screen's horizontal pager: full-screen slides one screen width
// apart, moved by swipes or calls. Slide id 0 is the tourney summary, 1 to 7
// the table slots. The pager group sends "willEnterSlide" {slide} when a move
// starts and "enterSlide" {slide} when a move ends on a slide newly reached.
//
// `hide` takes a slide out into `hiddenSlides`; hiding an id that is not in
// the pager, or one already on its way out, does nothing, and taking out the
// last slide goes to the one before it, so the pager never rests on an empty
// place. Made once and kept for the run; the scene puts `group` in its view.
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/display.h"
#include "platform/timer.h"
#include "platform/transition.h"

namespace vantor {

class SlideView {
 public:
  SlideView();
  ~SlideView();

  void add(platform::DisplayObject* slide, int id);
  void setMaxPaging(int n) { lastPage_ = n; }
  // index: 1-based place of a child (1 = the summary). mode "snap" jumps.
  void gotoSlide(int index, const std::string& mode = "", bool lock = false);
  void gotoSlideID(int id, const std::string& mode = "");
  // The current page (0-based) and the pager's present x.
  std::pair<int, double> currentSlideNumber() const;
  void hide(int id, bool immediate = false);
  void reset();
  void backSlideActivated();
  void backSlideCancelled();

  platform::Group* getGroup() const { return group.get(); }
  int lastPage() const { return lastPage_; }
  bool locked() const { return lock_; }

  platform::Handle<platform::Group> group;
  platform::Handle<platform::Group> hiddenSlides;
  std::optional<int> inFocus;
  std::optional<int> nextSlide;

 private:
  struct Slide {
    platform::Handle<platform::DisplayObject> obj;
    int id = 0;
    int slideIndex = 1;
    bool hidden = false;
  };
  Slide* slideAt(int page);  // 0-based place in the pager
  Slide* slideOf(const platform::DisplayObject* obj);
  int placeOf(int id);       // 1-based; 0 when not in the pager
  void moveTo(double x);
  bool onTouch(const platform::TouchEvent& t);
  void dispatch(const char* name, int id);

  std::vector<Slide> slides_;
  int page_ = 0, lastPage_ = 0;
  bool lock_ = false;
  platform::TransitionHandle move_;
  std::vector<platform::TransitionHandle> hideMoves_;
  std::vector<platform::TimerHandle> hideTimers_;
  bool armed_ = false;
  double startX_ = 0, startTime_ = 0, lastX_ = 0, factor_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vantor
