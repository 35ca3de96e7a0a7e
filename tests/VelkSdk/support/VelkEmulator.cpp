/*
 * Starts the emulator as a child process, learns its addresses from the first line it prints, and
 * talks to its control API over HTTP. The constructor does not throw: a failure leaves
 * `addresses_` without an object, so Ready() is false and `problem_` says why. Journal, JournalSeq
 * and ConnectedMediaSession are all queries made through Control. The pipe to the child's input
 * stays open as long as the emulator is wanted.
 */
#include "VelkEmulator.h"

#include "SpawnedProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include <curl/curl.h>
#include <json/json.h>

namespace velksdk::test {
namespace {

size_t Append(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  // curl takes any other count as a write error and aborts the transfer.
  return size * count;
}

Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::istringstream in(text);
  // Text that fails to parse gives a null value, not the part read so far.
  if (!Json::parseFromStream(Json::CharReaderBuilder(), in, &value, nullptr)) return Json::Value();
  return value;
}

}  // namespace

VelkEmulator& VelkEmulator::Shared() {
  static VelkEmulator emulator;
  return emulator;
}

VelkEmulator::VelkEmulator() {
  std::string dir = (std::filesystem::temp_directory_path() / "velk-emulator-XXXXXX").string();
  int stdoutFd = -1;
  // mkdtemp fills in the name in place, and || makes sure that happens before `dir` is passed on
  // as an argument.
  if (!::mkdtemp(dir.data()) ||
      !SpawnWithPipes({"/bin/sh", ORVO_EMULATOR_RUN, "--state", dir, "--exit-with-stdin"}, &pid_,
                      &stdin_fd_, &stdoutFd)) {
    problem_ = "cannot start emulator/run";
    return;
  }
  // Blocks until the emulator prints its line or closes its output; in the latter case the line is
  // empty and does not parse.
  const std::string line = ReadLineFrom(stdoutFd);
  ::close(stdoutFd);
  Json::Value addresses = Parse(line);
  if (addresses.isObject()) {
    addresses_ = addresses;
  } else {
    problem_ = "emulator did not start: " + line;
  }
}

VelkEmulator::~VelkEmulator() {
  // Closing the input asks the emulator to end, SIGTERM makes sure, and waitpid keeps it from
  // staying a zombie.
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::string VelkEmulator::Address(const std::string& service) const {
  // An unknown service gives "" too, since a missing member reads as null.
  return Ready() ? addresses_[service].asString() : std::string();
}

std::string VelkEmulator::CaFile() const { return Address("caFile"); }

Json::Value VelkEmulator::Control(const std::string& method, const std::string& path,
                                  const Json::Value& body) const {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  const std::string url = Address("control") + path;
  std::string reply;
  // curl does not copy POSTFIELDS, so `text` has to live until the request is done. A null body
  // sends none.
  const std::string text = body.isNull() ? std::string() : Json::FastWriter().write(body);
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
  if (!text.empty()) curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, text.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply);
  // When the request fails, `reply` stays empty and the caller gets null.
  curl_easy_perform(curl.get());
  curl_slist_free_all(headers);
  return Parse(reply);
}

Json::Value VelkEmulator::Journal(const std::string& service, const std::string& path) const {
  // The path becomes a query value, so characters such as / and & have to be escaped.
  std::unique_ptr<char, decltype(&curl_free)> escaped(
      curl_easy_escape(nullptr, path.c_str(), static_cast<int>(path.size())), &curl_free);
  return Control("GET", "/journal?kind=http&service=" + service + "&path=" + escaped.get());
}

int64_t VelkEmulator::JournalSeq() const {
  const Json::Value entries = Control("GET", "/journal");
  // size() is unsigned, so the check for an empty list must come before the subtraction.
  return entries.isArray() && !entries.empty() ? entries[entries.size() - 1]["seq"].asInt64() : 0;
}

std::string VelkEmulator::ConnectedMediaSession(const std::string& instance, int waitMs, int64_t since) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (true) {
    const Json::Value entries = Control("GET", "/journal?kind=velk&since=" + std::to_string(since));
    // Two passes, so that it does not matter whether a session's own entry or its channel entry
    // comes first.
    std::set<std::string> opened;
    for (const Json::Value& entry : entries) {
      if (entry["what"] == "channel" && entry["label"] == "ack" && entry["state"] == "open")
        opened.insert(entry["session"].asString());
    }
    std::string session;
    // Later matches overwrite earlier ones, which leaves the latest session.
    for (const Json::Value& entry : entries) {
      if (entry["what"].isNull() && entry["instances"].isArray() && !entry["instances"].empty() &&
          entry["instances"][0].asString() == instance && opened.count(entry["session"].asString()))
        session = entry["session"].asString();
    }
    // Checked after the query, so even a wait of 0 looks once.
    if (!session.empty() || std::chrono::steady_clock::now() >= end) return session;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace velksdk::test
