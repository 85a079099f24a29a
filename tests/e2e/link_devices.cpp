#include "e2e/link_devices.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "modules/AppContext.h"
#include "modules/Com.h"
#include "modules/Db.h"
#include "modules/game/Actions.h"
#include "modules/game/Game.h"
#include "modules/user/User.h"
#include "platform/console.h"
#include "platform/digest.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "support/server_command.h"
#include "support/exit_cleanup.h"
#include "support/wait.h"

namespace linke2e {
namespace {

using Clock = std::chrono::steady_clock;
using vantor::testing::msLeft;

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeLine(int fd, const Value& v) {
  std::string line = v.dump() + "\n";
  std::size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

// ---------------------------------------------------------------- server

const std::string& certDir() {
  static const std::string dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("vantor-e2e-certs-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    vantor::testing::removeAtExit(d);
    std::string cmd = std::string("\"") + VANTOR_SOURCE_DIR + "/scripts/make-certs\" \"" + d.string() + "\" >/dev/null";
    if (std::system(cmd.c_str()) != 0) return std::string();
    return d.string();
  }();
  return dir;
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) stop(SIGKILL);
}

bool ServerProcess::start(const std::string& dir, const std::string& certs, const std::vector<std::string>& extra) {
  std::filesystem::create_directories(dir);
  logFile_ = dir + "/server.log";
  std::string db = dir + "/server.db";
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    int out = ::open(logFile_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    std::vector<std::string> args =
        vantor::testing::serverCommand(db, certs + "/server.pem", certs + "/server.key", extra);
    const std::string exe = args[0];
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  // The server names its port in its first log line.
  auto until = Clock::now() + std::chrono::seconds(10);
  static const std::regex listening("listening on [0-9.]+:([0-9]+)");
  while (Clock::now() < until) {
    std::smatch m;
    std::string text = readAll(logFile_);
    if (std::regex_search(text, m, listening)) {
      port_ = std::stoi(m[1]);
      return true;
    }
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    poll(nullptr, 0, 5);
  }
  return false;
}

void ServerProcess::stop(int sig) {
  if (pid_ <= 0) return;
  kill(pid_, sig);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string ServerProcess::log() const { return readAll(logFile_); }

// ---------------------------------------------------------------- device (in the child)

Device::Device(const DeviceProfile& s, int port, int reportFd) : profile(s), reportFd_(reportFd) {
  using namespace vantor;
  std::filesystem::create_directories(profile.dir);
  platform::files().setRoot(platform::Folder::Documents, profile.dir);
  platform::files().setRoot(platform::Folder::Resource, VANTOR_BINARY_DIR "/resources");
  platform::console().setCapturing(true);
  freshAppContext();
  platform::RuntimeOptions options;
  options.manualClock = false;
  platform::resetRuntime(options);

  _user.name = profile.user;
  _user.id = profile.user.empty() ? 0 : 1;
  _user.uiid = profile.uiid;
  if (!profile.password.empty()) _user.pw = platform::md5Hex(profile.password);

  installEngineDefaults();
  Db.live = false;
  Db.init();

  Com.load();
  MessageCallback dispatch = Com.msgRecieved;
  Com.msgRecieved = [this, dispatch](const Value& m) {
    received.push_back(m);
    dispatch(m);
  };
  for (const char* name : {"connected", "disconnected", "syncComplete"})
    platform::addEventListener(name, [this](platform::Event& e) { events.push_back(e.data); });
  ServerSettings settings;
  settings.server = "localhost";
  settings.port = port;
  settings.caFile = certDir() + "/ca.pem";
  Com.init(settings);
}

bool Device::pumpUntil(const std::function<bool()>& done, int ms) {
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() >= until) return false;
    double nextFrame = platform::runtime().pump();
    // Wait for the next frame, or less when the server sends something.
    auto* client = vantor::Com.com();
    int fd = client ? client->socketFd() : -1;
    pollfd p{fd, POLLIN, 0};
    int wait = std::min(msLeft(until), std::max(1, static_cast<int>(nextFrame)));
    poll(fd >= 0 ? &p : nullptr, fd >= 0 ? 1 : 0, wait);
  }
  return true;
}

std::vector<Value> Device::named(const std::string& name) const {
  std::vector<Value> out;
  for (const auto& m : received)
    if (platform::getString(m, "_name") == name) out.push_back(m);
  return out;
}

Value Device::logIn() {
  std::size_t before = named("connected").size();
  vantor::Com.setChannel(profile.user.empty() ? profile.uiid : profile.user);
  if (!pumpUntil([&] { return named("connected").size() > before; })) return Value();
  return named("connected").back();
}

bool Device::waitForSync() {
  return pumpUntil([&] {
    for (const auto& e : events)
      if (platform::getString(e, "name") == "syncComplete") return true;
    return false;
  });
}

Value Device::signUp(const std::string& name, const std::string& password) {
  Value reply;
  vantor::Com.send(Value{{"_name", "newUser"}, {"name", name}, {"pw", platform::md5Hex(password)}},
                   std::nullopt, [&reply](const Value& m) { reply = m; });
  pumpUntil([&] { return !reply.is_null(); });
  return reply;
}

void Device::report(const Value& v) { writeLine(reportFd_, v); }

// ---------------------------------------------------------------- session (in the parent)

std::unique_ptr<Session> Session::start(const DeviceProfile& profile, int port, std::function<Value(Device&)> body) {
  certDir();  // made before the fork, so every child finds it
  int fds[2];
  if (pipe(fds) != 0) return nullptr;
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Value result;
    try {
      Device device(profile, port, fds[1]);
      result = Value{{"result", body(device)}};
    } catch (const std::exception& e) {
      result = Value{{"error", e.what()}};
    }
    if (result.contains("result") && result["result"].is_null()) result = Value{{"error", "no result"}};
    if (result.contains("error")) result["console"] = platform::console().captured();
    writeLine(fds[1], result);
    close(fds[1]);
    _exit(0);
  }
  close(fds[1]);
  auto s = std::unique_ptr<Session>(new Session());
  s->pid_ = pid;
  s->fd_ = fds[0];
  return s;
}

Session::~Session() {
  if (fd_ >= 0) close(fd_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::optional<Value> Session::readLine(int ms) {
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    auto nl = pending_.find('\n');
    if (nl != std::string::npos) {
      Value v = platform::parseJson(pending_.substr(0, nl));
      pending_.erase(0, nl + 1);
      return v.is_discarded() ? Value{{"error", "bad line"}} : v;
    }
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, msLeft(until)) != 1) return std::nullopt;
    char buf[65536];
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    pending_.append(buf, static_cast<std::size_t>(n));
  }
}

std::optional<Value> Session::next(int ms) {
  auto line = readLine(ms);
  if (line && (line->contains("result") || line->contains("error"))) {
    lines_.push_back(*line);  // the result came early: keep it for finish
    return std::nullopt;
  }
  return line;
}

Value Session::finish(int ms) {
  Value result;
  for (auto& l : lines_)
    if (l.contains("result") || l.contains("error")) result = l;
  while (result.is_null()) {
    auto line = readLine(ms);
    if (!line) {
      result = Value{{"error", "no result in time"}};
      break;
    }
    if (line->contains("result") || line->contains("error")) result = *line;
  }
  if (pid_ > 0) {
    // The child exits right after its result; a stuck one is ended.
    auto until = Clock::now() + std::chrono::seconds(5);
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (Clock::now() >= until) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      poll(nullptr, 0, 5);
    }
    pid_ = -1;
  }
  return result.contains("result") ? result["result"] : result;
}

Value runSession(const DeviceProfile& profile, int port, std::function<Value(Device&)> body) {
  auto s = Session::start(profile, port, std::move(body));
  return s ? s->finish() : Value{{"error", "cannot fork"}};
}

}  // namespace linke2e
