#pragma once
// "scenes.scene_fontOffset", the developer tools' text-offset page: shows
// the measuring sheet (FontOffsetMeasure) from its creation until it hides.
#include <memory>

#include "platform/scene.h"

namespace vantor {

class scene_fontOffset final : public platform::Scene {
 public:
  static constexpr const char* kName = "scenes.scene_fontOffset";
  // Registers the scene under its name with the scene manager.
  static void registerWith(platform::SceneManager& scenes);

  void create(platform::SceneEvent& e) override;
  void show(platform::SceneEvent& e) override;
  void hide(platform::SceneEvent& e) override;

 private:
  platform::Handle<platform::Group> sheet_;
};

}  // namespace vantor
