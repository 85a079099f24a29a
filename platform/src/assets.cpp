#include <SDL2/SDL_image.h>
#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>

#include "internal.h"
#include "platform/console.h"
#include "platform/render.h"
#include "platform/runtime.h"
#include "platform/text.h"
#include "sdl_assets.h"

namespace platform {

namespace {
std::map<std::string, std::string>& facePaths() {
  static std::map<std::string, std::string> m;
  return m;
}

// The app's faces: condensed bold and regular for the main and light texts,
// black for the heavy ones. DejaVu stands in when they are not installed.
struct FaceFiles {
  const char* file;
  std::vector<const char*> fallbacks;  // in order of preference
};
const std::map<std::string, FaceFiles>& faceFiles() {
  static const std::map<std::string, FaceFiles> m = {
      {"font", {"RobotoCondensed-Bold.ttf", {"DejaVuSansCondensed-Bold.ttf", "DejaVuSans-Bold.ttf"}}},
      {"fontHeavy", {"Roboto-Black.ttf", {"DejaVuSans-Bold.ttf"}}},
      {"fontLight", {"RobotoCondensed-Regular.ttf", {"DejaVuSansCondensed.ttf", "DejaVuSans.ttf"}}},
      {"native.systemFont", {"DejaVuSans.ttf", {}}},
      {"native.systemFontBold", {"DejaVuSans-Bold.ttf", {}}},
  };
  return m;
}

// The system's own names of its faces, drawn with ours.
const std::string& faceKey(const std::string& face) {
  static const std::map<std::string, std::string> aliases = {
      {"HeroicCondensed-Bold", "font"}, {"HeroicCondensed-Black", "fontHeavy"}, {"HeroicCondensed-Regular", "fontLight"}};
  auto a = aliases.find(face);
  return a == aliases.end() ? face : a->second;
}

std::string locateFontFile(const std::string& file) {
  std::vector<std::string> dirs;
  if (const char* env = std::getenv("VANTOR_FONT_DIR")) dirs.push_back(env);
  dirs.insert(dirs.end(), {"/usr/share/fonts/truetype/roboto/unhinted", "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF",
                           "/usr/share/fonts/truetype/roboto", "/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu",
                           "/usr/share/fonts/TTF", "/usr/local/share/fonts", "/usr/share/fonts/truetype"});
  std::error_code ec;
  for (const auto& d : dirs) {
    auto p = std::filesystem::path(d) / file;
    if (std::filesystem::exists(p, ec)) return p.string();
  }
  return "";
}
}  // namespace

namespace fonts {
void setPath(const std::string& name, const std::string& path) {
  const std::string& face = faceKey(name);
  if (path.empty()) facePaths().erase(face);  // back to the face's own file
  else facePaths()[face] = path;
}
std::string pathFor(const std::string& name) {
  const std::string& face = faceKey(name);
  auto it = facePaths().find(face);
  if (it != facePaths().end()) return it->second;
  auto f = faceFiles().find(face);
  if (f == faceFiles().end()) return face;  // a file path
  std::string p = locateFontFile(f->second.file);
  if (p.empty()) {
    for (const char* alt : f->second.fallbacks)
      if (p.empty()) p = locateFontFile(alt);
    detail::warnOnce("font:" + face, std::string("font missing: ") + f->second.file + " (" + face + "), drawing with " +
                                         (p.empty() ? std::string("no font") : p));
  }
  return facePaths()[face] = p;
}
TextMetrics metrics(const std::string& face, double size) {
  const detail::FontFile* f = detail::fontFile(face);
  double scale = hasRuntime() ? runtime().metrics().scale : 1;
  TextMetrics m;
  m.height = detail::lineHeightOf(f, size);
  // As the drawing places it: the baseline on a whole pixel.
  double basePx = std::round((f ? f->ascent : 0.9) * size * scale);
  m.baseline = basePx / scale;
  m.capTop = m.baseline - (f ? f->capHeight : 0.7) * size;
  return m;
}

OffsetRow offsetRow(const std::string& face, double size) {
  TextMetrics m = metrics(face, size);
  return OffsetRow{size, m.height, m.capTop, m.height - m.baseline};
}

std::vector<OffsetRow> offsetRows(const std::string& face, const std::vector<double>& sizes) {
  std::vector<OffsetRow> rows;
  for (double s : sizes) rows.push_back(offsetRow(face, s));
  return rows;
}
}  // namespace fonts

namespace detail {

namespace {
std::set<std::string>& warned() {
  static std::set<std::string> s;
  return s;
}
}  // namespace

void warnOnce(const std::string& key, const std::string& line) {
  if (!warned().insert(key).second) return;
  console().print(line);
}

bool ensureSdlCore() {
  static bool ok = [] {
    if (SDL_WasInit(0) == 0) SDL_Init(0);
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    return true;
  }();
  return ok;
}

// ---- fonts

namespace {
FT_Library ftLibrary() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) return static_cast<FT_Library>(nullptr);
    return l;
  }();
  return lib;
}

// Open files stay open for the process: fonts do not change under a
// running program, and laid-out texts point at them.
std::map<std::string, FontFile*>& openFonts() {
  static std::map<std::string, FontFile*> m;
  return m;
}

const FontFile* openFont(const std::string& path) {
  auto& m = openFonts();
  auto it = m.find(path);
  if (it != m.end()) return it->second;
  FontFile* f = nullptr;
  FT_Face ft = nullptr;
  std::error_code ec;
  if (!path.empty() && ftLibrary() && std::filesystem::is_regular_file(path, ec) && FT_New_Face(ftLibrary(), path.c_str(), 0, &ft) == 0) {
    f = new FontFile;
    f->path = path;
    f->ftFace = ft;
    f->face = cairo_ft_font_face_create_for_ft_face(ft, 0);
    double upm = ft->units_per_EM > 0 ? ft->units_per_EM : 2048;
    f->ascent = ft->ascender / upm;
    f->descent = -ft->descender / upm;
    f->lineHeight = std::max(ft->height / upm, f->ascent + f->descent);
    // The capitals' top from the outline of 'H' itself, unscaled.
    FT_UInt h = FT_Get_Char_Index(ft, 'H');
    if (h && FT_Load_Glyph(ft, h, FT_LOAD_NO_SCALE) == 0 && ft->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
      FT_BBox box;
      FT_Outline_Get_CBox(&ft->glyph->outline, &box);
      f->capHeight = box.yMax / upm;
    } else if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2)); os2 && os2->sCapHeight > 0) {
      f->capHeight = os2->sCapHeight / upm;
    }
  }
  m[path] = f;
  return f;
}

struct GlyphInfo {
  FT_UInt index = 0;
  double advance = 0;  // per em
};

std::unordered_map<const FontFile*, std::unordered_map<uint32_t, GlyphInfo>>& glyphCache() {
  static std::unordered_map<const FontFile*, std::unordered_map<uint32_t, GlyphInfo>> m;
  return m;
}

const GlyphInfo& glyphOf(const FontFile* f, uint32_t cp) {
  auto& m = glyphCache()[f];
  auto it = m.find(cp);
  if (it != m.end()) return it->second;
  GlyphInfo g;
  auto ft = static_cast<FT_Face>(f->ftFace);
  g.index = FT_Get_Char_Index(ft, cp);
  FT_Fixed adv = 0;
  if (FT_Get_Advance(ft, g.index, FT_LOAD_NO_SCALE, &adv) == 0) g.advance = static_cast<double>(adv) / ft->units_per_EM;
  return m[cp] = g;
}

// Next code point of UTF-8 text; a broken byte stands for itself.
uint32_t nextCodePoint(const std::string& s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  uint32_t cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
  if (extra && i + extra >= s.size()) {
    ++i;
    return c;
  }
  for (int k = 1; k <= extra; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) {
      ++i;
      return c;
    }
    cp = (cp << 6) | (d & 0x3F);
  }
  i += 1 + extra;
  return cp;
}
}  // namespace

const FontFile* fontFile(const std::string& face) {
  const FontFile* f = openFont(fonts::pathFor(face));
  if (f) return f;
  if (face != "font") {
    warnOnce("fontfile:" + face, "font missing: " + face + ", drawing with the main face");
    return fontFile("font");
  }
  warnOnce("fontfile:font", "font missing: no file for the main face");
  return nullptr;
}

const FontFile* fallbackFont() {
  static const FontFile* f = openFont(locateFontFile("DejaVuSans.ttf"));
  return f;
}

double shapeLine(const FontFile* font, const std::string& s, double px, LaidLine* out) {
  if (out) *out = LaidLine{};
  if (!font) return 0.6 * px * static_cast<double>(s.size());
  auto ft = static_cast<FT_Face>(font->ftFace);
  const bool kerning = FT_HAS_KERNING(ft);
  double x = 0;
  FT_UInt prev = 0;
  const FontFile* prevFont = nullptr;
  const FontFile* fb = fallbackFont();
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = nextCodePoint(s, i);
    const FontFile* use = font;
    const GlyphInfo* g = &glyphOf(font, cp);
    if (g->index == 0 && fb && fb != font && cp > ' ') {
      // A character the face lacks comes from the fallback face.
      const GlyphInfo& alt = glyphOf(fb, cp);
      if (alt.index != 0) {
        use = fb;
        g = &alt;
      }
    }
    if (kerning && use == font && prevFont == font && prev && g->index) {
      FT_Vector k;
      if (FT_Get_Kerning(ft, prev, g->index, FT_KERNING_UNSCALED, &k) == 0) x += k.x * px / ft->units_per_EM;
    }
    if (out) {
      if (out->runs.empty() || out->runs.back().font != use) out->runs.push_back(GlyphRun{use, {}});
      out->runs.back().glyphs.push_back(cairo_glyph_t{g->index, x, 0});
    }
    x += g->advance * px;
    prev = g->index;
    prevFont = use;
  }
  if (out) out->width = x;
  return x;
}

// ---- images

namespace {
struct FileStamp {
  bool exists = false;
  int64_t mtimeNs = 0;
  int64_t size = 0;
  ino_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const std::string& path) {
  struct stat st {};
  FileStamp s;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return s;
  s.exists = true;
  s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.size = st.st_size;
  s.inode = st.st_ino;
  return s;
}

struct ImageEntry {
  ImageData data;
  FileStamp stamp;
  uint64_t checkedIn = 0;
  bool loaded = false;
};
std::unordered_map<std::string, ImageEntry>& imageCache() {
  static std::unordered_map<std::string, ImageEntry> m;
  return m;
}
uint64_t generation = 1;
uint64_t nextVersion = 0;
}  // namespace

void nextImageGeneration() { ++generation; }

cairo_surface_t* loadImageFile(const std::string& path) {
  ensureSdlCore();
  SDL_Surface* raw = IMG_Load(path.c_str());
  if (!raw) return nullptr;
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  if (!s) return nullptr;
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, s->w, s->h);
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    SDL_FreeSurface(s);
    cairo_surface_destroy(out);
    return nullptr;
  }
  cairo_surface_flush(out);
  unsigned char* dst = cairo_image_surface_get_data(out);
  int stride = cairo_image_surface_get_stride(out);
  for (int y = 0; y < s->h; ++y) {
    auto* srow = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
    auto* drow = reinterpret_cast<uint32_t*>(dst + y * stride);
    for (int x = 0; x < s->w; ++x) {
      uint32_t p = srow[x], a = p >> 24;
      if (a == 255) {
        drow[x] = p;
      } else {
        uint32_t r = ((p >> 16) & 255) * a / 255, g = ((p >> 8) & 255) * a / 255, b = (p & 255) * a / 255;
        drow[x] = (a << 24) | (r << 16) | (g << 8) | b;
      }
    }
  }
  cairo_surface_mark_dirty(out);
  SDL_FreeSurface(s);
  return out;
}

const ImageData* imageData(const std::string& path) {
  auto& e = imageCache()[path];
  if (e.checkedIn != generation) {
    e.checkedIn = generation;
    FileStamp now = stampOf(path);
    if (!e.loaded || !(now == e.stamp)) {
      e.stamp = now;
      e.loaded = true;
      if (e.data.surface) cairo_surface_destroy(e.data.surface);
      e.data = ImageData{};
      if (now.exists) {
        e.data.surface = loadImageFile(path);
        if (e.data.surface) {
          e.data.width = cairo_image_surface_get_width(e.data.surface);
          e.data.height = cairo_image_surface_get_height(e.data.surface);
          e.data.version = ++nextVersion;
        }
      }
    }
  }
  return e.data.surface ? &e.data : nullptr;
}

bool writeImageFile(cairo_surface_t* src, const std::string& path) {
  ensureSdlCore();
  cairo_surface_flush(src);
  int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
  int stride = cairo_image_surface_get_stride(src);
  const unsigned char* data = cairo_image_surface_get_data(src);
  if (!data || w <= 0 || h <= 0) return false;
  std::string ext = std::filesystem::path(path).extension().string();
  ext = lowerAscii(ext);
  const bool jpeg = ext == ".jpg" || ext == ".jpeg";
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!out) return false;
  for (int y = 0; y < h; ++y) {
    auto* srow = reinterpret_cast<const uint32_t*>(data + y * stride);
    auto* drow = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + y * out->pitch);
    for (int x = 0; x < w; ++x) {
      uint32_t p = srow[x], a = p >> 24;
      if (jpeg) {
        drow[x] = 0xFF000000u | (p & 0x00FFFFFFu);  // premultiplied = over black
      } else if (a == 0 || a == 255) {
        drow[x] = a == 0 ? 0 : p;
      } else {
        uint32_t r = std::min(255u, ((p >> 16) & 255) * 255 / a), g = std::min(255u, ((p >> 8) & 255) * 255 / a),
                 b = std::min(255u, (p & 255) * 255 / a);
        drow[x] = (a << 24) | (r << 16) | (g << 8) | b;
      }
    }
  }
  // Written beside the file and renamed into place, so a reader never sees
  // half a file and a rewrite replaces the old one whole.
  std::string tmp = path + ".part" + ext;
  bool ok = jpeg ? IMG_SaveJPG(out, tmp.c_str(), 92) == 0 : IMG_SavePNG(out, tmp.c_str()) == 0;
  SDL_FreeSurface(out);
  std::error_code ec;
  if (ok) std::filesystem::rename(tmp, path, ec);
  if (!ok || ec) {
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

void clearAssetCaches() {
  for (auto& [k, e] : imageCache())
    if (e.data.surface) cairo_surface_destroy(e.data.surface);
  imageCache().clear();
  warned().clear();
}

bool imagePixelSize(const std::string& path, int& w, int& h) {
  const ImageData* d = imageData(path);
  if (!d) return false;
  w = d->width;
  h = d->height;
  return true;
}

namespace {
// Splits one paragraph into lines no wider than wrap (a single word wider
// than wrap stays whole on its own line).
void wrapParagraph(const FontFile* f, const std::string& para, double px, double wrapPx, std::vector<std::string>& out) {
  if (wrapPx <= 0) {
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
    if (!line.empty() && shapeLine(f, candidate, px, nullptr) > wrapPx + 1e-6) {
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

TextLayout layoutText(const std::string& text, const std::string& face, double size, double wrapWidth, double scale) {
  TextLayout lay;
  const FontFile* f = fontFile(face);
  scale = scale > 0 ? scale : 1;
  const double px = size * scale;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    wrapParagraph(f, para, px, wrapWidth * scale, lay.lines);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  lay.lineHeight = lineHeightOf(f, size);
  // Widths as drawn: measured at the drawing's pixel size.
  for (auto& l : lay.lines) lay.width = std::max(lay.width, shapeLine(f, l, px, nullptr) / scale);
  lay.height = text.empty() ? lay.lineHeight : lay.lineHeight * static_cast<double>(lay.lines.size());
  return lay;
}

double lineHeightOf(const FontFile* f, double size) {
  // Whole units, so stacked lines and placed texts stay on the same grid at
  // every display scale.
  return std::ceil(size * (f ? f->lineHeight : 1.17) - 1e-6);
}

}  // namespace detail
}  // namespace platform
