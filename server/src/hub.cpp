// The hub's threads and sessions: the loop, the writer, hand-off and emitting.
#include "hub.h"

#include <asio/post.hpp>

#include <algorithm>
#include <chrono>
#include <future>
#include <utility>

#include "hub_detail.h"
#include "log.h"
#include "platform/framing.h"

namespace vantor::server {

using namespace hub_detail;

Hub::Hub(Store& store, HubOptions options) : store_(store), options_(std::move(options)) {
  for (auto& a : store_.loadAccounts()) {
    if (!a.gcId.empty()) gcIndex_[a.gcId] = a.lower;
    if (!a.fbId.empty()) fbIndex_[a.fbId] = a.lower;
    std::string key = a.lower;
    accounts_.emplace(key, std::move(a));
  }
  for (auto& t : store_.loadTourneys()) {
    std::string key = t.tid;
    addPartners(t);
    if (t.settled) addSettled(t);
    tourneys_.emplace(key, std::move(t));
  }
  for (auto& [owner, other] : store_.allFriends()) friends_[owner].insert(lowerAscii(other));
  for (auto& d : store_.loadDevices()) {
    std::string key = d.uiid;
    if (!d.channel.empty()) channelDevices_[d.channel].insert(key);
    devices_.emplace(key, std::move(d));
  }
  lastTime_ = storedTime_ = store_.metaInt("clock", 0);
  lastSeq_ = store_.lastSeq();
  fillIds();
  store_.endReading();
}

Hub::~Hub() { stop(); }

void Hub::start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_) return;
  running_ = true;
  stopping_ = false;
  afterStop_ = false;
  workers_ = std::make_unique<asio::thread_pool>(std::max(1, options_.workerThreads));
  thread_ = std::thread([this] {
    nameThread("hub");
    run();
  });
}

void Hub::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return;
    stopping_ = true;
  }
  wake_.notify_all();
  if (workers_) workers_->join();
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
  workers_.reset();
}

void Hub::post(std::function<void()> task) {
  bool wasEmpty = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_ || stopping_) return;
    wasEmpty = queue_.empty();
    queue_.push_back(std::move(task));
  }
  // The hub only waits on an empty queue: a wake-up is needed only then.
  if (wasEmpty) wake_.notify_one();
}

bool Hub::runSync(std::function<void()> task) {
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_ || stopping_) return false;
    queue_.push_back([task = std::move(task), done] {
      task();
      done->set_value();
    });
  }
  wake_.notify_one();
  // The hub runs every queued task before it ends, so this returns.
  future.wait();
  return true;
}

void Hub::opened(std::shared_ptr<Link> link) {
  post([this, link] {
    Session s;
    s.link = link;
    sessions_.emplace(link->id(), std::move(s));
  });
}

void Hub::received(std::shared_ptr<Link> link, Value message, std::size_t bytes) {
  // A message to relay is cleaned and written out here, on the network
  // thread, so the hub only puts "from" in front of the text.
  std::string body;
  if (message.is_object() && message.contains("to")) {
    auto name = message.find("_name");
    if (name != message.end() && name->is_string() && kRelayed.count(name->get_ref<const std::string&>())) {
      cleanRelayed(message);
      body = message.dump(-1, ' ', false, Value::error_handler_t::replace);
    }
  }
  post([this, link, m = std::move(message), body = std::move(body), bytes]() mutable {
    Session* s = session(link->id());
    if (!s) {
      link->handled(bytes);
      return;
    }
    // In order behind what waits, and a store read waits for its turn; until
    // handled it counts against the connection, which then stops reading.
    if (s->verifying || !s->waiting.empty() || needsStore(*s, m)) {
      s->waiting.push_back({std::move(m), std::move(body), bytes});
      if (!s->verifying) drain(link->id(), false);
      return;
    }
    preparedBody_ = body.empty() ? nullptr : &body;
    const std::uint64_t made = writesMade_;
    handle(*s, m);
    preparedBody_ = nullptr;
    noteWrites(link->id(), made);
    link->handled(bytes);
  });
}

void Hub::closed(std::shared_ptr<Link> link) {
  post([this, id = link->id()] { dropSession(id); });
}

void Hub::run() {
  writerStop_ = false;
  writer_ = std::thread([this] {
    nameThread("hub-writer");
    writerLoop();
  });
  std::vector<std::function<void()>> taken;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      auto wanted = [this] { return stopping_ || !queue_.empty(); };
      // Woken also for the next round of store reads and the next prune.
      auto until = std::chrono::steady_clock::time_point::max();
      if (strictWaiting_) until = lastRound_ + std::chrono::milliseconds(options_.limits.readRoundMs);
      if (refusalDue_ > 0)
        until = std::min(until, std::chrono::steady_clock::now() +
                                    std::chrono::milliseconds(std::max(1LL, refusalDue_ - steadyMs())));
      readersWaiting_ = !readers_.empty();
      if (nextPruneMs_ > 0 && options_.limits.pruneIntervalMs > 0)
        until = std::min(until, std::chrono::steady_clock::now() +
                                    std::chrono::milliseconds(std::max(1LL, nextPruneMs_ - steadyMs())));
      // Set before this look, so a commit that came meanwhile is seen here or wakes the hub.
      if (readersWaiting_ && written_.load() >= submitted_) until = std::chrono::steady_clock::now();
      if (until == std::chrono::steady_clock::time_point::max()) wake_.wait(lock, wanted);
      else wake_.wait_until(lock, until, wanted);
      if (queue_.empty() && stopping_) break;
      taken.swap(queue_);
    }
    if (taken.empty()) {
      // Only store reads waiting for their turn, or a prune due.
      runBatch(nullptr, nullptr);
      submit({});
      continue;
    }
    // What arrived meanwhile is one batch; while the writer commits it, the
    // next is handled. Large backlogs are handled in parts, so answers keep flowing.
    for (std::size_t at = 0; at < taken.size(); at += kMaxBatch) {
      const std::size_t end = std::min(taken.size(), at + kMaxBatch);
      runBatch(taken.data() + at, taken.data() + end);
      // The tasks (with the messages they own) are freed after the batch, off this thread.
      submit(end == taken.size() ? std::move(taken) : std::vector<std::function<void()>>{});
    }
    taken.clear();
  }
  {
    std::lock_guard<std::mutex> lock(writeMutex_);
    writerStop_ = true;
  }
  writeWake_.notify_one();
  if (writer_.joinable()) writer_.join();
  {
    std::lock_guard<std::mutex> lock(afterMutex_);
    afterStop_ = true;
  }
  afterWake_.notify_one();
  if (after_.joinable()) after_.join();
  // Closing: every session ends with its queued frames written.
  for (auto& [id, s] : sessions_) s.link->close();
  sessions_.clear();
  channels_.clear();
  deviceSessions_.clear();
}

void Hub::runBatch(std::function<void()>* begin, std::function<void()>* end) {
  forgetWritten();
  outbox_.reserve(outboxCapacity_);
  writes_.reserve(writesCapacity_);
  for (auto* t = begin; t != end; ++t) {
    try {
      (*t)();
    } catch (const std::exception& e) {
      logLine(std::string("error while handling a message: ") + e.what());
    }
  }
  serveReaders();
  maybePrune();
  // The batch's reads are over: its snapshot of the store ends here.
  store_.endReading();
  // Room as the last batch needed, so a busy hub seldom grows these as it goes.
  outboxCapacity_ = std::max<std::size_t>(64, outbox_.size());
  writesCapacity_ = std::max<std::size_t>(64, writes_.size());
}

void Hub::submit(std::vector<std::function<void()>>&& tasks) {
  if (lastTime_ > storedTime_) {
    write([t = lastTime_](Store& st) { st.setMetaInt("clock", t); });
    storedTime_ = lastTime_;
  }
  if (writes_.empty() && outbox_.empty() && tasks.empty()) return;
  {
    std::lock_guard<std::mutex> lock(writeMutex_);
    writeQueue_.push_back({++submitted_, std::move(writes_), std::move(outbox_), std::move(tasks)});
  }
  writes_.clear();
  outbox_.clear();
  writeWake_.notify_one();
}

void Hub::noteWrites(std::uint64_t id, std::uint64_t madeBefore) {
  if (writesMade_ == madeBefore) return;
  // A caughtUp() meanwhile handed some over already: the later batch is the safe one.
  if (Session* s = session(id)) s->lastWrite = submitted_ + 1;
}

void Hub::caughtUp() {
  if (!writes_.empty()) submit({});
  {
    std::unique_lock<std::mutex> lock(writeMutex_);
    writtenWake_.wait(lock, [this] { return written_.load() >= submitted_; });
  }
  // What is read next is read afresh.
  store_.endReading();
  forgetWritten();
}

void Hub::forgetWritten() {
  // Called before the batch's reads begin: what is through the writer by
  // now is in the snapshot they will see.
  const std::uint64_t through = written_.load();
  while (!versionOrder_.empty() && versionOrder_.front().first <= through) {
    auto it = versions_.find(versionOrder_.front().second);
    if (it != versions_.end() && it->second.batch == versionOrder_.front().first) versions_.erase(it);
    versionOrder_.pop_front();
  }
  while (!touchOrder_.empty() && touchOrder_.front().first <= through) {
    auto it = touched_.find(touchOrder_.front().second);
    if (it != touched_.end() && it->second == touchOrder_.front().first) touched_.erase(it);
    touchOrder_.pop_front();
  }
}

// The database writer: every batch the hub handed over runs inside one
// transaction with the others waiting at that moment (so a busy hub gets
// larger commits), and what they produced goes out only once committed.
void Hub::writerLoop() {
  std::vector<WriteBatch> work;
  for (;;) {
    bool quiet;
    {
      std::unique_lock<std::mutex> lock(writeMutex_);
      const auto waitFrom = std::chrono::steady_clock::now();
      writeWake_.wait(lock, [this] { return writerStop_ || !writeQueue_.empty(); });
      quiet = std::chrono::steady_clock::now() - waitFrom >= kQuietWait;
      if (writeQueue_.empty()) return;  // stopping, with everything written
      work.swap(writeQueue_);
    }
    std::size_t writes = 0;
    for (const auto& b : work) writes += b.writes.size();
    bool committed = true;
    if (writes > 0) {
      store_.begin();
      for (auto& b : work)
        for (auto& w : b.writes) {
          try {
            w(store_);
          } catch (const std::exception& e) {
            logLine(std::string("error while storing a message: ") + e.what());
          }
        }
      committed = store_.commit();
      if (!committed) {
        // Nothing of these batches is stored: say nothing about them. The
        // clients send unconfirmed rows again at their next log-in.
        logLine("store error: " + std::to_string(writes) + " writes were not stored (" + store_.lastError() +
                "); their answers are dropped");
      }
      store_.keepLogShort();
    }
    const std::uint64_t last = work.back().number;
    for (auto& b : work) {
      if (!committed)
        for (auto& o : b.out) o.frame.clear();
      // The writes (with the copies they hold) are freed there too.
      handOff(std::move(b.out), std::move(b.tasks), std::move(b.writes));
    }
    work.clear();
    {
      std::lock_guard<std::mutex> lock(writeMutex_);
      written_ = last;
    }
    writtenWake_.notify_all();
    // Reads waiting for this commit are served by the hub's next batch.
    if (readersWaiting_.exchange(false)) post([] {});
    // The log starts over when the server is quiet, or once it is long anyway.
    store_.restartLogIfLong(quiet);
  }
}

std::optional<StoredMessage> Hub::currentVersion(const std::string& id) {
  auto it = versions_.find(id);
  if (it != versions_.end()) return it->second.message;
  if (!ids_.mayHave(id)) return std::nullopt;  // never stored: no need to ask
  return store_.currentVersion(id);
}

// At start: every stored id, with room for four times as many before a layer is added.
void Hub::fillIds() {
  ids_.reset(static_cast<std::size_t>(store_.messageCount()) * 4);
  store_.eachMessageId([this](std::string_view id) { ids_.add(id); });
}

long long Hub::addVersion(const std::string& id, MessageRow row) {
  const long long seq = ++lastSeq_;
  const std::uint64_t batch = submitted_ + 1;  // the number the batch being handled will get
  versions_[id] = Version{StoredMessage{seq, id, row.kind, row.tid, row.body}, batch};
  versionOrder_.emplace_back(batch, id);
  write([seq, id, row = std::move(row), at = now()](Store& st) { st.addVersion(seq, id, row, at); });
  ids_.add(id);
  return seq;
}

// After a commit, the batch's frames are handed to the connections and its
// tasks and writes (with the messages they own, memory the network threads
// and the hub allocated) are freed by a thread of its own: both cost as much as a good part of the
// handling. One thread, in order, so a connection's frames keep theirs.
void Hub::handOff(std::vector<Outgoing>&& out, std::vector<std::function<void()>>&& tasks,
                  std::vector<Write>&& writes) {
  if (out.empty() && tasks.empty() && writes.empty()) return;
  {
    std::lock_guard<std::mutex> lock(afterMutex_);
    if (!afterStop_) {
      if (!after_.joinable())
        after_ = std::thread([this] {
          nameThread("hub-after");
          afterLoop();
        });
      afterQueue_.push_back({std::move(out), std::move(tasks), std::move(writes)});
    }
  }
  afterWake_.notify_one();
  // Only left over once the thread has ended: done here then.
  flushOutbox(out);
  tasks.clear();
  writes.clear();
}

void Hub::afterLoop() {
  std::vector<Committed> work;
  std::unique_lock<std::mutex> lock(afterMutex_);
  for (;;) {
    afterWake_.wait(lock, [this] { return afterStop_ || !afterQueue_.empty(); });
    work.swap(afterQueue_);
    if (work.empty() && afterStop_) return;
    lock.unlock();
    for (auto& c : work) {
      flushOutbox(c.out);
      c.tasks.clear();
      c.writes.clear();
    }
    work.clear();
    lock.lock();
  }
}

void Hub::flushOutbox(std::vector<Outgoing>& outbox) {
  // Frames for one connection are joined, keeping their order; a close
  // stays after the frames queued before it.
  std::unordered_map<Link*, std::size_t> first;
  first.reserve(outbox.size());
  for (std::size_t i = 0; i < outbox.size(); ++i) {
    Outgoing& o = outbox[i];
    auto [it, isNew] = first.try_emplace(o.link.get(), i);
    if (isNew) continue;
    Outgoing& head = outbox[it->second];
    if (head.closeAfter || head.afterWritten) {
      it->second = i;  // after a close: a new group
      continue;
    }
    head.frame += o.frame;
    head.closeAfter = o.closeAfter;
    head.afterWritten = std::move(o.afterWritten);
    o.link.reset();
  }
  for (auto& o : outbox) {
    if (!o.link) continue;
    if (!o.frame.empty()) o.link->send(std::move(o.frame));
    if (o.afterWritten) o.link->whenWritten(std::move(o.afterWritten));
    if (o.closeAfter) o.link->close();
  }
  outbox.clear();
}

long long Hub::now() {
  long long wall = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  lastTime_ = std::max(lastTime_, wall);
  return lastTime_;
}

Hub::Session* Hub::session(std::uint64_t id) {
  auto it = sessions_.find(id);
  return it == sessions_.end() ? nullptr : &it->second;
}

void Hub::emit(Session& s, Value message) {
  emitText(s, message.dump(-1, ' ', false, Value::error_handler_t::replace));
}

void Hub::emitText(Session& s, const std::string& json) {
  std::string escaped = platform::framing::escapeMarkers(json);
  std::string frame;
  frame.reserve(escaped.size() + 28);
  frame += platform::framing::kStartMarker;
  frame += escaped;
  frame += platform::framing::kEndMarker;
  outbox_.push_back({s.link, std::move(frame), false});
}

void Hub::reply(Session& s, const std::string& name, Value fields) {
  if (!fields.is_object()) fields = Value::object();
  fields["_name"] = name;
  if (!fields.contains("result")) fields["result"] = 1;
  if (!fields.contains("error")) fields["error"] = 0;
  fields["_time"] = now();
  emit(s, std::move(fields));
}

void Hub::dropSession(std::uint64_t id) {
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return;
  Session& s = it->second;
  if (s.subscribed) {
    auto& list = channels_[s.channel];
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
    if (list.empty()) channels_.erase(s.channel);
    auto d = deviceSessions_.find(s.uiid);
    if (d != deviceSessions_.end() && d->second == id) deviceSessions_.erase(d);
  }
  sessions_.erase(it);
}

}  // namespace vantor::server
