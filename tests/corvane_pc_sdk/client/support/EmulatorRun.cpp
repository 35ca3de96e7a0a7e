/*
 * Starts the emulator as a child process, learns its addresses from the first line it prints, and
 * then drives it with JSON requests over HTTP. The addresses from start() are what control()
 * builds its URLs from, so start() must succeed first. The write end of the child's stdin stays
 * open for as long as the child should run, and stop() closes it, ends the child and removes its
 * state directory.
 */
#include "EmulatorRun.h"

#include <curl/curl.h>
#include <json/reader.h>
#include <json/writer.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace corvane::fakes {
namespace {

size_t appendBody(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  // libcurl takes any other count than the one it passed as a write error and aborts the transfer.
  return size * count;
}

bool parse(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  return reader->parse(text.data(), text.data() + text.size(), &out, nullptr);
}

}  // namespace

EmulatorRun::~EmulatorRun() { stop(); }

bool EmulatorRun::start(const std::string& fixture) {
  std::string dirTemplate = (std::filesystem::temp_directory_path() / "crv-emulator-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so it needs a writable string.
  if (!mkdtemp(dirTemplate.data())) return false;
  stateDir_ = dirTemplate;
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return false;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    // If the child kept this write end, it would never see its stdin end when the parent closes
    // its own.
    close(in[1]);
    close(out[0]);
    execl(CRV_EMULATOR_RUN, CRV_EMULATOR_RUN, "--state", stateDir_.c_str(), "--fixture", fixture.c_str(),
          "--exit-with-stdin", static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit skips the exit handlers and buffers copied from the
    // test process.
    _exit(127);
  }
  close(in[0]);
  // With the parent's copy closed, read() returns 0 once the child has exited, and the loop ends
  // early.
  close(out[1]);
  stdinFd_ = in[1];
  std::string line;
  // Beside a loaded machine's other work a start can take a minute; the bound only ends a broken one.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd fd{out[0], POLLIN, 0};
    // Waits at most 200 ms at a time so that the deadline is checked again.
    if (poll(&fd, 1, 200) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  // Without a newline the whole text is parsed, and an empty text fails. After a false return pid_
  // is still set, so stop() can end the child.
  return parse(line.substr(0, line.find('\n')), addresses_) && addresses_.isObject();
}

void EmulatorRun::stop() {
  // Makes a second stop harmless, and keeps kill() from getting -1, which would signal every
  // process it may.
  if (pid_ <= 0) return;
  if (stdinFd_ >= 0) close(stdinFd_);
  stdinFd_ = -1;
  kill(pid_, SIGTERM);
  int status = 0;
  // Reaps the child before its directory is removed, so it can't write there any more.
  waitpid(pid_, &status, 0);
  pid_ = -1;
  std::error_code ignored;
  std::filesystem::remove_all(stateDir_, ignored);
}

Json::Value EmulatorRun::control(const std::string& method, const std::string& path, const Json::Value& body) {
  CURL* curl = curl_easy_init();
  if (!curl) return Json::Value();
  const std::string url = address("control") + path;
  std::string text;
  std::string reply;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (!body.isNull()) {
    Json::StreamWriterBuilder writer;
    // libcurl doesn't copy POSTFIELDS, so text is declared outside this block and lives until the
    // request is done.
    text = Json::writeString(writer, body);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, text.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(text.size()));
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
  const CURLcode result = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  Json::Value parsed;
  // Null stands for a failed transfer or a reply that isn't JSON; the HTTP status isn't looked at.
  if (result != CURLE_OK || !parse(reply, parsed)) return Json::Value();
  return parsed;
}

Json::Value EmulatorRun::journal(const std::string& query) { return control("GET", "/journal?" + query); }

Json::Value EmulatorRun::waitForJournal(const std::string& query, const std::function<bool(const Json::Value&)>& done,
                                        std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The journal is read at least once, even with a limit of zero, and done must accept a null
  // value from a failed request.
  Json::Value entries = journal(query);
  while (!done(entries) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polling interval, not a wait for an outcome
    entries = journal(query);
  }
  return entries;
}

void EmulatorRun::setStreamType(const std::string& padCode, int streamType) {
  Json::Value body(Json::objectValue);
  body["streamType"] = streamType;
  control("PATCH", "/state/devices/" + padCode, body);
}

}  // namespace corvane::fakes
