/*
 * Shows the font offset sheet on a black background, building it when the scene is created and
 * again on a later show if it was removed.
 */
#include "scenes/scene_fontOffset.h"

#include "functions/gui.h"
#include "modules/FontOffsetMeasure.h"
#include "modules/Sound.h"
#include "modules/css.h"

namespace vantor {

void scene_fontOffset::registerWith(platform::SceneManager& scenes) {
  scenes.registerScene(kName, [] { return std::make_unique<scene_fontOffset>(); });
}

void scene_fontOffset::create(platform::SceneEvent&) {
  getBackground(css.colors.black, view());
  sheet_ = FontOffsetMeasure::show(view());
}

void scene_fontOffset::show(platform::SceneEvent& e) {
  if (e.phase != platform::ScenePhase::Will) return;
  // Shown again after a hide: the sheet went with it.
  if (!sheet_) sheet_ = FontOffsetMeasure::show(view());
  Sound_.play("menu", "slide");
}

void scene_fontOffset::hide(platform::SceneEvent& e) {
  // Waits until the scene is hidden, so the sheet stays while it leaves. The emptied handle makes
  // the next show build a new one.
  if (e.phase != platform::ScenePhase::Did) return;
  if (auto* s = sheet_.get()) s->removeSelf();
}

}  // namespace vantor
