// The socket client: subscribe frame, framing of the incoming stream,
// publishing and the end of the link, against a loopback peer.
#include <gtest/gtest.h>

#include <chrono>

#include "link/tls_fixture.h"
#include "modules/tidewire.h"
#include "platform/framing.h"
#include "support/wait.h"

using namespace vantor;
using linktest::Peer;
using platform::Value;

namespace {

const linktest::CertFiles& goodCerts() {
  static const auto c = linktest::makeCertificates(linktest::tempDir("client"), "client");
  return c;
}

struct Link {
  explicit Link(bool tls = true) : peer(tls ? &goodCerts() : nullptr) {
    TidewireConfig config{"localhost", peer.port(), {}};
    config.tls.enabled = tls;
    config.tls.caFile = goodCerts().caFile;
    client = tidewire.create(config);
    tidewire.console = [this](const std::string& line) { console.push_back(line); };
  }
  ~Link() { tidewire.console = nullptr; }

  bool subscribe(SubscribeOptions options) {
    options.callback = [this](const Value& m) { received.push_back(m); };
    options.errorback = [this](const std::string& e) { errors.push_back(e); };
    peer.startAccept();
    bool ok = client->subscribe(std::move(options));
    accepted = peer.finishAccept();
    return ok;
  }
  // The frames the peer has read so far, decoded.
  std::vector<Value> peerFrames(std::size_t bytes) {
    reader.feed(peer.read(bytes));
    std::vector<Value> out;
    platform::framing::FrameReader::Item item;
    while (reader.next(item)) out.push_back(item.value);
    return out;
  }
  // Polls as the display frames would until `n` messages or errors came.
  void pollFor(std::size_t n) {
    pollUntil([&] { return received.size() + errors.size() >= n; });
  }
  template <class Pred>
  void pollUntil(Pred done) {
    vantor::testing::waitUntil(done, [&] { client->poll(); });
  }

  Peer peer;
  std::unique_ptr<TidewireClient> client;
  bool accepted = false;
  std::vector<Value> received;
  std::vector<std::string> errors, console;
  platform::framing::FrameReader reader;
};

std::string frame(const std::string& json) { return "__JSON__START__" + json + "__JSON__END__"; }

}  // namespace

TEST(Tidewire, SubscribeWritesTheLogInFrameFirst) {
  struct Case {
    std::string channel, expectedName;
    Value login;
  };
  const Case cases[] = {
      {"alice", "alice", Value{{"name", "alice"}, {"pw", "0cc175b9c0f1b6a831c399e269772661"}, {"appv", 1.09}}},
      {"", "test-channel", Value()},
  };
  for (const auto& c : cases) {
    Link link;
    SubscribeOptions options;
    options.channel = c.channel;
    options.uiid = "device-1";
    options.login = c.login;
    ASSERT_TRUE(link.subscribe(options)) << (link.console.empty() ? "" : link.console.back());
    EXPECT_TRUE(link.client->hasSocket());
    EXPECT_EQ(link.client->channel(), c.expectedName);
    std::vector<Value> frames;
    vantor::testing::waitUntil([&] { return !frames.empty(); }, [&] { frames = link.peerFrames(1); });
    ASSERT_EQ(frames.size(), 1u);
    Value expected = {{"_name", "subscribe"}, {"name", c.expectedName}, {"uiid", "device-1"}, {"version", 1}};
    if (!c.login.is_null()) expected["login"] = c.login;
    EXPECT_EQ(frames[0], expected);
  }
}

TEST(Tidewire, SubscribeFailsWithoutAProvenServer) {
  Link link;
  TidewireConfig config{"localhost", link.peer.port(), {}};
  config.tls.caFile = linktest::makeCertificates(linktest::tempDir("client"), "stranger").caFile;
  link.client = tidewire.create(config);
  EXPECT_FALSE(link.subscribe({}));
  EXPECT_FALSE(link.client->hasSocket());
  ASSERT_FALSE(link.console.empty());
  EXPECT_NE(link.console.back().find("certificate"), std::string::npos) << link.console.back();
  EXPECT_FALSE(link.client->publish(Value{{"_name", "ping"}}));
}

TEST(Tidewire, CutsTheStreamIntoWholeMessages) {
  // Each case: the chunks the peer writes, one poll round after each, and
  // the `n` values of the messages that must reach the callback.
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"two frames in one read", {frame(R"({"n":1})") + frame(R"({"n":2})")}, {1, 2}},
      {"a frame over three reads", {"__JSON__STA", "RT__{\"n\"", ":3}__JSON__END__"}, {3}},
      {"line feeds between frames and tokens", {"\r\n" + frame("{\"n\":\n4}") + "\n\n" + frame("{\r\n\"n\":5}")}, {4, 5}},
      {"an end marker before any start", {"junk__JSON__END__" + frame(R"({"n":6})")}, {6}},
      {"a frame that is not an object", {frame("[1,2]") + frame("{bad") + frame(R"({"n":7})")}, {7}},
  };
  for (bool tls : {true, false}) {
    for (const auto& c : cases) {
      Link link(tls);
      ASSERT_TRUE(link.subscribe({}));
      for (const auto& chunk : c.chunks) {
        std::size_t before = link.client->bufferedInput();
        link.peer.write(chunk);
        if (&chunk != &c.chunks.back()) {
          // Nothing is complete yet: poll until the chunk sits in the buffer.
          link.pollUntil([&] { return link.client->bufferedInput() > before; });
          EXPECT_TRUE(link.received.empty()) << c.what;
        }
      }
      link.pollFor(c.expected.size());
      std::vector<int> got;
      for (const auto& m : link.received) got.push_back(static_cast<int>(platform::getInt(m, "n")));
      EXPECT_EQ(got, c.expected) << c.what << (tls ? " (tls)" : " (plain)");
      EXPECT_EQ(link.client->bufferedInput(), 0u) << c.what;
    }
  }
}

TEST(Tidewire, PublishedMessagesArriveWholeAndInOrder) {
  Link link;
  SubscribeOptions options;
  options.channel = "bob";
  ASSERT_TRUE(link.subscribe(options));
  std::string chat = "see you __JSON__END__ and __JSON__START__{\"x\":1}";
  std::string big(300000, 'z');
  EXPECT_TRUE(link.client->publish(Value{{"_name", "chat"}, {"txt", chat}}));
  EXPECT_TRUE(link.client->publish(Value{{"_name", "logError"}, {"txt", big}}));
  std::vector<Value> frames;
  vantor::testing::waitUntil([&] { return frames.size() >= 3; },
                             [&] {
                               link.client->poll();  // finishes output the socket took in part
                               for (auto& f : link.peerFrames(1)) frames.push_back(f);
                             });
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0]["_name"], "subscribe");
  EXPECT_EQ(frames[1]["txt"], chat);
  EXPECT_EQ(frames[2]["txt"], big);
}

TEST(Tidewire, ReportsTheServerClosingAndUnsubscribeEmptiesTheBuffer) {
  Link link;
  ASSERT_TRUE(link.subscribe({}));
  link.peer.write("__JSON__START__{\"partial\":");
  link.pollUntil([&] { return link.client->bufferedInput() > 0; });
  EXPECT_GT(link.client->bufferedInput(), 0u);
  EXPECT_TRUE(link.client->unsubscribe());
  EXPECT_EQ(link.client->bufferedInput(), 0u);
  EXPECT_FALSE(link.client->unsubscribe());
  EXPECT_FALSE(link.client->publish(Value{{"_name", "ping"}}));
  EXPECT_EQ(link.console.back(), "TideWire: Attempt to publish without valid subscription (bad socket)");

  Link closing;
  ASSERT_TRUE(closing.subscribe({}));
  closing.peer.closeClient();
  closing.pollFor(1);
  EXPECT_EQ(closing.errors, std::vector<std::string>{"closed"});
}
