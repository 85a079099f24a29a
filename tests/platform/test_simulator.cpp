// The simulator program, run headless as CI does.
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {
int run(const std::string& cmd) {
  int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}
}  // namespace

TEST(Simulator, HeadlessRunDrawsFramesAndSavesAScreenshot) {
  fs::path exe = fs::path(VANTOR_BINARY_DIR) / "app" / "vantor";
  if (!fs::exists(exe)) GTEST_SKIP() << "simulator not built";
  fs::path shot = fs::temp_directory_path() / ("vantor-sim-" + std::to_string(::getpid()) + ".png");
  ASSERT_EQ(run(exe.string() + " --headless --frames 30 --size 640x1136 --screenshot " + shot.string() + " >/dev/null"), 0);
  SDL_Surface* s = IMG_Load(shot.c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->w, 640);
  EXPECT_EQ(s->h, 1136);
  SDL_FreeSurface(s);
  fs::remove(shot);
  // Bad flags are refused with a usage message, not ignored.
  EXPECT_EQ(run(exe.string() + " --frames x 2>/dev/null"), 2);
  EXPECT_EQ(run(exe.string() + " --bogus 2>/dev/null"), 2);
}
