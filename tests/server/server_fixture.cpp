#include "server_fixture.h"

#include <jpeglib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/identity.h"

#include "support/exit_cleanup.h"

namespace vantor::testing {

using platform::Value;

const std::filesystem::path& certDir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("vantor-certs-" + std::to_string(::getpid()));
    std::string cmd = std::string(VANTOR_SOURCE_DIR) + "/scripts/make-certs " + d.string() + " >/dev/null";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "make-certs failed";
    cmd = std::string(VANTOR_SOURCE_DIR) + "/scripts/make-network-keys " + d.string() + " >/dev/null";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "make-network-keys failed";
    removeAtExit(d);
    return d;
  }();
  return dir;
}

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string networkAssertion(std::string_view network, const std::string& id, long long ageSeconds) {
  const long long now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const char* key = network == platform::kSocialIdentity ? "social.key" : "gamenetwork.key";
  return platform::signIdentity(network, id, now - ageSeconds, fileText(certDir() / key));
}

// A small real JPEG, made by the same library the server checks with.
std::string smallJpeg(int width, int height, bool progressive) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < width; ++x) {
      row[x * 3] = static_cast<unsigned char>(x * 10);
      row[x * 3 + 1] = static_cast<unsigned char>(c.next_scanline * 15);
      row[x * 3 + 2] = 128;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string data(reinterpret_cast<char*>(out), size);
  std::free(out);
  return data;
}

void ServerTest::SetUp() {
  vantor::server::setQuiet(true);
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  dir_ = std::filesystem::temp_directory_path() /
         ("vantor-server-" + std::to_string(::getpid()) + "-" + info->name());
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
  dbFile_ = (dir_ / "server.db").string();
  startServer();
}

void ServerTest::TearDown() {
  stopServer();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void ServerTest::startServer() {
  vantor::server::ServerOptions o;
  o.net.bindAddress = "127.0.0.1";
  o.net.port = 0;
  o.net.certFile = (certDir() / "server.pem").string();
  o.net.keyFile = (certDir() / "server.key").string();
  o.net.ioThreads = 2;
  o.net.maxFrameBytes = 64 * 1024;
  o.hub.pbkdf2Iterations = pbkdf2Iterations_;
  o.limits = limits_;
  o.hub.gameNetworkKey = fileText(certDir() / "gamenetwork.pub");
  o.hub.socialNetworkKey = fileText(certDir() / "social.pub");
  o.hub.storeKey = fileText(certDir() / "store.pub");
  o.hub.turnTimeLimit = turnLimit_;
  o.dbFile = dbFile_;
  o.httpPort = 0;
  server_ = std::make_unique<vantor::server::Server>();
  std::string error;
  ASSERT_TRUE(server_->start(o, &error)) << error;
}

void ServerTest::restartWith(const vantor::server::Limits& limits, int pbkdf2Iterations) {
  stopServer();
  limits_ = limits;
  pbkdf2Iterations_ = pbkdf2Iterations;
  startServer();
}

void ServerTest::stopServer() {
  if (server_) server_->stop();
  server_.reset();
}

std::unique_ptr<TestClient> ServerTest::client() {
  auto c = std::make_unique<TestClient>();
  EXPECT_TRUE(c->connect(port(), ca()));
  return c;
}

Value ServerTest::loginRecord(const std::string& name, const std::string& password) {
  return Value{{"name", name}, {"pw", platform::md5Hex(password)}, {"appv", 1.09}};
}

void ServerTest::makeAccount(const std::string& name, const std::string& password) {
  auto c = client();
  auto l = c->subscribe("signup-device-" + std::to_string(++counter_));
  ASSERT_EQ(l.connected.value("result", Value()), 1);
  c->send(Value{{"_name", "newUser"}, {"name", name}, {"pw", platform::md5Hex(password)}, {"v", 1}});
  auto r = c->waitFor("newUser");
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ((*r)["result"], 1) << r->dump();
}

std::unique_ptr<TestClient> ServerTest::loggedIn(const std::string& name, const std::string& password,
                                                 const std::string& uiid, TestClient::Login* login) {
  auto c = client();
  auto l = c->subscribe(uiid, loginRecord(name, password));
  EXPECT_EQ(l.connected.value("result", Value()), 1) << l.connected.dump();
  EXPECT_TRUE(l.syncComplete.has_value());
  if (login) *login = l;
  return c;
}

Value tourneyMessage(const std::string& tid, const std::string& creator, const std::string& opponent,
                     const Value& changes) {
  Value m = {{"_name", "tourney"}, {"_id", tid},         {"tid", tid},          {"v", 1},
             {"players", {{{"name", opponent}}, {{"name", creator}}}},
             {"to", {opponent, creator}}, {"from", creator},   {"uiid", "whatever"},
             {"bet", 100},       {"gcount", 3},        {"gametype", 1},       {"structure", 2},
             {"creator", creator}, {"accepted", 0},     {"declined", 0},       {"cancelled", 0},
             {"winner", ""},     {"surrendered", ""},  {"timedout", 0},       {"started", 1},
             {"ended", 0},       {"tcount", 1},        {"israndom", opponent == "_random" ? 1 : 0}, {"k", "abcde"}};
  for (auto& [k, v] : changes.items()) m[k] = v;
  return m;
}

int loopbackConnect(unsigned short port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

Value actionMessage(const std::string& tid, const std::string& id, const std::string& a, const std::string& b) {
  return Value{{"_name", "action"}, {"_id", id}, {"gid", tid + "g1"}, {"tid", tid}, {"r", 1}, {"h", 1},
               {"a", "bet"},        {"p", 1},    {"c", 3},           {"am", 40},   {"p1c", 960}, {"p2c", 980},
               {"pot", {{40, 20}, {0, 0}, {0, 0}, {0, 0}}},            {"cc", ""},   {"n", 2},     {"k", "xyzzy"},
               {"stime", 1700000000}, {"to", {a, b}}, {"v", 1}};
}

}  // namespace vantor::testing
