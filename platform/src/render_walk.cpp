// The tree walk of the renderer: every display object drawn through Cairo,
// straight shapes in plain colours blended onto the pixels directly.
#include "render_walk.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <numbers>
#include <unordered_map>

#include "internal.h"
#include "platform/runtime.h"
#include "platform/text.h"
#include "render_blend.h"
#include "sdl_assets.h"

namespace platform::drawing {

namespace {

// Draws a display tree depth first, handing transform, alpha and pixel clip down from parent to
// child. Leaves are first offered to the direct pixel path, which blends plain straight shapes
// itself; what it refuses becomes a Cairo path that is filled and then stroked, while text has its
// own route. A masked object is drawn by a second, nested walker into a Cairo group, which is then
// laid down through the mask. Direct drawing knows the clip only as a rectangle, so it is switched
// off as soon as a turned container or a mask is involved.
struct Walker {
  cairo_t* cr;
  Caches& cache;
  Transform view;    // content -> pixels
  double scale;      // pixels per content unit
  RenderStats& stats;
  const DisplayObject* unmasked = nullptr;  // drawn without its mask (inside drawMasked)
  // Above 0 direct drawing is off; at 8 further masks are ignored, which bounds the nesting of
  // groups.
  int maskDepth = 0;
  // Surfaces owned by this walker instead of the cache. They must outlive the drawing that borrows
  // them, so they are destroyed with the walker.
  std::vector<cairo_surface_t*> temporaries;
  Target target;          // the canvas pixels, for direct drawing
  bool rectClip = true;   // every clip so far is a straight rectangle

  ~Walker() {
    for (auto* s : temporaries) cairo_surface_destroy(s);
  }

  // ---- image sources

  Source imageSource(const Paint& p, Color tint) {
    Source out;
    cairo_surface_t* base = nullptr;
    std::string key;
    if (p.pixels) {
      const PixelImage& px = *p.pixels;
      // Too few pixels for the stated size gives an empty source, since Cairo would read past the
      // end of the buffer. The cast makes the product size_t, not int.
      if (px.width <= 0 || px.height <= 0 || px.argb.size() < static_cast<size_t>(px.width) * px.height) return out;
      // The surface wraps the pixels without copying them, so the image must stay alive and
      // unchanged in size while the walker uses it.
      base = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(px.argb.data())),
                                                 CAIRO_FORMAT_ARGB32, px.width, px.height, px.width * 4);
      temporaries.push_back(base);
      key = px.id ? "mem:" + std::to_string(px.id) : "";
    } else {
      const detail::ImageData* d = detail::imageData(p.imagePath);
      if (!d) {
        detail::warnOnce("image:" + p.imagePath, "image missing: " + p.imagePath);
        return out;
      }
      base = d->surface;
      // The version is part of the key, so a new version gets fresh derived copies and the old
      // ones age out of the cache unused.
      key = p.imagePath + "#" + std::to_string(d->version);
    }
    cairo_surface_t* s = base;
    // Frame 0 and below mean the whole image.
    if (p.sheet && p.frame > 0) {
      const auto& f = p.sheet->frame(p.frame);
      double k = p.sheet->pixelScale();
      // Frame rectangles are scaled to image pixels: with k = 2 a frame at x 10 starts at pixel
      // 20.
      int fx = static_cast<int>(std::lround(f.x * k)), fy = static_cast<int>(std::lround(f.y * k));
      int fw = static_cast<int>(std::lround(f.width * k)), fh = static_cast<int>(std::lround(f.height * k));
      std::string fk = key + "@" + std::to_string(fx) + "," + std::to_string(fy) + "," + std::to_string(fw) + "," + std::to_string(fh);
      s = derive(fk, key.empty(), [&] { return copyRect(s, fx, fy, fw, fh); });
      key = fk;
    }
    // A white tint would change nothing, so the untinted surface is used without making a copy.
    if (tint.r < 1 || tint.g < 1 || tint.b < 1) {
      char tk[48];
      std::snprintf(tk, sizeof tk, "~%.3f,%.3f,%.3f", tint.r, tint.g, tint.b);
      cairo_surface_t* from = s;
      s = derive(key + tk, key.empty(), [&] { return tinted(from, tint); });
    }
    out.surface = s;
    out.w = cairo_image_surface_get_width(s);
    out.h = cairo_image_surface_get_height(s);
    return out;
  }

  template <class Make>
  cairo_surface_t* derive(const std::string& key, bool uncached, Make make) {
    // An uncached surface goes to the walker's own list; a cached one stays the property of the
    // cache and must not be destroyed here.
    if (uncached) {
      cairo_surface_t* s = make();
      temporaries.push_back(s);
      return s;
    }
    return cache.derived(key, make);
  }

  // A pattern spreading the source over the box b of the current user space.
  cairo_pattern_t* imagePattern(const Source& src, const Bounds& b, const Transform& pt) {
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(src.surface);
    // Source pixels per local unit: a 100 pixel image over a box 50 wide gives 2. The lower bound
    // avoids dividing by zero for an empty box.
    double sx = src.w / std::max(1e-9, b.width()), sy = src.h / std::max(1e-9, b.height());
    cairo_matrix_t m;
    // A pattern matrix maps user space to the image, not the reverse: b.xMin lands on 0 and b.xMax
    // on src.w.
    cairo_matrix_init(&m, sx, 0, 0, sy, -b.xMin * sx, -b.yMin * sy);
    cairo_pattern_set_matrix(pat, &m);
    // Repeating the border pixels keeps filtered edges from fading into transparency.
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
    // Pixels per source pixel on screen: exact copies stay exact, shrinking
    // by more than half averages, everything else is bilinear.
    double dx = std::hypot(pt.a, pt.b) / sx, dy = std::hypot(pt.c, pt.d) / sy;
    bool straight = std::fabs(pt.b) < 1e-9 && std::fabs(pt.c) < 1e-9;
    // Nearest is exact only if the box also starts on a whole pixel; at a half pixel offset the
    // bilinear filter is used even at scale 1.
    double ox = pt.a * b.xMin + pt.tx, oy = pt.d * b.yMin + pt.ty;
    if (straight && std::fabs(dx - 1) < 1e-6 && std::fabs(dy - 1) < 1e-6 && std::fabs(ox - std::round(ox)) < 1e-6 &&
        std::fabs(oy - std::round(oy)) < 1e-6)
      cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
    else if (dx < 0.5 || dy < 0.5)
      cairo_pattern_set_filter(pat, CAIRO_FILTER_GOOD);
    else
      cairo_pattern_set_filter(pat, CAIRO_FILTER_BILINEAR);
    return pat;
  }

  // ---- paths (in the object's local frame)

  static void roundedPath(cairo_t* cr, const Bounds& b, double r) {
    // At most half the shorter side, so opposite corners never overlap: a 40 by 10 box with radius
    // 8 gets 5.
    r = std::clamp(r, 0.0, std::min(b.width(), b.height()) / 2);
    if (r <= 0) {
      cairo_rectangle(cr, b.xMin, b.yMin, b.width(), b.height());
      return;
    }
    const double pi = std::numbers::pi;
    cairo_new_sub_path(cr);
    // Each arc is joined to the end of the one before by a straight line, which is how the four
    // sides come about.
    cairo_arc(cr, b.xMax - r, b.yMin + r, r, -pi / 2, 0);
    cairo_arc(cr, b.xMax - r, b.yMax - r, r, 0, pi / 2);
    cairo_arc(cr, b.xMin + r, b.yMax - r, r, pi / 2, pi);
    cairo_arc(cr, b.xMin + r, b.yMin + r, r, pi, 3 * pi / 2);
    cairo_close_path(cr);
  }

  static void ellipsePath(cairo_t* cr, const Bounds& b) {
    double rx = b.width() / 2, ry = b.height() / 2;
    // A zero scale would put the context into an error state and stop the drawing that follows.
    if (rx <= 0 || ry <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, b.xMin + rx, b.yMin + ry);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_close_path(cr);
    // The path survives the restore but the scale does not, so a later stroke keeps an even pen
    // width around the ellipse.
    cairo_restore(cr);
  }

  void shapePath(const DisplayObject& o, const Bounds& b) {
    cairo_new_path(cr);
    switch (o.kind()) {
      case Kind::RoundedRect: roundedPath(cr, b, static_cast<const RoundedRect&>(o).cornerRadius); break;
      case Kind::Circle:
      case Kind::Ellipse: ellipsePath(cr, b); break;
      default: cairo_rectangle(cr, b.xMin, b.yMin, b.width(), b.height()); break;
    }
  }

  // Fills the current path (kept) with the object's fill.
  void fillPath(const DisplayObject& o, const Bounds& b, const Transform& pt, double alpha) {
    const Paint& p = o.fill;
    if (!p.hasImage()) {
      double a = p.color.a * alpha;
      if (a <= 0) return;
      cairo_set_source_rgba(cr, p.color.r, p.color.g, p.color.b, a);
      cairo_fill_preserve(cr);
      return;
    }
    // The fill colour acts as the tint here; its alpha is applied separately below.
    Source src = imageSource(p, p.color);
    double a = p.color.a * alpha;
    if (!src.surface || a <= 0) return;
    cairo_pattern_t* pat = imagePattern(src, b, pt);
    cairo_set_source(cr, pat);
    if (a >= 1) {
      cairo_fill_preserve(cr);
    } else {
      cairo_save(cr);
      // A fill takes no opacity for a pattern, so the path becomes a clip and the image is painted
      // through it. The restore drops that clip, while the path stays for the stroke.
      cairo_clip_preserve(cr);
      cairo_paint_with_alpha(cr, a);
      cairo_restore(cr);
    }
    cairo_pattern_destroy(pat);
    if (p.effect && p.effect->name == "filter.vignette") vignette(b, a, p.effect->radius);
  }

  // Darkens the fill towards its edges: clear within radius (a share of
  // half the diagonal), black at the corners; elliptical for a long box.
  void vignette(const Bounds& b, double a, double radius) {
    double hw = b.width() / 2, hh = b.height() / 2;
    if (hw <= 0 || hh <= 0) return;
    // The matrix below maps the box to a square from -1 to 1, whose corners lie at distance
    // sqrt(2). With radius 0.5 the fill is clear up to 0.707, and the middle of an edge, at
    // distance 1, is about 41% of the way to black.
    const double corner = std::sqrt(2.0);
    cairo_pattern_t* g = cairo_pattern_create_radial(0, 0, clamp01(radius) * corner, 0, 0, corner);
    cairo_pattern_add_color_stop_rgba(g, 0, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgba(g, 1, 0, 0, 0, a);
    cairo_matrix_t m;
    cairo_matrix_init(&m, 1 / hw, 0, 0, 1 / hh, -(b.xMin + hw) / hw, -(b.yMin + hh) / hh);
    cairo_pattern_set_matrix(g, &m);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
  }

  // Strokes the current path with the object's stroke, centred on its edge.
  void strokePath(const DisplayObject& o, double alpha) {
    double a = o.strokeColor.a * alpha;
    if (o.strokeWidth <= 0 || a <= 0) return;
    // The width is in local units and grows with the current matrix: 2 under a scale of 3 covers 6
    // pixels.
    cairo_set_line_width(cr, o.strokeWidth);
    if (!o.strokeImagePath.empty()) {
      Paint brush;
      brush.imagePath = o.strokeImagePath;
      Source src = imageSource(brush, o.strokeColor);
      // If the brush image is missing, the stroke falls through to the plain colour at the end.
      if (src.surface) {
        // The brush lies along the shape at its own size, repeated.
        cairo_pattern_t* pat = cairo_pattern_create_for_surface(src.surface);
        cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
        cairo_pattern_set_filter(pat, CAIRO_FILTER_BILINEAR);
        // One local unit spans k image pixels, so with k = 2 a brush 64 pixels wide repeats every
        // 32 units.
        double k = runtime().metrics().imageFactor;
        cairo_matrix_t m;
        cairo_matrix_init_scale(&m, k, k);
        cairo_pattern_set_matrix(pat, &m);
        cairo_set_source(cr, pat);
        if (a >= 1) {
          cairo_stroke_preserve(cr);
        } else {
          // The stroke is first drawn opaque into a group, and the group is then painted with the
          // opacity.
          cairo_push_group(cr);
          cairo_stroke_preserve(cr);
          cairo_pop_group_to_source(cr);
          cairo_paint_with_alpha(cr, a);
        }
        cairo_pattern_destroy(pat);
        return;
      }
    }
    cairo_set_source_rgba(cr, o.strokeColor.r, o.strokeColor.g, o.strokeColor.b, a);
    cairo_stroke_preserve(cr);
  }

  // ---- the walk

  void walk(const DisplayObject& o, const Transform& parentT, double parentAlpha, const PixRect& clip) {
    if (!o.isVisible) return;
    // Opacity multiplies down the tree: 0.5 inside 0.5 gives 0.25. Children are blended one by
    // one, so overlapping children of a faded group show through each other.
    double alpha = parentAlpha * o.alpha;
    if (alpha <= 0 || clip.empty()) return;
    if (o.mask && &o != unmasked && maskDepth < 8) {
      // The parent's transform and alpha are passed on, not the object's, because the nested walk
      // meets o again and applies its own there. The unmasked test stops that second visit from
      // recursing.
      drawMasked(o, parentT, parentAlpha, clip);
      return;
    }
    Transform t = parentT * o.localTransform();
    if (o.kind() == Kind::Group || o.kind() == Kind::Container) {
      const auto& kids = static_cast<const Group&>(o).children();
      if (o.kind() == Kind::Container) {
        const Transform pt = view * t;
        Bounds cb = static_cast<const Container&>(o).clipBounds();
        // For a turned container this is the box around the clip, larger than the clip itself; it
        // serves for culling, and Cairo's clip below does the exact cutting.
        PixRect inner = clip.meet(mapRect(pt, cb));
        if (inner.empty()) return;
        cairo_save(cr);
        cairo_matrix_t m = toCairo(pt);
        cairo_set_matrix(cr, &m);
        cairo_new_path(cr);
        cairo_rectangle(cr, cb.xMin, cb.yMin, cb.width(), cb.height());
        cairo_clip(cr);
        bool wasRect = rectClip;
        // A quarter turn counts as turned too, since b and c are then not zero. Once false, the
        // flag stays false for the whole subtree.
        rectClip = wasRect && std::fabs(pt.b) < 1e-9 && std::fabs(pt.c) < 1e-9;
        for (auto& ch : kids) walk(*ch, t, alpha, inner);
        // Siblings drawn after this container must see the flag as it was before, just as the
        // restore gives them back the old clip.
        rectClip = wasRect;
        cairo_restore(cr);
        return;
      }
      for (auto& ch : kids) walk(*ch, t, alpha, clip);
      return;
    }
    drawLeaf(o, t, alpha, clip);
  }

  void drawLeaf(const DisplayObject& o, const Transform& t, double alpha, const PixRect& clip) {
    // Counted before the clip test, so objects outside the clip are included in the figure.
    ++stats.objectsDrawn;
    const Transform pt = view * t;  // local -> pixels
    Bounds b = o.localBounds();
    // Half the stroke lies outside the bounds, and one more unit leaves room for soft edges. Text
    // is tested in drawText against its measured block instead.
    if (o.kind() != Kind::Text && !clip.overlaps(mapRect(pt, b, o.strokeWidth / 2 + 1))) return;
    if (drawDirect(o, b, pt, alpha, clip)) return;
    cairo_matrix_t m = toCairo(pt);
    // The matrix is set outright and not multiplied, so nothing depends on what the previous leaf
    // left behind.
    cairo_set_matrix(cr, &m);
    switch (o.kind()) {
      case Kind::Rect:
      case Kind::RoundedRect:
      case Kind::Circle:
      case Kind::Ellipse:
      case Kind::Image:
      case Kind::Sprite:
        shapePath(o, b);
        fillPath(o, b, pt, alpha);
        strokePath(o, alpha);
        cairo_new_path(cr);
        break;
      case Kind::Line: {
        const auto& pts = static_cast<const Line&>(o).points();
        if (pts.size() < 2) break;
        cairo_new_path(cr);
        cairo_move_to(cr, pts[0].x, pts[0].y);
        for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        strokePath(o, alpha);
        cairo_new_path(cr);
        break;
      }
      case Kind::Text: drawText(static_cast<const Text&>(o), b, pt, alpha, clip); break;
      default: break;
    }
  }

  // Straight shapes in plain colours, drawn on the pixels at once; false
  // when the object needs Cairo.
  bool drawDirect(const DisplayObject& o, const Bounds& b, const Transform& pt, double alpha, const PixRect& clip) {
    // Inside a mask the drawing must land in Cairo's group, not on the canvas pixels beneath it.
    if (!target.px || !rectClip || maskDepth > 0) return false;
    Kind k = o.kind();
    if (k != Kind::Rect && k != Kind::RoundedRect && k != Kind::Circle && k != Kind::Ellipse) return false;
    if (o.fill.hasImage() || !o.strokeImagePath.empty()) return false;
    // Turned and mirrored shapes are refused; a mirrored one would give x1 below x0.
    if (std::fabs(pt.b) > 1e-9 || std::fabs(pt.c) > 1e-9 || pt.a <= 0 || pt.d <= 0) return false;
    double x0 = pt.a * b.xMin + pt.tx, x1 = pt.a * b.xMax + pt.tx, y0 = pt.d * b.yMin + pt.ty, y1 = pt.d * b.yMax + pt.ty;
    // An invisible stroke counts as no stroke, so it cannot force the shape onto the slower path.
    double sw = o.strokeWidth > 0 && o.strokeColor.a * alpha > 0 ? o.strokeWidth : 0;
    if (sw > 0 && std::fabs(pt.a - pt.d) > 1e-9) return false;  // a stretched pen
    double swPx = sw * pt.a;
    // The clip is rounded inwards to whole pixels: 10.3 to 20.7 becomes columns 11 to 19.
    IntClip ic = intClip(clip, target);
    Premul fill = premul(o.fill.color, alpha), stroke = premul(o.strokeColor, alpha);
    double radius = k == Kind::RoundedRect ? std::clamp(static_cast<const RoundedRect&>(o).cornerRadius, 0.0, std::min(b.width(), b.height()) / 2) : 0;
    if (k == Kind::Rect || (k == Kind::RoundedRect && radius * std::min(pt.a, pt.d) < 0.05)) {
      blendRect(target, ic, x0, y0, x1, y1, fill);
      if (swPx > 0) {
        double h = swPx / 2;
        // The top and bottom bars include the corners and the side bars fit between them, so a
        // translucent stroke is not laid twice on a box taller than the stroke. For y from 10 to
        // 30 and a stroke of 4, the bars cover 8 to 12, 12 to 28 and 28 to 32.
        blendRect(target, ic, x0 - h, y0 - h, x1 + h, y0 + h, stroke);
        blendRect(target, ic, x0 - h, y1 - h, x1 + h, y1 + h, stroke);
        blendRect(target, ic, x0 - h, y0 + h, x0 + h, y1 - h, stroke);
        blendRect(target, ic, x1 - h, y0 + h, x1 + h, y1 - h, stroke);
      }
      return true;
    }
    // Curved shapes: coverage masks made once per size and sub-pixel place.
    double w = x1 - x0, h = y1 - y0;
    // Larger shapes go to Cairo, which keeps the cached masks small.
    if (w > 64 || h > 64 || w <= 0 || h <= 0) return false;
    if (k == Kind::RoundedRect && std::fabs(pt.a - pt.d) > 1e-9) return false;  // stretched corners
    // The mask needs room for the outer half of the stroke and a pixel for soft edges.
    double grow = swPx / 2 + 1;
    double gx = x0 - grow, gy = y0 - grow;
    int ix = static_cast<int>(std::floor(gx)), iy = static_cast<int>(std::floor(gy));
    int fx = static_cast<int>(std::lround((gx - ix) * 4)), fy = static_cast<int>(std::lround((gy - iy) * 4));
    // A fraction near 1 rounds up to four quarters, which is the next whole pixel: 9.9 becomes
    // pixel 10 with fraction 0.
    if (fx == 4) { fx = 0; ++ix; }
    if (fy == 4) { fy = 0; ++iy; }
    // Sizes to an eighth of a pixel, places to a quarter.
    auto q = [](double v, int bits) { return static_cast<uint64_t>(std::min<long>(std::lround(v * 8), (1L << bits) - 1)); };
    // The stroke width belongs in the key of the fill mask too, because grow depends on it and
    // shifts the shape inside the mask. Shapes that round to the same eighths share the mask made
    // for the first of them. Bit 4 stays clear for the stroke variant.
    uint64_t key = (static_cast<uint64_t>(k) << 60) | (q(w, 10) << 50) | (q(h, 10) << 40) | (q(radius * pt.a, 10) << 30) |
                   (q(swPx, 10) << 20) | (static_cast<uint64_t>(fx) << 2) | static_cast<uint64_t>(fy);
    auto makeMask = [&](bool strokeOnly) {
      // The extra pixel holds the sub-pixel shift of up to three quarters.
      int mw = static_cast<int>(std::ceil(w + 2 * grow + 1)), mh = static_cast<int>(std::ceil(h + 2 * grow + 1));
      cairo_surface_t* m = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
      cairo_t* mc = cairo_create(m);
      // Placed at ix, the box returns to its position within a quarter pixel: x0 = 10.3 without a
      // stroke gives ix 9 and fx 1, so its edge lies at 9 + 0.25 + 1 = 10.25.
      Bounds box{fx / 4.0 + grow, fy / 4.0 + grow, fx / 4.0 + grow + w, fy / 4.0 + grow + h};
      if (k == Kind::RoundedRect) roundedPath(mc, box, radius * pt.a);
      else ellipsePath(mc, box);
      cairo_set_source_rgba(mc, 0, 0, 0, 1);
      if (strokeOnly) {
        cairo_set_line_width(mc, swPx);
        cairo_stroke(mc);
      } else {
        cairo_fill(mc);
      }
      cairo_destroy(mc);
      cairo_surface_flush(m);
      return m;
    };
    // The fill goes down before the stroke, which covers its edge. The masks are borrowed from the
    // cache, and the maker runs only on a miss.
    if (fill.a > 0) blendMask(target, ic, cache.shapeMask(key, [&] { return makeMask(false); }), ix, iy, fill);
    if (swPx > 0) blendMask(target, ic, cache.shapeMask(key | (1ull << 4), [&] { return makeMask(true); }), ix, iy, stroke);
    return true;
  }

  void drawText(const Text& tx, const Bounds& b, const Transform& pt, double alpha, const PixRect& clip) {
    double a = tx.fill.color.a * alpha;
    if (a <= 0) return;
    TextRaster* tr = cache.text(tx, scale, stats.textsRendered);
    if (!tr || tr->lines.empty()) return;
    // The raster is measured in pixels at the display scale, so dividing by it gives local units.
    double w = tr->blockWidth / scale;
    double x0 = b.xMin;
    // This places the whole block within the bounds, while lineX places each line within the
    // block. A block 60 wide in bounds of 100 starts 20 in when centred and 40 in when
    // right-aligned.
    if (tx.align() == TextAlign::Center) x0 = b.xMin + (b.width() - w) / 2;
    if (tx.align() == TextAlign::Right) x0 = b.xMax - w;
    double h = tr->lineHeight * static_cast<double>(tr->lines.size()) / scale;
    // The margin of one font size allows for glyphs that reach outside their line box.
    if (!clip.overlaps(mapRect(pt, Bounds{x0, b.yMin, x0 + w, b.yMin + h}, tx.fontSize()))) return;
    const Color& c = tx.fill.color;
    const bool asDrawn = std::fabs(pt.b) < 1e-9 && std::fabs(pt.c) < 1e-9 && std::fabs(pt.a - scale) < 1e-9 && std::fabs(pt.d - scale) < 1e-9;
    if (asDrawn) {
      // At its own pixel size: the cached bitmap on whole pixels.
      cairo_surface_t* bm = Caches::bitmapOf(*tr);
      // Whole pixels keep the bitmap's edges sharp; subtracting pad afterwards makes up for the
      // empty border around the block.
      double px0 = std::round(pt.a * x0 + pt.tx), py0 = std::round(pt.d * b.yMin + pt.ty);
      if (target.px && rectClip && maskDepth == 0) {
        blendMask(target, intClip(clip, target), bm, static_cast<int>(px0) - tr->pad, static_cast<int>(py0) - tr->pad, premul(c, alpha));
        return;
      }
      // The position is already in pixels, so the object's transform must not apply again.
      cairo_identity_matrix(cr);
      cairo_set_source_rgba(cr, c.r, c.g, c.b, a);
      cairo_mask_surface(cr, bm, px0 - tr->pad, py0 - tr->pad);
      return;
    }
    // Scaled, stretched, mirrored or turned: the outlines themselves.
    Transform toPx = pt * Transform{1 / scale, 0, 0, 1 / scale, 0, 0};
    cairo_matrix_t m = toCairo(toPx);
    cairo_set_matrix(cr, &m);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, a);
    showLines(cr, *tr, x0 * scale, b.yMin * scale, CAIRO_HINT_STYLE_NONE);
  }

  // Draws o alone into a group, weighs its opacity by the mask image's
  // luminance (nothing shows outside the image) and lays it on the canvas.
  void drawMasked(const DisplayObject& o, const Transform& parentT, double parentAlpha, const PixRect& clip) {
    const Mask& mk = *o.mask;
    const detail::ImageData* md = detail::imageData(mk.imagePath);
    // Without its mask image the object is not drawn at all, instead of appearing unmasked.
    if (!md) {
      detail::warnOnce("image:" + mk.imagePath, "image missing: " + mk.imagePath);
      return;
    }
    Transform t = parentT * o.localTransform();
    // The content bounds are mapped by the view alone, without the object's transform t.
    PixRect area = clip.meet(mapRect(view, o.contentBounds(), 2));
    if (area.empty()) return;
    cairo_surface_t* lum = cache.derived("lum:" + mk.imagePath + "#" + std::to_string(md->version), [&] { return luminance(md->surface); });
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    // Rounded outwards to whole pixels; the clip also limits how large a surface the group needs.
    cairo_rectangle(cr, std::floor(area.x0), std::floor(area.y0), std::ceil(area.x1) - std::floor(area.x0), std::ceil(area.y1) - std::floor(area.y0));
    cairo_clip(cr);
    cairo_push_group(cr);
    // The empty target sends the nested drawing through Cairo and so into the group. The pointer
    // to o lets its mask be skipped once, while masks on its descendants still apply.
    Walker sub{cr, cache, view, scale, stats, &o, maskDepth + 1, {}, {}, true};
    sub.walk(o, parentT, parentAlpha, area);
    cairo_pop_group_to_source(cr);
    // The mask image is centred on (mk.x, mk.y) in the object's own frame: a width of 100 at
    // xScale 2 reaches from mk.x - 100 to mk.x + 100.
    Transform mt = view * t * Transform{mk.xScale, 0, 0, mk.yScale, mk.x - md->width / 2.0 * mk.xScale, mk.y - md->height / 2.0 * mk.yScale};
    cairo_matrix_t m = toCairo(mt);
    // The group became the source under the earlier matrix and keeps its place, so this change
    // moves the mask alone.
    cairo_set_matrix(cr, &m);
    cairo_mask_surface(cr, lum, 0, 0);
    cairo_restore(cr);
  }
};

}  // namespace

// The target of cr must be an image surface with four bytes per pixel, as its data is written
// directly.
void walkTree(cairo_t* cr, Caches& caches, const Transform& view, double scale, RenderStats& stats, const DisplayObject& root,
              PixRect clip, bool ownParents) {
  Walker w{cr, caches, view, scale, stats, nullptr, 0, {}, {}, true};
  cairo_surface_t* surf = cairo_get_target(cr);
  // Pending Cairo drawing has to reach the pixels before they are accessed directly; the dirty
  // mark at the end tells Cairo about the direct writes.
  cairo_surface_flush(surf);
  w.target = Target{reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surf)), cairo_image_surface_get_stride(surf) / 4,
                    cairo_image_surface_get_width(surf), cairo_image_surface_get_height(surf)};
  // The root's own parents place it (an object drawn alone keeps its place).
  Transform parentT;
  double parentAlpha = 1;
  if (root.parent()) {
    parentT = root.parent()->contentTransform();
    // Without ownParents the opacity and visibility of the ancestors are ignored. With it, one
    // hidden ancestor makes the product 0 and walk returns at once.
    if (ownParents)
      for (const DisplayObject* p = root.parent(); p; p = p->parent()) parentAlpha *= p->isVisible ? p->alpha : 0;
  }
  cairo_save(cr);
  w.walk(root, parentT, parentAlpha, clip);
  cairo_restore(cr);
  cairo_surface_mark_dirty(surf);
}

}  // namespace platform::drawing
