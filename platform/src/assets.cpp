#include <SDL2/SDL_image.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "internal.h"
#include "platform/render.h"
#include "sdl_assets.h"

namespace platform {

namespace {
std::map<std::string, std::string>& facePaths() {
  static std::map<std::string, std::string> m;
  return m;
}

const std::map<std::string, std::string>& faceFiles() {
  static const std::map<std::string, std::string> m = {
      {"font", "DejaVuSans.ttf"},
      {"fontHeavy", "DejaVuSans-Bold.ttf"},
      {"fontLight", "DejaVuSans-ExtraLight.ttf"},
      {"native.systemFont", "DejaVuSans.ttf"},
      {"native.systemFontBold", "DejaVuSans-Bold.ttf"},
  };
  return m;
}

std::string locateFontFile(const std::string& file) {
  std::vector<std::string> dirs;
  if (const char* env = std::getenv("VANTOR_FONT_DIR")) dirs.push_back(env);
  dirs.insert(dirs.end(), {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu", "/usr/share/fonts/TTF",
                           "/usr/local/share/fonts", "/usr/share/fonts/truetype"});
  std::error_code ec;
  for (const auto& d : dirs) {
    auto p = std::filesystem::path(d) / file;
    if (std::filesystem::exists(p, ec)) return p.string();
  }
  // Light face missing: the regular one serves.
  if (file == "DejaVuSans-ExtraLight.ttf") return locateFontFile("DejaVuSans.ttf");
  return "";
}
}  // namespace

namespace fonts {
void setPath(const std::string& face, const std::string& path) { facePaths()[face] = path; }
std::string pathFor(const std::string& face) {
  auto it = facePaths().find(face);
  if (it != facePaths().end()) return it->second;
  auto f = faceFiles().find(face);
  if (f != faceFiles().end()) return facePaths()[face] = locateFontFile(f->second);
  return face;  // a file path
}
}  // namespace fonts

namespace detail {

bool ensureSdlCore() {
  static bool ok = [] {
    if (SDL_WasInit(0) == 0) SDL_Init(0);
    bool ttf = TTF_WasInit() || TTF_Init() == 0;
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    return ttf;
  }();
  return ok;
}

namespace {
struct FontKey {
  std::string path;
  int size;
  bool operator<(const FontKey& o) const { return size != o.size ? size < o.size : path < o.path; }
};
std::map<FontKey, TTF_Font*>& fontCache() {
  static std::map<FontKey, TTF_Font*> m;
  return m;
}
struct ImageEntry {
  SDL_Surface* surface = nullptr;
  bool tried = false;
};
std::map<std::string, ImageEntry>& imageCache() {
  static std::map<std::string, ImageEntry> m;
  return m;
}
}  // namespace

TTF_Font* fontFor(const std::string& face, int pixelSize) {
  if (!ensureSdlCore()) return nullptr;
  pixelSize = std::max(1, pixelSize);
  std::string path = fonts::pathFor(face);
  if (path.empty()) return nullptr;
  FontKey key{path, pixelSize};
  auto& cache = fontCache();
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  TTF_Font* f = TTF_OpenFont(path.c_str(), pixelSize);
  if (!f && face != "font") {
    // An unknown face falls back to the regular one rather than drawing nothing.
    f = fontFor("font", pixelSize);
    cache[key] = f;
    return f;
  }
  cache[key] = f;
  return f;
}

SDL_Surface* imageSurface(const std::string& path) {
  auto& e = imageCache()[path];
  if (e.tried) return e.surface;
  e.tried = true;
  ensureSdlCore();
  SDL_Surface* raw = IMG_Load(path.c_str());
  if (!raw) return nullptr;
  e.surface = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  if (e.surface) SDL_SetSurfaceBlendMode(e.surface, SDL_BLENDMODE_BLEND);
  return e.surface;
}

void clearAssetCaches() {
  for (auto& [k, e] : imageCache())
    if (e.surface) SDL_FreeSurface(e.surface);
  imageCache().clear();
  // Fonts stay open: they do not change under a running program, and a
  // fallback entry may share its font with the regular face.
}

bool imagePixelSize(const std::string& path, int& w, int& h) {
  SDL_Surface* s = imageSurface(path);
  if (!s) return false;
  w = s->w;
  h = s->h;
  return true;
}

namespace {
double measureLine(TTF_Font* f, const std::string& s, double size) {
  if (s.empty()) return 0;
  if (!f) return 0.6 * size * static_cast<double>(s.size());
  int w = 0, h = 0;
  TTF_SizeUTF8(f, s.c_str(), &w, &h);
  return w;
}

// Splits one paragraph into lines no wider than wrap (a single word wider
// than wrap stays whole on its own line).
void wrapParagraph(TTF_Font* f, const std::string& para, double size, double wrap, std::vector<std::string>& out) {
  if (wrap <= 0) {
    out.push_back(para);
    return;
  }
  std::string line;
  size_t i = 0;
  while (i <= para.size()) {
    size_t sp = para.find(' ', i);
    if (sp == std::string::npos) sp = para.size();
    std::string word = para.substr(i, sp - i);
    std::string candidate = line.empty() ? word : line + " " + word;
    if (!line.empty() && measureLine(f, candidate, size) > wrap + 1e-6) {
      out.push_back(line);
      line = word;
    } else {
      line = candidate;
    }
    i = sp + 1;
  }
  out.push_back(line);
}
}  // namespace

TextLayout layoutText(const std::string& text, const std::string& face, double size, double wrapWidth) {
  TextLayout lay;
  TTF_Font* f = fontFor(face, static_cast<int>(std::lround(size)));
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    wrapParagraph(f, para, size, wrapWidth, lay.lines);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  lay.lineHeight = f ? TTF_FontLineSkip(f) : std::ceil(size * 1.17);
  for (auto& l : lay.lines) lay.width = std::max(lay.width, measureLine(f, l, size));
  lay.height = text.empty() ? lay.lineHeight : lay.lineHeight * static_cast<double>(lay.lines.size());
  return lay;
}

}  // namespace detail
}  // namespace platform
