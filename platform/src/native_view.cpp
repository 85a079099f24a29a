#include "platform/native_view.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/console.h"
#include "platform/runtime.h"
#include "platform/text.h"

namespace platform {

namespace {
constexpr double kAlertWidth = 270;
constexpr double kButtonHeight = 44;
constexpr double kPad = 14;

// A touch listener that takes every phase and runs `onEnd` when the touch ends.
template <class F>
void onRelease(DisplayObject* o, F onEnd) {
  o->addEventListener("touch", [onEnd](Event& e) {
    if (e.touch && e.touch->phase == TouchPhase::Ended) onEnd();
    return true;
  });
}

// While a field has the keyboard, text, the input method's composition and
// every key go to the field, and the events are taken out of the window's
// queue: no key event (not even the back key) reaches the app meanwhile.
// Everything runs with the frame's other input.
int SDLCALL sdlFilter(void* self, SDL_Event* e) {
  auto* view = static_cast<NativeView*>(self);
  if (!native().isKeyboardShown()) return 1;
  switch (e->type) {
    case SDL_TEXTINPUT: {
      std::string text = e->text.text;
      runtime().queueInput([view, text] { view->typeText(text); });
      return 0;
    }
    case SDL_TEXTEDITING: {
      std::string text = e->edit.text;
      runtime().queueInput([text] { native().setComposition(text); });
      return 0;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const SDL_Keycode k = e->key.keysym.sym;
      std::string name = k == SDLK_ESCAPE ? "back" : SDL_GetKeyName(k);
      name = lowerAscii(name);
      const Uint16 mod = e->key.keysym.mod;
      const bool shift = (mod & KMOD_SHIFT) != 0, ctrl = (mod & (KMOD_CTRL | KMOD_GUI)) != 0;
      std::string phase = e->type == SDL_KEYDOWN ? "down" : "up";
      runtime().queueInput([name, phase, shift, ctrl] {
        if (native().isKeyboardShown()) native().fieldKey(name, phase, shift, ctrl);
      });
      return 0;
    }
    default: return 1;
  }
}
}  // namespace

NativeView::NativeView() {
  native().setPresenter(this);
  // The listener ends itself once this view is gone, so the destructor never
  // reaches into a runtime that may have been replaced meanwhile.
  std::weak_ptr<int> alive = alive_;
  auto self = std::make_shared<ListenerHandle>();
  *self = addEventListener("enterFrame", [this, alive, self] {
    if (alive.expired())
      removeEventListener(*self);
    else
      onFrame();
  });
  rebuild();
}

NativeView::~NativeView() {
  if (native().presenter() == this) native().setPresenter(nullptr);
  if (sdlWatch_) SDL_SetEventFilter(nullptr, nullptr);
  if (sdlKeyboard_) SDL_StopTextInput();
  alive_.reset();
  if (auto* l = layer_.get()) l->removeSelf();
}

void NativeView::listenToSdlKeyboard() {
  if (sdlWatch_) return;
  SDL_SetEventFilter(sdlFilter, this);
  sdlWatch_ = true;
  // Copy and paste go through the desktop's clipboard.
  native().setClipboard(
      [] {
        char* t = SDL_GetClipboardText();
        std::string out = t ? t : "";
        SDL_free(t);
        return out;
      },
      [](const std::string& t) { SDL_SetClipboardText(t.c_str()); });
}

bool NativeView::typeText(const std::string& utf8) { return native().insertText(utf8); }

bool NativeView::pressKey(const std::string& keyName) {
  if (!native().isKeyboardShown()) return false;
  return native().fieldKey(keyName == "deleteBack" ? "backspace" : keyName, "down");
}

void NativeView::keyboardChanged(int focusedFieldId) {
  if (sdlWatch_) {
    if (focusedFieldId && !sdlKeyboard_) SDL_StartTextInput();
    if (!focusedFieldId && sdlKeyboard_) SDL_StopTextInput();
    sdlKeyboard_ = focusedFieldId != 0;
    if (auto f = native().textField(focusedFieldId)) {
      // The input method's candidate window opens under the field.
      const auto& m = runtime().metrics();
      const auto& o = f->options();
      SDL_Rect r{static_cast<int>(m.offsetX + o.x * m.scale), static_cast<int>(m.offsetY + o.y * m.scale),
                 static_cast<int>(o.width * m.scale), static_cast<int>(o.height * m.scale)};
      SDL_SetTextInputRect(&r);
    }
  }
  rebuild();
}

void NativeView::popupShown(const PopupRecord& popup) {
  console().print("native " + popup.kind + " popup: " + popup.options.dump(-1, ' ', false, Value::error_handler_t::replace));
}

bool NativeView::openUrl(const std::string& url) {
  console().print("open outside the app: " + url);
  // A desktop has no phone store to open; store addresses are only printed.
  std::string scheme = url.substr(0, url.find(':'));
  scheme = lowerAscii(scheme);
  if (scheme != "http" && scheme != "https" && scheme != "mailto") return false;
  return opensUrls && SDL_OpenURL(url.c_str()) == 0;
}

void NativeView::onFrame() {
  Group* l = layer_.get();
  if (!l) {
    rebuild();
    return;
  }
  // Scenes and overlays made later go on top of the stage; the native parts stay above them.
  Group& stage = runtime().stage();
  if (l->numChildren() > 0 && stage.indexOf(l) != stage.numChildren() - 1) l->toFront();
  if (Group* s = spinner_.get()) s->rotation = std::fmod(s->rotation + 8, 360.0);
  // Fields move with their screen objects and change text without telling
  // the presenter; the dump shows every such change.
  if (native().describe() != shown_) rebuild();
}

void NativeView::rebuild() {
  if (!hasRuntime()) return;
  Group* l = layer_.get();
  if (!l) {
    l = display::newGroup(nullptr);
    l->name = "nativeParts";
    layer_ = Handle<Group>(l);
  }
  l->removeChildren();
  spinner_ = Handle<Group>();
  shown_ = native().describe();
  l->toFront();
  const double w = runtime().metrics().contentWidth, h = runtime().metrics().contentHeight;
  Native& n = native();

  for (const auto& wv : n.webViews()) {
    auto* box = display::newRect(l, wv.x, wv.y, wv.width, wv.height);
    box->name = "webView";
    box->setFillColor(0.96f, 0.96f, 0.96f);
    box->setStrokeColor(0.5f, 0.5f, 0.5f);
    box->strokeWidth = 1;
    box->addEventListener("touch", [](Event&) { return true; });
    TextOptions to;
    to.text = wv.url;
    to.x = wv.x + 8;
    to.y = wv.y + 8;
    to.width = std::max(10.0, wv.width - 16);
    to.fontSize = 12;
    auto* t = display::newText(l, to);
    t->setFillColor(0.1f, 0.1f, 0.4f);
  }

  for (const auto& f : n.textFields())
    if (f->isVisible()) drawField(*f);

  if (n.isKeyboardShown()) {
    auto* kb = display::newRect(l, 0, h - Native::kKeyboardHeight, w, Native::kKeyboardHeight);
    kb->name = "keyboard";
    kb->setFillColor(0.8f, 0.82f, 0.85f, 0.95f);
    // The keyboard takes its touches, as a phone's does.
    kb->addEventListener("touch", [](Event&) { return true; });
    auto* t = display::newText(l, "type on the computer's keyboard; Enter submits", 10, h - Native::kKeyboardHeight + 10,
                               "font", 11);
    t->setFillColor(0.2f, 0.2f, 0.2f);
  }

  if (n.isActivityIndicatorShown()) {
    auto* box = display::newRoundedRect(l, w / 2, h / 2, 64, 64, 10);
    box->name = "activityIndicator";
    box->anchorX = box->anchorY = 0.5;
    box->setFillColor(0, 0, 0, 0.7f);
    auto* spin = display::newGroup(l);
    spin->x = w / 2;
    spin->y = h / 2;
    for (int i = 0; i < 8; ++i) {
      auto* dot = display::newCircle(spin, 0, -18, 3);
      dot->setFillColor(1, 1, 1, 0.3f + 0.7f * i / 7.0f);
      // Eight dots round the centre.
      Group* arm = display::newGroup(spin);
      arm->insert(dot);
      arm->rotation = i * 45.0;
    }
    spinner_ = Handle<Group>(spin);
  }

  auto alerts = n.pendingAlerts();
  if (!alerts.empty()) drawAlert(alerts.front(), w, h);
}

void NativeView::drawField(const NativeTextField& f) {
  Group* l = layer_.get();
  const auto& o = f.options();
  const bool focused = native().keyboardFocus() == f.id();
  auto* box = display::newRect(l, o.x, o.y, o.width, o.height);
  box->name = "textField";
  box->setFillColor(1, 1, 1);
  box->setStrokeColor(focused ? 0.2f : 0.6f, focused ? 0.45f : 0.6f, focused ? 0.9f : 0.6f);
  box->strokeWidth = focused ? 2 : 1;
  const int id = f.id();
  box->addEventListener("touch", [id](Event& e) {
    if (e.touch && e.touch->phase == TouchPhase::Began) native().setKeyboardFocus(id);
    return true;
  });
  const double size = o.fontSize > 0 ? o.fontSize : std::max(8.0, o.height * 0.5);
  // What is shown up to a byte offset of the text (a secure field shows one
  // mark per character).
  auto shownUpTo = [&](std::size_t bytes) {
    if (!f.isSecure()) return f.text().substr(0, bytes);
    std::size_t chars = 0;
    for (std::size_t i = 0; i < bytes && i < f.text().size(); ++i)
      if ((static_cast<unsigned char>(f.text()[i]) & 0xC0) != 0x80) ++chars;
    std::string marks;
    for (std::size_t i = 0; i < chars; ++i) marks += kSecureMark;
    return marks;
  };
  std::string shown = f.shownText();
  bool placeholder = shown.empty() && !focused && f.composition().empty();
  if (placeholder) shown = o.placeholder;
  std::string before = focused ? shownUpTo(f.caret()) : shown;
  if (focused) shown = before + f.composition() + shown.substr(before.size());
  TextOptions to;
  to.text = shown;
  to.x = o.x + 6;
  to.y = o.y + std::max(0.0, (o.height - size * 1.2) / 2);
  to.fontSize = size;
  auto widthOf = [&](const std::string& s) {
    if (s.empty()) return 0.0;
    TextOptions m = to;
    m.text = s;
    auto* probe = display::newText(nullptr, m);
    double w = probe->measuredWidth();
    probe->removeSelf();
    return w;
  };
  if (focused && f.hasSelection()) {
    const double x0 = widthOf(shownUpTo(f.selectionStart())), x1 = widthOf(shownUpTo(f.selectionEnd()));
    auto* sel = display::newRect(l, to.x + x0, to.y, std::max(1.0, x1 - x0), size * 1.2);
    sel->name = "textFieldSelection";
    sel->setFillColor(0.65f, 0.8f, 1.0f);
  }
  auto* t = display::newText(l, to);
  t->name = "textFieldText";
  if (placeholder)
    t->setFillColor(0.6f, 0.6f, 0.6f);
  else
    t->setFillColor(0, 0, 0);
  if (focused) {
    const double cx = to.x + widthOf(before + f.composition());
    if (!f.composition().empty()) {
      auto* under = display::newRect(l, to.x + widthOf(before), to.y + size * 1.15, cx - to.x - widthOf(before), 1);
      under->name = "textFieldComposition";
      under->setFillColor(0, 0, 0);
    }
    auto* caret = display::newRect(l, cx, to.y, 1.5, size * 1.2);
    caret->name = "textFieldCaret";
    caret->setFillColor(0.2f, 0.45f, 0.9f);
  }
}

void NativeView::drawAlert(const AlertRecord& a, double w, double h) {
  Group* l = layer_.get();
  auto* dim = display::newRect(l, 0, 0, w, h);
  dim->name = "alertDimmer";
  dim->setFillColor(0, 0, 0, 0.4f);
  dim->addEventListener("touch", [](Event&) { return true; });  // modal: nothing below gets a touch

  Group* g = display::newGroup(l);
  g->name = "alert";
  TextOptions title;
  title.text = a.title;
  title.width = kAlertWidth - 2 * kPad;
  title.x = kPad;
  title.y = kPad;
  title.font = "fontHeavy";
  title.fontSize = 16;
  title.align = TextAlign::Center;
  auto* tt = display::newText(nullptr, title);
  tt->setFillColor(0, 0, 0);
  TextOptions msg = title;
  msg.text = a.message;
  msg.font = "font";
  msg.fontSize = 13;
  msg.y = kPad + tt->height() + 6;
  auto* mt = display::newText(nullptr, msg);
  mt->setFillColor(0.1f, 0.1f, 0.1f);

  const int count = static_cast<int>(a.buttons.size());
  const bool sideBySide = count <= 2;
  const double buttonsTop = msg.y + mt->height() + kPad;
  const double rows = count == 0 ? 0 : (sideBySide ? 1 : count);
  const double boxH = buttonsTop + rows * kButtonHeight;

  auto* box = display::newRoundedRect(g, 0, 0, kAlertWidth, boxH, 12);
  box->setFillColor(0.97f, 0.97f, 0.97f);
  box->addEventListener("touch", [](Event&) { return true; });
  g->insert(tt);
  g->insert(mt);
  const int alertId = a.id;
  for (int i = 0; i < count; ++i) {
    const double bw = sideBySide ? kAlertWidth / count : kAlertWidth;
    const double bx = sideBySide ? i * bw : 0;
    const double by = sideBySide ? buttonsTop : buttonsTop + i * kButtonHeight;
    auto* sep = display::newRect(g, bx, by, bw, 1);
    sep->setFillColor(0.8f, 0.8f, 0.8f);
    auto* b = display::newRect(g, bx, by + 1, bw, kButtonHeight - 1);
    b->name = "alertButton" + std::to_string(i);
    b->setFillColor(0.97f, 0.97f, 0.97f);
    onRelease(b, [alertId, i] { native().answerAlert(alertId, i); });
    TextOptions bt;
    bt.text = a.buttons[i];
    bt.x = bx;
    bt.width = bw;
    bt.y = by + (kButtonHeight - 17) / 2;
    bt.fontSize = 15;
    bt.align = TextAlign::Center;
    auto* t = display::newText(g, bt);
    t->setFillColor(0.1f, 0.4f, 0.95f);
  }
  g->x = std::floor((w - kAlertWidth) / 2);
  g->y = std::floor((h - boxH) / 2);
}

}  // namespace platform
