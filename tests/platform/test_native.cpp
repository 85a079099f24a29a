#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/native.h"
#include "field_box.h"

using namespace platform;

namespace {


TextFieldOptions emailBox(double x, double y, double w, double h) {
  TextFieldOptions o = box(x, y, w, h);
  o.inputType = "email";
  return o;
}

class NativeTest : public ::testing::Test {
 protected:
  void SetUp() override { native().reset(); }
  void TearDown() override {
    native().reset();
    native().setSuspendHandler(nullptr);
  }
  Native& n = native();
};

// Records what a field reports, as "phase:text".
struct Reports {
  std::vector<std::string> seen;
  void attach(const TextFieldRef& f) {
    f->setListener([this](const TextInputEvent& e) { seen.push_back(std::string(inputPhaseName(e.phase)) + ":" + e.text); });
  }
};

}  // namespace

TEST_F(NativeTest, AlertsWaitUntilAnsweredWithAButtonIndex) {
  std::vector<int> answers;
  int warning = n.showAlert("WARNING", "Device not recognized", {"OK"}, [&](int i) { answers.push_back(i); });
  int question = n.showAlert("Game Center", "Sign in?", {"No", "Yes"}, [&](int i) {
    answers.push_back(10 + i);
    // The answered alert is already closed, so an answer may open the next one.
    EXPECT_EQ(n.pendingAlerts().size(), 1u);
    n.showAlert("Thanks", "", {"OK"});
  });

  auto pending = n.pendingAlerts();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].title, "WARNING");
  EXPECT_EQ(pending[1].buttons, (std::vector<std::string>{"No", "Yes"}));

  EXPECT_FALSE(n.answerAlert(question, 2));  // no third button
  EXPECT_FALSE(n.answerAlert(question, -1));
  EXPECT_FALSE(n.answerAlert(9999, 0));
  EXPECT_TRUE(answers.empty());

  EXPECT_TRUE(n.answerAlert(question, 1));
  EXPECT_FALSE(n.answerAlert(question, 1));  // answered once only
  EXPECT_TRUE(n.cancelAlert(warning));
  EXPECT_EQ(answers, (std::vector<int>{11, kAlertCancelled}));
  ASSERT_EQ(n.pendingAlerts().size(), 1u);
  EXPECT_EQ(n.pendingAlerts()[0].title, "Thanks");
  EXPECT_TRUE(n.answerAlert(n.pendingAlerts()[0].id, 0));  // no answer function: still closes
  EXPECT_TRUE(n.pendingAlerts().empty());
}

TEST_F(NativeTest, ActivityIndicatorAndWebViewsAreRecorded) {
  EXPECT_FALSE(n.isActivityIndicatorShown());
  n.setActivityIndicator(true);
  EXPECT_TRUE(n.isActivityIndicatorShown());
  EXPECT_NE(n.describe().find("activityIndicator"), std::string::npos);
  n.setActivityIndicator(false);
  EXPECT_EQ(n.describe().find("activityIndicator"), std::string::npos);

  int web = n.showWebView(10, 60, 300, 400, "https://example.org/privacy");
  ASSERT_EQ(n.webViews().size(), 1u);
  EXPECT_EQ(n.webViews()[0].url, "https://example.org/privacy");
  EXPECT_DOUBLE_EQ(n.webViews()[0].width, 300);
  n.removeWebView(web);
  EXPECT_TRUE(n.webViews().empty());
}

TEST_F(NativeTest, KeyboardFocusMovesWithBeganAndEndedReports) {
  auto name = n.createTextField(box(20, 100, 280, 30));
  auto mail = n.createTextField(emailBox(20, 140, 280, 30));
  Reports rn, rm;
  rn.attach(name);
  rm.attach(mail);

  EXPECT_FALSE(n.isKeyboardShown());
  EXPECT_TRUE(n.enterText(name->id(), "alice"));  // typing focuses the field first
  EXPECT_TRUE(n.submitField(name->id()));
  n.setKeyboardFocus(mail->id());
  n.enterText(mail->id(), "a@b.c");
  n.setKeyboardFocus(0);
  EXPECT_FALSE(n.isKeyboardShown());

  EXPECT_EQ(rn.seen, (std::vector<std::string>{"began:", "editing:alice", "submitted:alice", "ended:alice"}));
  EXPECT_EQ(rm.seen, (std::vector<std::string>{"began:", "editing:a@b.c", "ended:a@b.c"}));
  EXPECT_EQ(mail->options().inputType, "email");

  // setText shows a text without a report.
  name->setText("");
  EXPECT_EQ(name->text(), "");
  EXPECT_EQ(rn.seen.size(), 4u);

  // Removing the focused field drops the keyboard and ends its reports.
  n.setKeyboardFocus(mail->id());
  const size_t before = rm.seen.size();
  n.removeTextField(mail->id());
  EXPECT_TRUE(mail->isRemoved());
  EXPECT_FALSE(n.isKeyboardShown());
  EXPECT_FALSE(n.enterText(mail->id(), "late"));
  EXPECT_FALSE(n.submitField(mail->id()));
  EXPECT_EQ(rm.seen.size(), before);
  n.setKeyboardFocus(mail->id());  // a removed field cannot take the keyboard
  EXPECT_EQ(n.keyboardFocus(), 0);
}

TEST_F(NativeTest, ListenerMayMoveFocusOrRemoveItsField) {
  auto first = n.createTextField(box(0, 0, 100, 20));
  auto second = n.createTextField(box(0, 30, 100, 20));
  // The submit key of the first field hands the keyboard to the second.
  first->setListener([&](const TextInputEvent& e) {
    if (e.phase == InputPhase::Submitted) n.setKeyboardFocus(second->id());
  });
  second->setListener([&](const TextInputEvent& e) {
    if (e.phase == InputPhase::Submitted) n.removeTextField(second->id());
  });
  n.setKeyboardFocus(first->id());
  n.submitField(first->id());
  EXPECT_EQ(n.keyboardFocus(), second->id());
  n.submitField(second->id());
  EXPECT_TRUE(second->isRemoved());
  EXPECT_EQ(n.keyboardFocus(), 0);
  EXPECT_EQ(n.textFields().size(), 1u);
}

TEST_F(NativeTest, SecureTextNeverReachesADump) {
  auto user = n.createTextField(box(20, 100, 280, 30));
  TextFieldOptions po = box(20, 140, 280, 30);
  po.secure = true;
  auto pass = n.createTextField(po);
  std::string delivered;
  pass->setListener([&](const TextInputEvent& e) { delivered = e.text; });
  n.enterText(user->id(), "bob");
  n.enterText(pass->id(), "hunter2\xc3\xa9");  // 8 characters, 9 bytes

  // The app itself gets the text (it goes on to a digest) ...
  EXPECT_EQ(pass->text(), "hunter2\xc3\xa9");
  EXPECT_EQ(delivered, "hunter2\xc3\xa9");
  // ... but what is shown or dumped never holds it.
  const std::string bullets = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";
  EXPECT_EQ(pass->shownText(), bullets);
  const std::string dump = n.describe();
  EXPECT_EQ(dump.find("hunter"), std::string::npos);
  EXPECT_NE(dump.find("text=\"" + bullets + "\""), std::string::npos);
  EXPECT_NE(dump.find("text=\"bob\""), std::string::npos);
  EXPECT_NE(dump.find("secure"), std::string::npos);
}

TEST_F(NativeTest, OnlyWebMailAndStoreAddressesOpenOutsideTheApp) {
  struct Case {
    const char* url;
    bool opens;
  };
  const Case cases[] = {
      {"https://example.org/app", true},
      {"HTTP://example.org", true},
      {"mailto:help@example.org", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"/usr/bin/xterm", false},
      {"example.org", false},
      {"", false},
      {"https://example.org/\nrm", false},
      {"itms-apps://itunes.apple.com/app/id123456", true},
      {"market://details?id=com.vantor.game", true},
      {"market://details?id=com.vantor.game\r\nx", false},
      {"market://details?id=a b", false},
      {"itms-apps://x/\x01", false},
      {"market:", false},
      {"sms:123", false},
      {"intent://x#Intent;end", false},
  };
  for (const auto& c : cases) EXPECT_EQ(n.openUrl(c.url), c.opens) << c.url;
  EXPECT_EQ(n.openedUrls(), (std::vector<std::string>{"https://example.org/app", "HTTP://example.org",
                                                     "mailto:help@example.org", "itms-apps://itunes.apple.com/app/id123456",
                                                     "market://details?id=com.vantor.game"}));
}

TEST_F(NativeTest, MailSmsAndShareRequestsAreRecordedWhenAvailable) {
  EXPECT_TRUE(n.showMailPopup({{"support@example.org"}, "Vantor error", "Help!", false, {}}));
  n.setPopupAvailable("sms", false);
  EXPECT_FALSE(n.canShowPopup("sms"));
  EXPECT_FALSE(n.showSmsPopup({{}, "Play with me"}));
  n.setPopupAvailable("sms", true);
  EXPECT_TRUE(n.showSmsPopup({{}, "Play with me"}));
  EXPECT_TRUE(n.showSharePopup({"twitter", "I won", "cap.png", "https://example.org"}));

  ASSERT_EQ(n.popups().size(), 3u);
  EXPECT_EQ(n.popups()[0].kind, "mail");
  EXPECT_EQ(n.popups()[0].options["to"][0], "support@example.org");
  EXPECT_EQ(n.popups()[0].options["subject"], "Vantor error");
  EXPECT_EQ(n.popups()[1].kind, "sms");
  EXPECT_EQ(n.popups()[1].options["body"], "Play with me");
  EXPECT_EQ(n.popups()[2].options["image"], "cap.png");
}

TEST_F(NativeTest, SuspendRequestGoesToTheLifecycleHandler) {
  int suspended = 0;
  n.requestSuspend();  // no handler yet: only counted
  n.setSuspendHandler([&] { ++suspended; });
  n.requestSuspend();
  EXPECT_EQ(n.suspendRequests(), 2);
  EXPECT_EQ(suspended, 1);
}

TEST_F(NativeTest, PresenterHearsEveryChange) {
  struct Log : NativePresenter {
    std::vector<std::string> calls;
    void alertsChanged() override { calls.push_back("alerts"); }
    void activityIndicatorChanged(bool s) override { calls.push_back(s ? "spin" : "still"); }
    void textFieldsChanged() override { calls.push_back("fields"); }
    void keyboardChanged(int id) override { calls.push_back(id ? "keyboard" : "nokeyboard"); }
    void webViewsChanged() override { calls.push_back("web"); }
    void popupShown(const PopupRecord& p) override { calls.push_back("popup " + p.kind); }
    bool openUrl(const std::string&) override {
      calls.push_back("url");
      return true;
    }
  } log;
  n.setPresenter(&log);
  int a = n.showAlert("t", "m", {"OK"});
  n.answerAlert(a, 0);
  n.setActivityIndicator(true);
  n.setActivityIndicator(true);  // no change, no call
  auto f = n.createTextField(box(0, 0, 10, 10));
  n.setKeyboardFocus(f->id());
  n.removeTextField(f->id());
  int w = n.showWebView(0, 0, 1, 1, "https://x.org");
  n.removeWebView(w);
  n.showMailPopup({});
  n.openUrl("https://x.org");
  n.openUrl("file:///x");
  n.setPresenter(nullptr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"alerts", "alerts", "spin", "fields", "keyboard", "nokeyboard", "fields",
                                                 "web", "web", "popup mail", "url"}));
}
