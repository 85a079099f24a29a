#include "platform/native.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "platform/console.h"
#include "platform/text.h"

namespace platform {

const char* inputPhaseName(InputPhase p) {
  switch (p) {
    case InputPhase::Began: return "began";
    case InputPhase::Editing: return "editing";
    case InputPhase::Ended: return "ended";
    case InputPhase::Submitted: return "submitted";
  }
  return "";
}

std::string NativeTextField::shownText() const {
  if (!options_.secure) return text_;
  // One mark per character, not per byte.
  std::size_t chars = 0;
  for (unsigned char c : text_)
    if ((c & 0xC0) != 0x80) ++chars;
  std::string marks;
  for (std::size_t i = 0; i < chars; ++i) marks += kSecureMark;
  return marks;
}

// --- alerts ---

int Native::showAlert(std::string title, std::string message, std::vector<std::string> buttons,
                      AlertAnswer onAnswer) {
  int id = nextId_++;
  alerts_.push_back({{id, std::move(title), std::move(message), std::move(buttons)}, std::move(onAnswer)});
  if (presenter_) presenter_->alertsChanged();
  return id;
}

std::vector<AlertRecord> Native::pendingAlerts() const {
  std::vector<AlertRecord> out;
  for (const auto& a : alerts_) out.push_back(a.record);
  return out;
}

bool Native::closeAlert(int alertId, int answer) {
  auto it = std::find_if(alerts_.begin(), alerts_.end(), [&](const OpenAlert& a) { return a.record.id == alertId; });
  if (it == alerts_.end()) return false;
  if (answer != kAlertCancelled && (answer < 0 || answer >= static_cast<int>(it->record.buttons.size())))
    return false;
  AlertAnswer onAnswer = std::move(it->onAnswer);
  alerts_.erase(it);
  if (presenter_) presenter_->alertsChanged();
  if (onAnswer) onAnswer(answer);
  return true;
}

bool Native::answerAlert(int alertId, int buttonIndex) {
  if (buttonIndex < 0) return false;
  return closeAlert(alertId, buttonIndex);
}

bool Native::cancelAlert(int alertId) { return closeAlert(alertId, kAlertCancelled); }

// --- activity indicator ---

void Native::setActivityIndicator(bool shown) {
  if (shown == activityIndicator_) return;
  activityIndicator_ = shown;
  if (presenter_) presenter_->activityIndicatorChanged(shown);
}

// --- text fields ---

TextFieldRef Native::createTextField(const TextFieldOptions& options) {
  auto f = std::make_shared<NativeTextField>();
  f->id_ = nextId_++;
  f->options_ = options;
  fields_[f->id_] = f;
  if (presenter_) presenter_->textFieldsChanged();
  return f;
}

void Native::removeTextField(int fieldId) {
  auto it = fields_.find(fieldId);
  if (it == fields_.end()) return;
  if (focus_ == fieldId) {
    // The keyboard goes with its field, without a report to a field that is gone.
    focus_ = 0;
    if (presenter_) presenter_->keyboardChanged(0);
  }
  it->second->removed_ = true;
  it->second->listener_ = nullptr;
  fields_.erase(it);
  if (presenter_) presenter_->textFieldsChanged();
}

TextFieldRef Native::textField(int fieldId) const {
  auto it = fields_.find(fieldId);
  return it == fields_.end() ? nullptr : it->second;
}

std::vector<TextFieldRef> Native::textFields() const {
  std::vector<TextFieldRef> out;
  for (const auto& [id, f] : fields_) out.push_back(f);
  return out;
}

void Native::report(NativeTextField& f, InputPhase phase) {
  if (!f.listener_) return;
  // A listener may remove its own field; keep it alive for the call.
  auto keep = fields_.count(f.id_) ? fields_[f.id_] : nullptr;
  auto listener = f.listener_;
  listener(TextInputEvent{phase, f.id_, f.text_});
}

void Native::setKeyboardFocus(int fieldId) {
  if (fieldId != 0 && !fields_.count(fieldId)) fieldId = 0;
  if (fieldId == focus_) return;
  const int old = focus_;
  focus_ = fieldId;
  if (presenter_) presenter_->keyboardChanged(focus_);
  if (auto f = textField(old)) report(*f, InputPhase::Ended);
  if (focus_ == fieldId)
    if (auto f = textField(fieldId)) report(*f, InputPhase::Began);
}

bool Native::enterText(int fieldId, const std::string& text) {
  auto f = textField(fieldId);
  if (!f) return false;
  if (focus_ != fieldId) setKeyboardFocus(fieldId);
  if (f->removed_) return false;
  f->setText(text);
  if (presenter_) presenter_->textFieldsChanged();
  report(*f, InputPhase::Editing);
  return true;
}

namespace {
std::size_t prevChar(const std::string& s, std::size_t i) {
  if (i == 0) return 0;
  --i;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}
std::size_t nextChar(const std::string& s, std::size_t i) {
  if (i >= s.size()) return s.size();
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}
std::size_t toBoundary(const std::string& s, std::size_t i) {
  i = std::min(i, s.size());
  while (i > 0 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}
}  // namespace

bool Native::insertText(const std::string& utf8) {
  auto f = textField(focus_);
  if (!f) return false;
  std::string add = utf8;
  for (auto& c : add)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  std::size_t a = f->selectionStart(), b = f->selectionEnd();
  f->text_.replace(a, b - a, add);
  f->caret_ = f->anchor_ = a + add.size();
  f->composition_.clear();
  if (presenter_) presenter_->textFieldsChanged();
  report(*f, InputPhase::Editing);
  return true;
}

void Native::setComposition(const std::string& utf8) {
  auto f = textField(focus_);
  if (!f || f->composition_ == utf8) return;
  f->composition_ = utf8;
  if (presenter_) presenter_->textFieldsChanged();
}

bool Native::setCaret(std::size_t caret, bool extend) {
  auto f = textField(focus_);
  if (!f) return false;
  f->caret_ = toBoundary(f->text_, caret);
  if (!extend) f->anchor_ = f->caret_;
  if (presenter_) presenter_->textFieldsChanged();
  return true;
}

bool Native::selectAll() {
  auto f = textField(focus_);
  if (!f) return false;
  f->anchor_ = 0;
  f->caret_ = f->text_.size();
  if (presenter_) presenter_->textFieldsChanged();
  return true;
}

bool Native::fieldKey(const std::string& keyName, const std::string& phase, bool shift, bool ctrl) {
  auto f = textField(focus_);
  if (!f) return false;
  if (phase != "down") return true;
  const std::string& t = f->text_;
  auto erase = [&](std::size_t a, std::size_t b) {
    if (a == b) return;
    f->text_.erase(a, b - a);
    f->caret_ = f->anchor_ = a;
    if (presenter_) presenter_->textFieldsChanged();
    report(*f, InputPhase::Editing);
  };
  if (ctrl) {
    if (keyName == "a") selectAll();
    if ((keyName == "c" || keyName == "x") && f->hasSelection() && !f->isSecure()) {
      setClipboardText(t.substr(f->selectionStart(), f->selectionEnd() - f->selectionStart()));
      if (keyName == "x") erase(f->selectionStart(), f->selectionEnd());
    }
    if (keyName == "v") {
      std::string paste = clipboardText();
      if (!paste.empty()) insertText(paste);
    }
    return true;
  }
  if (keyName == "backspace") {
    if (f->hasSelection()) erase(f->selectionStart(), f->selectionEnd());
    else erase(prevChar(t, f->caret_), f->caret_);
  } else if (keyName == "delete") {
    if (f->hasSelection()) erase(f->selectionStart(), f->selectionEnd());
    else erase(f->caret_, nextChar(t, f->caret_));
  } else if (keyName == "left") {
    setCaret(f->hasSelection() && !shift ? f->selectionStart() : prevChar(t, f->caret_), shift);
  } else if (keyName == "right") {
    setCaret(f->hasSelection() && !shift ? f->selectionEnd() : nextChar(t, f->caret_), shift);
  } else if (keyName == "home" || keyName == "up") {
    setCaret(0, shift);
  } else if (keyName == "end" || keyName == "down") {
    setCaret(t.size(), shift);
  } else if (keyName == "return" || keyName == "enter" || keyName == "keypad enter") {
    submitField(f->id_);
  } else if (keyName == "back") {
    setKeyboardFocus(0);
  }
  return true;
}

void Native::setClipboard(std::function<std::string()> get, std::function<void(const std::string&)> set) {
  getClipboard_ = std::move(get);
  setClipboard_ = std::move(set);
}

std::string Native::clipboardText() const { return getClipboard_ ? getClipboard_() : clipboard_; }

void Native::setClipboardText(const std::string& text) {
  if (setClipboard_) setClipboard_(text);
  else clipboard_ = text;
}

bool Native::submitField(int fieldId) {
  auto f = textField(fieldId);
  if (!f) return false;
  report(*f, InputPhase::Submitted);
  return true;
}

// --- web views ---

int Native::showWebView(double x, double y, double width, double height, std::string url) {
  int id = nextId_++;
  webViews_.push_back({id, x, y, width, height, std::move(url)});
  if (presenter_) presenter_->webViewsChanged();
  return id;
}

void Native::removeWebView(int id) {
  auto it = std::remove_if(webViews_.begin(), webViews_.end(), [&](const WebViewRecord& w) { return w.id == id; });
  if (it == webViews_.end()) return;
  webViews_.erase(it, webViews_.end());
  if (presenter_) presenter_->webViewsChanged();
}

std::vector<WebViewRecord> Native::webViews() const { return webViews_; }

// --- outside the app ---

bool Native::openUrl(const std::string& url) {
  // Only web, mail and store addresses leave the app: an address from
  // outside must never open a local file or start another program. The
  // address goes to the system's opener as one argument, never through a shell.
  auto colon = url.find(':');
  if (colon == std::string::npos || colon + 1 == url.size()) return false;
  std::string scheme = url.substr(0, colon);
  scheme = lowerAscii(scheme);
  static const std::set<std::string> allowed = {"http", "https", "mailto", "itms-apps", "itms-appss", "market"};
  if (!allowed.count(scheme)) return false;
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7f || c == ' ') return false;
  openedUrls_.push_back(url);
  if (presenter_) presenter_->openUrl(url);
  return true;
}

void Native::setPopupAvailable(const std::string& kind, bool available) {
  if (available)
    unavailable_.erase(kind);
  else
    unavailable_.insert(kind);
}

bool Native::showMailPopup(const MailOptions& o) {
  if (!canShowPopup("mail")) return false;
  popups_.push_back({"mail",
                     {{"to", o.to},
                      {"subject", o.subject},
                      {"body", o.body},
                      {"isBodyHtml", o.isBodyHtml},
                      {"attachments", o.attachments}}});
  if (presenter_) presenter_->popupShown(popups_.back());
  return true;
}

bool Native::showSmsPopup(const SmsOptions& o) {
  if (!canShowPopup("sms")) return false;
  popups_.push_back({"sms", {{"to", o.to}, {"body", o.body}}});
  if (presenter_) presenter_->popupShown(popups_.back());
  return true;
}

bool Native::showSharePopup(const ShareOptions& o) {
  if (!canShowPopup("share")) return false;
  popups_.push_back({"share", {{"service", o.service}, {"message", o.message}, {"image", o.image}, {"url", o.url}}});
  if (presenter_) presenter_->popupShown(popups_.back());
  return true;
}

// --- suspending ---

void Native::requestSuspend() {
  ++suspendRequests_;
  if (suspendHandler_) suspendHandler_();
}

std::string Native::describe() const {
  std::ostringstream out;
  for (const auto& a : alerts_) {
    out << "alert " << a.record.id << " \"" << a.record.title << "\" \"" << a.record.message << "\"";
    for (const auto& b : a.record.buttons) out << " [" << b << "]";
    out << "\n";
  }
  if (activityIndicator_) out << "activityIndicator\n";
  for (const auto& [id, f] : fields_) {
    out << "textField " << id << (f->isSecure() ? " secure" : "") << " x=" << f->options_.x << " y=" << f->options_.y
        << " w=" << f->options_.width << " h=" << f->options_.height << (f->visible_ ? "" : " hidden")
        << (focus_ == id ? " focused" : "") << " text=\"" << f->shownText() << "\"\n";
  }
  if (focus_) out << "keyboard " << focus_ << "\n";
  for (const auto& w : webViews_)
    out << "webView " << w.id << " x=" << w.x << " y=" << w.y << " w=" << w.width << " h=" << w.height << " url="
        << w.url << "\n";
  return out.str();
}

void Native::reset() {
  alerts_.clear();
  activityIndicator_ = false;
  for (auto& [id, f] : fields_) {
    f->removed_ = true;
    f->listener_ = nullptr;
  }
  fields_.clear();
  focus_ = 0;
  webViews_.clear();
  openedUrls_.clear();
  unavailable_.clear();
  popups_.clear();
  suspendRequests_ = 0;
  clipboard_.clear();
}

Native& native() {
  // Never destroyed: display objects that own native fields may outlive
  // function statics at exit.
  static Native* n = new Native;
  return *n;
}

}  // namespace platform
