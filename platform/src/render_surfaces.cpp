// The Cairo helpers and the text lines of the renderer (render_surfaces.h).
#include "render_surfaces.h"

namespace platform::drawing {

// Maps bounds to pixel rectangles, builds new image surfaces out of existing ones and draws
// laid-out glyph runs. The functions that return a surface hand it over to the caller, who must
// destroy it or give it to the cache, and they leave the source pixels as they were. Tinting
// starts from a plain copy and edits that copy in place, with a flush before and a dirty mark
// after, since those writes bypass Cairo.
PixRect mapRect(const Transform& t, const Bounds& b, double grow) {
  // The margin is added before mapping, so it scales with t: a grow of 2 under a scale of 3 widens
  // each side by 6.
  Bounds m = detail::mapBounds(t, {b.xMin - grow, b.yMin - grow, b.xMax + grow, b.yMax + grow});
  return {m.xMin, m.yMin, m.xMax, m.yMax};
}

cairo_surface_t* copyRect(cairo_surface_t* src, int x, int y, int w, int h) {
  int sw = cairo_image_surface_get_width(src), sh = cairo_image_surface_get_height(src);
  // A frame that rounds to zero width still yields a surface one pixel wide.
  w = std::max(1, w);
  h = std::max(1, h);
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(out);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  if (x < sw && y < sh) {
    cairo_set_source_surface(cr, src, -x, -y);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  return out;
}

cairo_surface_t* tinted(cairo_surface_t* src, Color c) {
  int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
  cairo_surface_t* out = copyRect(src, 0, 0, w, h);
  cairo_surface_flush(out);
  unsigned char* d = cairo_image_surface_get_data(out);
  int stride = cairo_image_surface_get_stride(out);
  const uint32_t mr = static_cast<uint32_t>(std::lround(clamp01(c.r) * 256)), mg = static_cast<uint32_t>(std::lround(clamp01(c.g) * 256)),
                 mb = static_cast<uint32_t>(std::lround(clamp01(c.b) * 256));
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(d + y * stride);
    for (int x = 0; x < w; ++x) {
      uint32_t p = row[x];
      // Factors run from 0 to 256, so 256 leaves a channel unchanged (255 * 256 >> 8 is 255);
      // alpha stays as it was.
      row[x] = (p & 0xFF000000u) | ((((p >> 16) & 255) * mr >> 8) << 16) | ((((p >> 8) & 255) * mg >> 8) << 8) | ((p & 255) * mb >> 8);
    }
  }
  cairo_surface_mark_dirty(out);
  return out;
}

cairo_surface_t* luminance(cairo_surface_t* src) {
  int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_surface_flush(src);
  cairo_surface_flush(out);
  const unsigned char* s = cairo_image_surface_get_data(src);
  unsigned char* d = cairo_image_surface_get_data(out);
  int ss = cairo_image_surface_get_stride(src), ds = cairo_image_surface_get_stride(out);
  for (int y = 0; y < h; ++y) {
    auto* srow = reinterpret_cast<const uint32_t*>(s + y * ss);
    for (int x = 0; x < w; ++x) {
      uint32_t p = srow[x];
      // The weights sum to 256, so opaque white gives 255; premultiplied input makes fully
      // transparent pixels count as black.
      d[y * ds + x] = static_cast<unsigned char>((((p >> 16) & 255) * 77 + ((p >> 8) & 255) * 150 + (p & 255) * 29) >> 8);
    }
  }
  cairo_surface_mark_dirty(out);
  return out;
}

void showLines(cairo_t* cr, const TextRaster& tr, double ox, double oy, cairo_hint_style_t hint) {
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(fo, hint);
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, fo);
  cairo_font_options_destroy(fo);
  std::vector<cairo_glyph_t> gs;
  for (size_t i = 0; i < tr.lines.size(); ++i) {
    double bx = ox + tr.lineX[i], by = oy + static_cast<double>(i) * tr.lineHeight + tr.baseline;
    for (const auto& run : tr.lines[i].runs) {
      if (!run.font || run.glyphs.empty()) continue;
      // The offsets go into a scratch copy, because the cached runs are drawn again later with
      // other origins.
      gs.assign(run.glyphs.begin(), run.glyphs.end());
      for (auto& g : gs) {
        g.x += bx;
        g.y += by;
      }
      cairo_set_font_face(cr, run.font->face);
      cairo_set_font_size(cr, tr.px);
      cairo_show_glyphs(cr, gs.data(), static_cast<int>(gs.size()));
    }
  }
}

}  // namespace platform::drawing
