/*
 * Runs a helper program as a child process and talks to it in JSON, one object per line, over its
 * standard input and output. start() spawns it, and a reader thread turns its output into events,
 * which go to the handler and into the list the waits search. command() writes under a mutex that
 * also guards the closing of the input. stop() must keep its order: end the child, join the
 * reader, then close the output.
 */
#include "JsonLineProcess.h"

#include <fcntl.h>
#include <json/reader.h>
#include <json/writer.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

extern char** environ;

namespace rtc::test {

namespace {

std::vector<std::string> childEnvironment() {
  std::vector<std::string> out;
  bool haveIce = false;
  for (char** entry = environ; *entry; ++entry) {
    out.emplace_back(*entry);
    // The 25 characters include the "=", so a longer name with the same beginning does not match.
    // A value already set wins over the default below.
    haveIce = haveIce || std::strncmp(*entry, "ORVO_ICE_LOCAL_ADDRESSES=", 25) == 0;
  }
  if (!haveIce) out.emplace_back("ORVO_ICE_LOCAL_ADDRESSES=127.0.0.1");
  return out;
}

// The pointers lead into the strings themselves, so the vector must stay unchanged until the spawn
// is done. The null marks the end of the list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

JsonLineProcess::~JsonLineProcess() { stop(); }

bool JsonLineProcess::start(const std::string& binary, const std::vector<std::string>& arguments,
                              EventHandler onEvent) {
  // Set before the reader thread starts, which uses it without a lock.
  onEvent_ = std::move(onEvent);
  int toChild[2], fromChild[2];
  // Without close-on-exec the child would inherit the write end of its own input and never see it
  // end.
  if (pipe2(toChild, O_CLOEXEC) != 0) return false;
  if (pipe2(fromChild, O_CLOEXEC) != 0) {
    close(toChild[0]);
    close(toChild[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on the child's ends only.
  posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
  std::vector<std::string> argv{binary};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env = childEnvironment();
  auto argvPointers = pointers(argv);
  auto envPointers = pointers(env);
  int spawned = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argvPointers.data(), envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  close(toChild[0]);
  // While we held this end open, the reader would get no end of file after the child's exit.
  close(fromChild[1]);
  if (spawned != 0) {
    pid_ = -1;
    close(toChild[1]);
    close(fromChild[0]);
    return false;
  }
  // A child that died must not kill the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  input_ = toChild[1];
  output_ = fromChild[0];
  reader_ = std::thread([this] { readEvents(); });
  return true;
}

void JsonLineProcess::readEvents() {
  // Reads do not follow line borders: whatever comes after the last newline waits here for the
  // next chunk.
  std::string pending;
  char chunk[4096];
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  for (;;) {
    ssize_t got = read(output_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(chunk, static_cast<size_t>(got));
    size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      Json::Value event;
      std::string errors;
      // Lines that are not a JSON object are skipped.
      if (!reader->parse(line.data(), line.data() + line.size(), &event, &errors) || !event.isObject()) continue;
      // Runs on the reader thread, before the event is stored, so once a wait sees an event its
      // handler has returned. The handler must not call stop(), which joins this thread.
      if (onEvent_) onEvent_(event);
      waiter_.update([&] { events_.push_back(event); });
    }
  }
}

bool JsonLineProcess::command(const Json::Value& command) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  std::string line = Json::writeString(builder, command) + "\n";
  // Held for the whole line, so lines from two threads cannot mix.
  std::lock_guard<std::mutex> lock(writeMutex_);
  if (input_ < 0) return false;
  size_t done = 0;
  while (done < line.size()) {
    ssize_t wrote = write(input_, line.data() + done, line.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    // With SIGPIPE ignored, writing to a dead child ends here.
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

bool JsonLineProcess::waitEvents(const std::function<bool(const std::vector<Json::Value>&)>& condition, int ms) {
  return waiter_.waitFor([&] { return condition(events_); }, ms);
}

bool JsonLineProcess::waitEvent(const std::string& name, Json::Value* event, int ms,
                                  const std::function<bool(const Json::Value&)>& match) {
  Json::Value found;
  bool ok = waiter_.waitFor(
      [&] {
        // Searches from the oldest event, so one that came before the call counts too.
        for (const auto& e : events_)
          if (e.get("event", "").asString() == name && (!match || match(e))) {
            found = e;
            return true;
          }
        return false;
      },
      ms);
  if (ok && event) *event = found;
  return ok;
}

std::vector<Json::Value> JsonLineProcess::events() {
  std::lock_guard<std::mutex> lock(waiter_.mutex());
  return events_;
}

int JsonLineProcess::stop(int ms) {
  if (pid_ < 0) return -1;
  Json::Value stopCommand;
  stopCommand["cmd"] = "stop";
  command(stopCommand);
  {
    std::lock_guard<std::mutex> lock(writeMutex_);
    close(input_);
    // From here on command() returns false instead of writing to a closed descriptor.
    input_ = -1;
  }
  int status = 0;
  pid_t reaped = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // waitpid() has no time limit of its own, so it is polled every 10 ms; 0 means the child still
  // runs.
  while ((reaped = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    usleep(10000);
  bool killed = false;
  if (reaped == 0) {
    kill(pid_, SIGKILL);
    // Collects the killed child, which would otherwise stay a zombie.
    waitpid(pid_, &status, 0);
    killed = true;
  }
  pid_ = -1;
  // The reader ends at the end of file that the child's exit brings. It still reads output_ until
  // then, so the close comes after.
  if (reader_.joinable()) reader_.join();
  close(output_);
  output_ = -1;
  // Only a normal exit in time gives the child's own code.
  if (killed || reaped < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace rtc::test
