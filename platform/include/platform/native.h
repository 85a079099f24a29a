#pragma once
// Native parts: alerts, the activity indicator, text fields and the
// keyboard, web views, opening an address outside the app, the mail, SMS
// and share popups and the request to suspend the app.
//
// Every request is kept here, so a headless run can read and answer them
// (pendingAlerts, answerAlert, enterText, submitField ...). A presenter
// (the simulator's window) may show them as well; it answers through the
// same calls.
#include <functional>
#include <map>
#include <memory>
#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/value.h"

namespace platform {

// --- alerts ---
struct AlertRecord {
  int id = 0;
  std::string title;
  std::string message;
  std::vector<std::string> buttons;
};
// The answer given to an alert closed without a button.
inline constexpr int kAlertCancelled = -1;
// Called with the index (from 0) of the chosen button, or kAlertCancelled.
using AlertAnswer = std::function<void(int buttonIndex)>;

// --- text fields ---
enum class InputPhase { Began, Editing, Ended, Submitted };
// "began", "editing", "ended", "submitted".
const char* inputPhaseName(InputPhase p);

struct TextInputEvent {
  InputPhase phase = InputPhase::Began;
  int fieldId = 0;
  // The field's whole text. The field's listener is the one place that gets
  // the text of a secure field.
  std::string text;
};

// What a secure field shows for each character: a bullet (U+2022).
inline constexpr const char* kSecureMark = "\xe2\x80\xa2";

struct TextFieldOptions {
  double x = 0;  // left edge, content units
  double y = 0;  // top edge
  double width = 0;
  double height = 0;
  bool secure = false;               // password entry: never shown or dumped
  std::string inputType = "default";  // "default", "email", "number", ...
  double fontSize = 0;                // 0: the control's own size
  std::string placeholder;
};

class NativeTextField {
 public:
  int id() const { return id_; }
  const TextFieldOptions& options() const { return options_; }
  bool isSecure() const { return options_.secure; }
  bool isRemoved() const { return removed_; }

  // The entered text, for the app's own use (a password goes on to its digest).
  const std::string& text() const { return text_; }
  // Shows a text in the field (caret at its end, nothing selected); reports nothing.
  void setText(std::string text) {
    text_ = std::move(text);
    caret_ = anchor_ = text_.size();
    composition_.clear();
  }
  // The caret and the selection as byte offsets into text() (always on
  // character boundaries); the selection runs between anchor and caret.
  std::size_t caret() const { return caret_; }
  std::size_t selectionStart() const { return std::min(caret_, anchor_); }
  std::size_t selectionEnd() const { return std::max(caret_, anchor_); }
  bool hasSelection() const { return caret_ != anchor_; }
  // Text the input method is composing at the caret, not yet entered.
  const std::string& composition() const { return composition_; }
  // What the screen and every dump show: the text, or one bullet
  // (kSecureMark) per character of a secure field, edited or not.
  std::string shownText() const;

  void setPosition(double x, double y) {
    options_.x = x;
    options_.y = y;
  }
  void setVisible(bool v) { visible_ = v; }
  bool isVisible() const { return visible_; }

  void setListener(std::function<void(const TextInputEvent&)> l) { listener_ = std::move(l); }

 private:
  friend class Native;
  int id_ = 0;
  TextFieldOptions options_;
  std::string text_;
  std::size_t caret_ = 0, anchor_ = 0;
  std::string composition_;
  bool visible_ = true;
  bool removed_ = false;
  std::function<void(const TextInputEvent&)> listener_;
};
using TextFieldRef = std::shared_ptr<NativeTextField>;

// --- web views, addresses, popups ---
struct WebViewRecord {
  int id = 0;
  double x = 0, y = 0, width = 0, height = 0;
  std::string url;
};

struct MailOptions {
  std::vector<std::string> to;
  std::string subject;
  std::string body;
  bool isBodyHtml = false;
  std::vector<std::string> attachments;  // file names in the documents folder
};
struct SmsOptions {
  std::vector<std::string> to;
  std::string body;
};
struct ShareOptions {
  std::string service;  // the share service asked for
  std::string message;
  std::string image;  // file name in the documents folder, may be empty
  std::string url;
};
// One shown popup: kind "mail", "sms" or "share" and its options as a record.
struct PopupRecord {
  std::string kind;
  Value options;
};

// What shows native parts on a screen (the simulator). Headless runs have none.
class NativePresenter {
 public:
  virtual ~NativePresenter() = default;
  virtual void alertsChanged() {}
  virtual void activityIndicatorChanged(bool shown) {}
  virtual void textFieldsChanged() {}
  virtual void keyboardChanged(int focusedFieldId) {}
  virtual void webViewsChanged() {}
  virtual void popupShown(const PopupRecord& popup) {}
  // Gives true when the address was opened outside the app.
  virtual bool openUrl(const std::string& url) { return false; }
};

class Native {
 public:
  // The height the keyboard covers at the bottom of the content area.
  static constexpr double kKeyboardHeight = 216;

  // --- alerts ---
  int showAlert(std::string title, std::string message, std::vector<std::string> buttons,
                AlertAnswer onAnswer = nullptr);
  // Open alerts, oldest first.
  std::vector<AlertRecord> pendingAlerts() const;
  // Answers an open alert with a button index; false for an unknown alert
  // or a button it does not have. The alert is closed before its answer runs.
  bool answerAlert(int alertId, int buttonIndex);
  // Closes an alert without a button: its answer gets kAlertCancelled.
  bool cancelAlert(int alertId);

  // --- activity indicator ---
  void setActivityIndicator(bool shown);
  bool isActivityIndicatorShown() const { return activityIndicator_; }

  // --- text fields and keyboard ---
  TextFieldRef createTextField(const TextFieldOptions& options);
  void removeTextField(int fieldId);
  TextFieldRef textField(int fieldId) const;
  std::vector<TextFieldRef> textFields() const;
  // Gives a field the keyboard (0: none). The field losing it reports
  // "ended", the field gaining it "began".
  void setKeyboardFocus(int fieldId);
  int keyboardFocus() const { return focus_; }
  bool isKeyboardShown() const { return focus_ != 0; }
  // What a player does at the keyboard: replaces the focused field's text
  // (focusing it first) and reports "editing"; presses the submit key.
  bool enterText(int fieldId, const std::string& text);
  bool submitField(int fieldId);
  // Typing into the focused field: replaces the selection (or inserts at the
  // caret) and reports "editing". Line breaks become spaces: fields are one line.
  bool insertText(const std::string& utf8);
  // The input method's text being composed (shown at the caret; "" ends it).
  void setComposition(const std::string& utf8);
  // Moves the caret (and the selection's end with `extend`).
  bool setCaret(std::size_t caret, bool extend = false);
  bool selectAll();
  // A key while a field has the keyboard ("backspace", "delete", "left",
  // "right", "home", "end", "up", "down", "return"/"enter", "back", and with
  // ctrl "a", "c", "x", "v"): edits the focused field; "back" drops the
  // keyboard. Every key is the field's (true), on "up" nothing happens.
  bool fieldKey(const std::string& keyName, const std::string& phase, bool shift = false, bool ctrl = false);
  // The clipboard used by copy, cut and paste (in memory unless the
  // presenter gives the system's).
  void setClipboard(std::function<std::string()> get, std::function<void(const std::string&)> set);
  std::string clipboardText() const;
  void setClipboardText(const std::string& text);

  // --- web views ---
  int showWebView(double x, double y, double width, double height, std::string url);
  void removeWebView(int id);
  std::vector<WebViewRecord> webViews() const;

  // --- outside the app ---
  // Opens a web, mail or phone store address outside the app ("http",
  // "https", "mailto", "itms-apps", "itms-appss", "market"). Other schemes,
  // and addresses with line breaks, control characters or spaces, are
  // refused. Every accepted address is kept in openedUrls().
  bool openUrl(const std::string& url);
  const std::vector<std::string>& openedUrls() const { return openedUrls_; }

  // Whether a popup kind ("mail", "sms", "share") can be shown; all can unless set otherwise.
  bool canShowPopup(const std::string& kind) const { return unavailable_.count(kind) == 0; }
  void setPopupAvailable(const std::string& kind, bool available);
  bool showMailPopup(const MailOptions& options);
  bool showSmsPopup(const SmsOptions& options);
  bool showSharePopup(const ShareOptions& options);
  const std::vector<PopupRecord>& popups() const { return popups_; }

  // --- suspending ---
  // Asks the platform to suspend the app; the handler (the loop's lifecycle)
  // turns it into the suspend event.
  void requestSuspend();
  int suspendRequests() const { return suspendRequests_; }
  void setSuspendHandler(std::function<void()> h) { suspendHandler_ = std::move(h); }

  // A text dump of the open native parts; secure fields show only bullets.
  std::string describe() const;

  void setPresenter(NativePresenter* p) { presenter_ = p; }
  NativePresenter* presenter() const { return presenter_; }

  // Closes everything and forgets every record; the presenter and the
  // suspend handler stay.
  void reset();

 private:
  struct OpenAlert {
    AlertRecord record;
    AlertAnswer onAnswer;
  };
  bool closeAlert(int alertId, int answer);
  void report(NativeTextField& f, InputPhase phase);

  int nextId_ = 1;
  std::vector<OpenAlert> alerts_;
  bool activityIndicator_ = false;
  std::map<int, TextFieldRef> fields_;
  int focus_ = 0;
  std::vector<WebViewRecord> webViews_;
  std::vector<std::string> openedUrls_;
  std::set<std::string> unavailable_;
  std::vector<PopupRecord> popups_;
  int suspendRequests_ = 0;
  std::function<void()> suspendHandler_;
  std::string clipboard_;
  std::function<std::string()> getClipboard_;
  std::function<void(const std::string&)> setClipboard_;
  NativePresenter* presenter_ = nullptr;
};

// The process's one set of native parts.
Native& native();

}  // namespace platform
