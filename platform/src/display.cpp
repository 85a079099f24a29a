#include "platform/display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>

#include "internal.h"
#include "platform/runtime.h"
#include "sdl_assets.h"

namespace platform {

const char* kindName(Kind k) {
  switch (k) {
    case Kind::Group: return "group";
    case Kind::Container: return "container";
    case Kind::Rect: return "rect";
    case Kind::RoundedRect: return "roundedRect";
    case Kind::Circle: return "circle";
    case Kind::Line: return "line";
    case Kind::Text: return "text";
    case Kind::Image: return "image";
    case Kind::Sprite: return "sprite";
    case Kind::Ellipse: return "ellipse";
  }
  return "?";
}

Transform Transform::operator*(const Transform& o) const {
  Transform r;
  r.a = a * o.a + c * o.b;
  r.b = b * o.a + d * o.b;
  r.c = a * o.c + c * o.d;
  r.d = b * o.c + d * o.d;
  r.tx = a * o.tx + c * o.ty + tx;
  r.ty = b * o.tx + d * o.ty + ty;
  return r;
}

Transform Transform::inverse() const {
  double det = a * d - b * c;
  if (std::fabs(det) < 1e-12) return Transform{0, 0, 0, 0, 0, 0};
  Transform r;
  r.a = d / det;
  r.b = -b / det;
  r.c = -c / det;
  r.d = a / det;
  r.tx = -(r.a * tx + r.c * ty);
  r.ty = -(r.b * tx + r.d * ty);
  return r;
}

// ---- DisplayObject

DisplayObject::DisplayObject() : life_(std::make_shared<int>(0)) {
  const auto& d = display::defaults();
  anchorX = d.anchorX;
  anchorY = d.anchorY;
  fill.color = d.fillColor;
  strokeColor = d.strokeColor;
}

DisplayObject::~DisplayObject() = default;

double DisplayObject::width() const { return 0; }
double DisplayObject::height() const { return 0; }
void DisplayObject::setWidth(double) {}
void DisplayObject::setHeight(double) {}

void DisplayObject::setFillColor(float r, float g, float b, float a) { fill.color = Color{r, g, b, a}; }
void DisplayObject::setStrokeColor(float r, float g, float b, float a) { strokeColor = Color{r, g, b, a}; }

bool DisplayObject::setFillImage(const std::string& name, Folder folder) {
  auto v = display::findImageVariant(name, folder);
  if (!v) return false;
  fill.imagePath = v->path;
  fill.sheet.reset();
  fill.frame = 0;
  touchContent();
  return true;
}

bool DisplayObject::setMask(const std::string& name, Folder folder) {
  auto v = display::findImageVariant(name, folder);
  if (!v) return false;
  Mask m;
  m.imagePath = v->path;
  mask = m;
  touchContent();
  return true;
}

bool DisplayObject::setStrokeImage(const std::string& name, Folder folder) {
  auto v = display::findImageVariant(name, folder);
  if (!v) return false;
  strokeImagePath = v->path;
  touchContent();
  return true;
}

bool DisplayObject::setFillEffect(const std::string& name, double radius) {
  if (name.empty()) {
    fill.effect.reset();
    return true;
  }
  if (name != "filter.vignette") {
    detail::warnOnce("effect:" + name, "unknown fill effect: " + name);
    return false;
  }
  fill.effect = FillEffect{name, radius};
  return true;
}

void DisplayObject::markRemoved() {
  if (removed_) return;
  removed_ = true;
  life_.reset();
  listeners_.removeAllListeners();
  detail::onObjectRemoved(this);
  if (auto* g = dynamic_cast<Group*>(this))
    for (auto& c : g->children_) c->markRemoved();
}

void DisplayObject::removeSelf() {
  if (removed_) return;
  if (!parent_) {
    // The stage (or a detached root) is never buried; only its state ends.
    markRemoved();
    return;
  }
  auto owned = parent_->detach(this);
  markRemoved();
  if (owned) runtime().bury(std::move(owned));
}

void DisplayObject::toFront() {
  if (!parent_) return;
  auto& v = parent_->children_;
  auto it = std::find_if(v.begin(), v.end(), [&](const auto& p) { return p.get() == this; });
  if (it != v.end()) std::rotate(it, it + 1, v.end());
}

void DisplayObject::toBack() {
  if (!parent_) return;
  auto& v = parent_->children_;
  auto it = std::find_if(v.begin(), v.end(), [&](const auto& p) { return p.get() == this; });
  if (it != v.end()) std::rotate(v.begin(), it, it + 1);
}

Bounds DisplayObject::localBounds() const {
  double w = width(), h = height();
  return Bounds{-anchorX * w, -anchorY * h, (1 - anchorX) * w, (1 - anchorY) * h};
}

Transform DisplayObject::localTransform() const {
  double cs = 1, sn = 0;
  if (rotation != 0) {
    double rad = rotation * std::numbers::pi / 180.0;
    cs = std::cos(rad);
    sn = std::sin(rad);
  }
  Transform t;
  t.a = cs * xScale;
  t.b = sn * xScale;
  t.c = -sn * yScale;
  t.d = cs * yScale;
  t.tx = x;
  t.ty = y;
  if (kind() == Kind::Group && static_cast<const Group*>(this)->anchorChildren) {
    // The anchor point of the children's box sits at (x, y).
    Point o = static_cast<const Group*>(this)->anchorOffset();
    t.tx -= t.a * o.x + t.c * o.y;
    t.ty -= t.b * o.x + t.d * o.y;
  }
  return t;
}

Transform DisplayObject::contentTransform() const {
  Transform t = localTransform();
  for (const Group* p = parent_; p; p = p->parent()) t = p->localTransform() * t;
  return t;
}

Bounds detail::mapBounds(const Transform& t, const Bounds& b) {
  Point ps[4] = {t.apply({b.xMin, b.yMin}), t.apply({b.xMax, b.yMin}), t.apply({b.xMin, b.yMax}), t.apply({b.xMax, b.yMax})};
  Bounds r{ps[0].x, ps[0].y, ps[0].x, ps[0].y};
  for (auto& p : ps) {
    r.xMin = std::min(r.xMin, p.x);
    r.yMin = std::min(r.yMin, p.y);
    r.xMax = std::max(r.xMax, p.x);
    r.yMax = std::max(r.yMax, p.y);
  }
  return r;
}

namespace {
void growBy(Bounds& acc, bool& any, const Bounds& b) {
  if (!any) {
    acc = b;
    any = true;
    return;
  }
  acc.xMin = std::min(acc.xMin, b.xMin);
  acc.yMin = std::min(acc.yMin, b.yMin);
  acc.xMax = std::max(acc.xMax, b.xMax);
  acc.yMax = std::max(acc.yMax, b.yMax);
}

// Bounds of a subtree under the transform t (t maps its local frame).
void subtreeBounds(const DisplayObject& o, const Transform& t, Bounds& acc, bool& any) {
  if (o.kind() == Kind::Group) {
    for (auto& c : static_cast<const Group&>(o).children()) subtreeBounds(*c, t * c->localTransform(), acc, any);
    return;
  }
  growBy(acc, any, detail::mapBounds(t, o.localBounds()));
}
}  // namespace

Bounds DisplayObject::contentBounds() const {
  Bounds acc;
  bool any = false;
  Transform t = contentTransform();
  subtreeBounds(*this, t, acc, any);
  if (!any) {
    Point p = t.apply({0, 0});
    return Bounds{p.x, p.y, p.x, p.y};
  }
  return acc;
}

Point DisplayObject::localToContent(double lx, double ly) const { return contentTransform().apply({lx, ly}); }
Point DisplayObject::contentToLocal(double cx, double cy) const { return contentTransform().inverse().apply({cx, cy}); }

bool DisplayObject::isEffectivelyVisible() const {
  for (const DisplayObject* o = this; o; o = o->parent_)
    if (!o->isVisible || o->alpha <= 0) return false;
  return true;
}

bool DisplayObject::hitsLocal(Point p) const { return localBounds().contains(p.x, p.y); }

bool DisplayObject::dispatchEvent(Value data) {
  Event e(std::move(data), this);
  return dispatchEvent(e);
}

bool DisplayObject::dispatchEvent(Event& e) {
  if (removed_) return false;
  if (!e.target) e.target = this;
  return listeners_.dispatchEvent(e);
}

// ---- Group

DisplayObject* Group::child(int index) const {
  if (index < 0 || index >= numChildren()) return nullptr;
  return children_[index].get();
}

int Group::indexOf(const DisplayObject* obj) const {
  for (size_t i = 0; i < children_.size(); ++i)
    if (children_[i].get() == obj) return static_cast<int>(i);
  return -1;
}

void Group::adoptObject(std::unique_ptr<DisplayObject> obj, int index) {
  obj->parent_ = this;
  if (index < 0 || index > numChildren())
    children_.push_back(std::move(obj));
  else
    children_.insert(children_.begin() + index, std::move(obj));
}

std::unique_ptr<DisplayObject> Group::detach(DisplayObject* obj) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& p) { return p.get() == obj; });
  if (it == children_.end()) return nullptr;
  auto owned = std::move(*it);
  children_.erase(it);
  owned->parent_ = nullptr;
  return owned;
}

bool Group::insert(DisplayObject* obj) { return insert(-1, obj); }

bool Group::insert(int index, DisplayObject* obj) {
  if (!obj || obj == this || obj->isRemoved() || !obj->parent_) return false;
  for (const Group* p = this; p; p = p->parent())
    if (p == obj) return false;
  if (obj->parent_ == this) {
    auto owned = detach(obj);
    adoptObject(std::move(owned), index);
    return true;
  }
  auto owned = obj->parent_->detach(obj);
  if (!owned) return false;
  adoptObject(std::move(owned), index);
  return true;
}

void Group::removeChildren() {
  while (!children_.empty()) children_.back()->removeSelf();
}

Bounds Group::localBounds() const {
  Bounds acc;
  bool any = false;
  for (auto& c : children_) subtreeBounds(*c, c->localTransform(), acc, any);
  return any ? acc : Bounds{};
}

Point Group::anchorOffset() const {
  if (!anchorChildren) return {};
  Bounds b = localBounds();
  return {b.xMin + anchorX * b.width(), b.yMin + anchorY * b.height()};
}

double Group::width() const { return localBounds().width(); }
double Group::height() const { return localBounds().height(); }

Bounds Container::clipBounds() const { return Bounds{-anchorX * w_, -anchorY * h_, (1 - anchorX) * w_, (1 - anchorY) * h_}; }

// ---- shapes

bool RoundedRect::hitsLocal(Point p) const {
  Bounds b = localBounds();
  if (!b.contains(p.x, p.y)) return false;
  double r = std::min({cornerRadius, b.width() / 2, b.height() / 2});
  double cx = std::clamp(p.x, b.xMin + r, b.xMax - r);
  double cy = std::clamp(p.y, b.yMin + r, b.yMax - r);
  return (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy) <= r * r + 1e-9;
}

bool Circle::hitsLocal(Point p) const {
  Bounds b = localBounds();
  double cx = (b.xMin + b.xMax) / 2, cy = (b.yMin + b.yMax) / 2;
  return (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy) <= radius * radius + 1e-9;
}

bool Ellipse::hitsLocal(Point p) const {
  Bounds b = localBounds();
  double rx = b.width() / 2, ry = b.height() / 2;
  if (rx <= 0 || ry <= 0) return false;
  double u = (p.x - b.xMin - rx) / rx, v = (p.y - b.yMin - ry) / ry;
  return u * u + v * v <= 1 + 1e-9;
}

Line::Line(double x1, double y1, double x2, double y2) : origin_{x1, y1} {
  points_.push_back({0, 0});
  points_.push_back({x2 - x1, y2 - y1});
  strokeWidth = 1;
  strokeColor = display::defaults().fillColor;
}

void Line::append(double px, double py) { points_.push_back({px - origin_.x, py - origin_.y}); }

Bounds Line::localBounds() const {
  Bounds b{points_[0].x, points_[0].y, points_[0].x, points_[0].y};
  for (auto& p : points_) {
    b.xMin = std::min(b.xMin, p.x);
    b.yMin = std::min(b.yMin, p.y);
    b.xMax = std::max(b.xMax, p.x);
    b.yMax = std::max(b.yMax, p.y);
  }
  return b;
}

bool Line::hitsLocal(Point p) const {
  double tol = std::max(1.0, strokeWidth / 2);
  for (size_t i = 1; i < points_.size(); ++i) {
    Point a = points_[i - 1], b = points_[i];
    double dx = b.x - a.x, dy = b.y - a.y;
    double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
    double qx = a.x + t * dx - p.x, qy = a.y + t * dy - p.y;
    if (qx * qx + qy * qy <= tol * tol) return true;
  }
  return false;
}

// ---- text

Text::Text(const TextOptions& o)
    : text_(o.text), font_(o.font), size_(o.fontSize), wrap_(std::max(0.0, o.width)), fixedHeight_(std::max(0.0, o.height)), align_(o.align) {
  fill.color = display::defaults().textColor;
}

void Text::setText(const std::string& t) {
  if (t == text_) return;
  text_ = t;
  measured_ = false;
  touchContent();
}
void Text::setFont(const std::string& f) {
  if (f == font_) return;
  font_ = f;
  measured_ = false;
  touchContent();
}
void Text::setFontSize(double s) {
  if (s == size_) return;
  size_ = s;
  measured_ = false;
  touchContent();
}
void Text::setAlign(TextAlign a) {
  if (a == align_) return;
  align_ = a;
  touchContent();
}
void Text::setWrapWidth(double w) {
  w = std::max(0.0, w);
  if (w == wrap_) return;
  wrap_ = w;
  measured_ = false;
  touchContent();
}
void Text::setHeight(double h) {
  fixedHeight_ = std::max(0.0, h);
  touchContent();
}

void Text::measure() const {
  if (measured_) return;
  auto lay = detail::layoutText(text_, font_, size_, wrap_, hasRuntime() ? runtime().metrics().scale : 1);
  lines_ = std::move(lay.lines);
  mw_ = lay.width;
  mh_ = lay.height;
  measured_ = true;
}

double Text::width() const { return wrap_ > 0 ? wrap_ : measuredWidth(); }
double Text::height() const { return fixedHeight_ > 0 ? fixedHeight_ : measuredHeight(); }
double Text::measuredWidth() const { measure(); return mw_; }
double Text::measuredHeight() const { measure(); return mh_; }
const std::vector<std::string>& Text::lines() const { measure(); return lines_; }

// ---- sheets and sprites

const SheetFrame& ImageSheet::frame(int index1) const {
  static const SheetFrame none;
  if (frames_.empty()) return none;
  index1 = std::clamp(index1, 1, frameCount());
  return frames_[index1 - 1];
}

Sprite::Sprite(std::shared_ptr<ImageSheet> sheet, std::vector<SpriteSequence> sequences)
    : SizedObject(0, 0), sheet_(std::move(sheet)), sequences_(std::move(sequences)) {
  if (sequences_.empty()) {
    SpriteSequence all;
    all.name = "default";
    all.start = 1;
    all.count = sheet_ ? sheet_->frameCount() : 1;
    sequences_.push_back(all);
  }
  applyFrame();
}

bool Sprite::setSequence(const std::string& name) {
  for (size_t i = 0; i < sequences_.size(); ++i) {
    if (sequences_[i].name == name) {
      seq_ = static_cast<int>(i);
      frame_ = 1;
      playing_ = false;
      applyFrame();
      return true;
    }
  }
  return false;
}

const std::string& Sprite::sequence() const { return sequences_[seq_].name; }

int Sprite::numFrames() const {
  const auto& s = sequences_[seq_];
  return s.frames.empty() ? std::max(1, s.count) : static_cast<int>(s.frames.size());
}

void Sprite::setFrame(int f) {
  frame_ = std::clamp(f, 1, numFrames());
  applyFrame();
}

int Sprite::sheetFrame() const {
  const auto& s = sequences_[seq_];
  return s.frames.empty() ? s.start + frame_ - 1 : s.frames[frame_ - 1];
}

void Sprite::applyFrame() {
  if (!sheet_) return;
  const auto& f = sheet_->frame(sheetFrame());
  w_ = f.width;
  h_ = f.height;
  fill.imagePath = sheet_->path();
  fill.sheet = sheet_;
  fill.frame = sheetFrame();
  touchContent();
}

void Sprite::play() {
  if (playing_) return;
  playing_ = true;
  playStart_ = runtime().now() - (frame_ - 1) * (sequences_[seq_].time / numFrames());
  runtime().parts().playing.push_back(Handle<Sprite>(this));
}

void Sprite::pause() { playing_ = false; }

void Sprite::stepAnimation(double nowMs) {
  if (!playing_) return;
  const auto& s = sequences_[seq_];
  int n = numFrames();
  double perFrame = s.time > 0 ? s.time / n : 1000.0 / 60.0;
  long long step = static_cast<long long>(std::floor((nowMs - playStart_) / perFrame + 1e-9));
  if (s.loopCount > 0 && step >= static_cast<long long>(n) * s.loopCount) {
    playing_ = false;
    setFrame(n);
    return;
  }
  setFrame(static_cast<int>(step % n) + 1);
}

// ---- factories

namespace display {

DisplayDefaults& defaults() {
  static DisplayDefaults d;
  return d;
}

Group* stage() { return &runtime().stage(); }

namespace {
Group* parentOr(Group* p) { return p ? p : stage(); }
template <class T>
T* place(Group* parent, std::unique_ptr<T> obj, double x, double y) {
  obj->x = x;
  obj->y = y;
  return parentOr(parent)->adopt(std::move(obj));
}
}  // namespace

Group* newGroup(Group* parent) {
  auto g = std::make_unique<Group>();
  // Groups keep the top-left rule for their own anchor values (unused).
  return parentOr(parent)->adopt(std::move(g));
}

Container* newContainer(Group* parent, double w, double h) {
  return place(parent, std::make_unique<Container>(w, h), 0, 0);
}

Rect* newRect(Group* parent, double x, double y, double w, double h) { return place(parent, std::make_unique<Rect>(w, h), x, y); }

RoundedRect* newRoundedRect(Group* parent, double x, double y, double w, double h, double radius) {
  return place(parent, std::make_unique<RoundedRect>(w, h, radius), x, y);
}

Circle* newCircle(Group* parent, double x, double y, double radius) {
  return place(parent, std::make_unique<Circle>(radius), x, y);
}

Ellipse* newEllipse(Group* parent, double x, double y, double w, double h) {
  return place(parent, std::make_unique<Ellipse>(w, h), x, y);
}

Line* newLine(Group* parent, double x1, double y1, double x2, double y2) {
  return place(parent, std::make_unique<Line>(x1, y1, x2, y2), x1, y1);
}

Text* newText(Group* parent, const TextOptions& o) { return place(parent, std::make_unique<Text>(o), o.x, o.y); }

Text* newText(Group* parent, const std::string& text, double x, double y, const std::string& font, double size) {
  TextOptions o;
  o.text = text;
  o.x = x;
  o.y = y;
  o.font = font;
  o.fontSize = size;
  return newText(parent, o);
}

std::optional<ImageVariant> findImageVariant(const std::string& name, Folder folder) {
  auto base = files().pathFor(name, folder);
  if (!base) {
    detail::warnOnce("imagename:" + name, "image name refused: " + name);
    return std::nullopt;
  }
  // Look at the files as they are now (one may have been written since).
  detail::nextImageGeneration();
  const auto& m = runtime().metrics();
  auto dot = base->find_last_of('.');
  auto slash = base->find_last_of('/');
  bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  auto variant = [&](const char* suffix) {
    return hasExt ? base->substr(0, dot) + suffix + base->substr(dot) : *base + suffix;
  };
  int w, h;
  if (m.imageFactor >= 4) {
    std::string p = variant("@4x");
    if (detail::imagePixelSize(p, w, h)) return ImageVariant{p, 4};
  }
  if (m.imageFactor >= 2) {
    std::string p = variant("@2x");
    if (detail::imagePixelSize(p, w, h)) return ImageVariant{p, 2};
  }
  if (detail::imagePixelSize(*base, w, h)) return ImageVariant{*base, 1};
  detail::warnOnce("image:" + *base, "image missing: " + name);
  return std::nullopt;
}

Image* newImage(Group* parent, std::shared_ptr<const PixelImage> pixels, double w, double h) {
  if (!pixels) return nullptr;
  auto img = std::make_unique<Image>(w, h);
  img->fill.pixels = std::move(pixels);
  return place(parent, std::move(img), 0, 0);
}

Image* newImage(Group* parent, const std::string& name, Folder folder) {
  auto v = findImageVariant(name, folder);
  if (!v) return nullptr;
  int w = 0, h = 0;
  detail::imagePixelSize(v->path, w, h);
  auto img = std::make_unique<Image>(w / v->factor, h / v->factor);
  img->fill.imagePath = v->path;
  return place(parent, std::move(img), 0, 0);
}

Image* newImageRect(Group* parent, const std::string& name, double w, double h, Folder folder) {
  auto v = findImageVariant(name, folder);
  if (!v) return nullptr;
  auto img = std::make_unique<Image>(w, h);
  img->fill.imagePath = v->path;
  return place(parent, std::move(img), 0, 0);
}

Image* newImage(Group* parent, const std::shared_ptr<ImageSheet>& sheet, int frame) {
  if (!sheet) return nullptr;
  const auto& f = sheet->frame(frame);
  return newImageRect(parent, sheet, frame, f.width, f.height);
}

Image* newImageRect(Group* parent, const std::shared_ptr<ImageSheet>& sheet, int frame, double w, double h) {
  if (!sheet) return nullptr;
  auto img = std::make_unique<Image>(w, h);
  img->fill.imagePath = sheet->path();
  img->fill.sheet = sheet;
  img->fill.frame = std::clamp(frame, 1, std::max(1, sheet->frameCount()));
  return place(parent, std::move(img), 0, 0);
}

Sprite* newSprite(Group* parent, const std::shared_ptr<ImageSheet>& sheet, std::vector<SpriteSequence> sequences) {
  if (!sheet) return nullptr;
  return place(parent, std::make_unique<Sprite>(sheet, std::move(sequences)), 0, 0);
}

namespace {
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", std::fabs(v) < 1e-9 ? 0.0 : v);
  return buf;
}
void dumpOne(const DisplayObject& o, int depth, std::ostringstream& out) {
  out << std::string(depth * 2, ' ') << kindName(o.kind());
  if (!o.name.empty()) out << " \"" << o.name << "\"";
  out << " x=" << num(o.x) << " y=" << num(o.y) << " w=" << num(o.width()) << " h=" << num(o.height())
      << " alpha=" << num(o.alpha) << (o.isVisible ? " visible" : " hidden");
  if (o.kind() == Kind::Text) out << " text=\"" << static_cast<const Text&>(o).text() << "\"";
  out << "\n";
  if (auto* g = dynamic_cast<const Group*>(&o))
    for (auto& c : g->children()) dumpOne(*c, depth + 1, out);
}
}  // namespace

std::string dumpTree(const DisplayObject* root) {
  std::ostringstream out;
  dumpOne(root ? *root : runtime().stage(), 0, out);
  return out.str();
}

DisplayObject* findByName(const DisplayObject* root, const std::string& name) {
  if (!root) root = &runtime().stage();
  if (root->name == name) return const_cast<DisplayObject*>(root);
  if (auto* g = dynamic_cast<const Group*>(root))
    for (auto& c : g->children())
      if (auto* f = findByName(c.get(), name)) return f;
  return nullptr;
}

}  // namespace display

namespace graphics {
std::shared_ptr<ImageSheet> newImageSheet(const std::string& name, std::vector<SheetFrame> frames, int cw, int ch, Folder folder) {
  auto v = display::findImageVariant(name, folder);
  if (!v) return nullptr;
  int pw = 0, ph = 0;
  detail::imagePixelSize(v->path, pw, ph);
  if (cw <= 0) cw = static_cast<int>(std::lround(pw / v->factor));
  if (ch <= 0) ch = static_cast<int>(std::lround(ph / v->factor));
  double pixelScale = cw > 0 ? static_cast<double>(pw) / cw : 1;
  return std::make_shared<ImageSheet>(v->path, std::move(frames), cw, ch, pixelScale);
}
}  // namespace graphics

namespace detail {
void onObjectRemoved(DisplayObject* obj) {
  if (!hasRuntime()) return;
  auto& parts = runtime().parts();
  parts.transitions.cancel(obj);
  for (auto it = parts.touch.focus.begin(); it != parts.touch.focus.end();) {
    if (it->second.get() == nullptr) it = parts.touch.focus.erase(it);
    else ++it;
  }
}
}  // namespace detail

}  // namespace platform
