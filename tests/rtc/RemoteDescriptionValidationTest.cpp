// Remote descriptions that webrtcbin 1.22 aborts the process on, given to a
// real connection as its remote offer and as the remote answer to its offer:
// the error arrives and the process goes on. The descriptions our real peers
// (webrtcbin through this layer, phone-media, Chromium) send are still taken.
// ORVO_SDP_SEED_DIR=<dir> writes those real descriptions there (the fuzz
// target's seeds in fuzz/rtc/corpus come from it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "ChromiumPeer.h"
#include "JsonLineProcess.h"
#include "RemoteDescriptionTrial.h"
#include "TestPeer.h"

namespace rtc::test {
namespace {

using fuzz::RemoteDescriptionTrial;

std::vector<std::string> linesOf(const std::string& sdp) {
  std::vector<std::string> lines;
  std::istringstream in(sdp);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::string textOf(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// The description without the lines that start so, and with `session` added
// to the session part (after its t= line).
std::string reshaped(const std::string& sdp, const std::vector<std::string>& dropped,
                     const std::vector<std::string>& session) {
  std::vector<std::string> out;
  for (const auto& line : linesOf(sdp)) {
    bool drop = false;
    for (const auto& prefix : dropped) drop = drop || line.rfind(prefix, 0) == 0;
    if (!drop) out.push_back(line);
    if (line.rfind("t=", 0) == 0) out.insert(out.end(), session.begin(), session.end());
  }
  return textOf(out);
}

// The first report of webrtcbin's abort, byte for byte (CRLF line ends).
const char kReproducer[] =
    "v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\na=ice-ufrag:a\r\na=ice-ufrag:b\r\na=ice-pwd:p\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=setup:actpass\r\na=mid:0\r\na=sendrecv\r\n"
    "a=fingerprint:sha-256 D7:6B:6F:8B:D1:C1:A3:19:14:E1:91:9B:2B:29:7B:5F:79:7E:EC:04:C2:A1:2C:BA:87:EB:2A:66:BA:"
    "E3:D6:3A\r\n";

enum class Role { kOffer, kReoffer, kAnswer };
const char* nameOf(Role role) {
  switch (role) {
    case Role::kOffer: return "AsOffer";
    case Role::kReoffer: return "AsReoffer";
    case Role::kAnswer: return "AsAnswer";
  }
  return "";
}
const std::vector<Role> kEveryRole = {Role::kOffer, Role::kReoffer, Role::kAnswer};

struct HostileShape {
  const char* name;
  // Made from a real description of the role (our offer, or the answer to it).
  std::function<std::string(const std::string& real)> make;
  std::vector<Role> roles = kEveryRole;
};

const std::vector<std::string> kIceCredentials = {"a=ice-ufrag:", "a=ice-pwd:"};

// The description with the mids of its first two m-sections swapped.
std::string midsSwapped(const std::string& sdp) {
  std::vector<std::string> lines = linesOf(sdp);
  std::vector<size_t> mids;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind("a=mid:", 0) == 0) mids.push_back(i);
  if (mids.size() >= 2) std::swap(lines[mids[0]], lines[mids[1]]);
  return textOf(lines);
}

// The description with its last m-section moved to the front (the a=group line kept).
std::string lastSectionFirst(const std::string& sdp) {
  const size_t first = sdp.find("\r\nm=") + 2, last = sdp.rfind("\r\nm=") + 2;
  return sdp.substr(0, first) + sdp.substr(last) + sdp.substr(first, last - first);
}

// The a=group:BUNDLE line with its last mid named first.
std::string lastMidTagged(const std::string& sdp) {
  std::vector<std::string> lines = linesOf(sdp);
  for (auto& line : lines) {
    if (line.rfind("a=group:BUNDLE ", 0) != 0) continue;
    const size_t space = line.rfind(' ');
    line = "a=group:BUNDLE " + line.substr(space + 1) + " " + line.substr(15, space - 15);
  }
  return textOf(lines);
}

const HostileShape kShapes[] = {
    {"Reproducer", [](const std::string&) { return std::string(kReproducer); }},
    // Sections without credentials of their own, the session with two of one kind.
    {"SessionIceUfragTwice",
     [](const std::string& real) {
       return reshaped(real, kIceCredentials, {"a=ice-ufrag:a", "a=ice-ufrag:b", "a=ice-pwd:p"});
     }},
    {"SessionIcePwdTwice",
     [](const std::string& real) {
       return reshaped(real, kIceCredentials, {"a=ice-ufrag:u", "a=ice-pwd:p", "a=ice-pwd:q"});
     }},
    // A section with only its password reads the session's ufrag too.
    {"SessionIceUfragTwiceSectionsWithOnlyAPassword",
     [](const std::string& real) {
       return reshaped(real, {"a=ice-ufrag:"}, {"a=ice-ufrag:a", "a=ice-ufrag:b"});
     }},
    // Each section with one credential of its own, the session with the other only:
    // webrtcbin hands the ICE agent a missing one (a critical; an abort where criticals are fatal).
    {"SectionsWithOnlyAUfragSessionWithOnlyAPassword",
     [](const std::string& real) { return reshaped(real, {"a=ice-pwd:"}, {"a=ice-pwd:p"}); }},
    {"SectionsWithOnlyAPasswordSessionWithOnlyAUfrag",
     [](const std::string& real) { return reshaped(real, {"a=ice-ufrag:"}, {"a=ice-ufrag:u"}); }},
    // The data channel's section ahead of the BUNDLE tag (our answer would tag it).
    {"DataChannelBeforeTheBundleTag", lastSectionFirst, {Role::kOffer, Role::kReoffer}},
    // An answer that tags the data channel's section instead of the tag of our offer.
    {"AnswerTagsTheDataChannel", lastMidTagged, {Role::kAnswer}},
    // A re-offer whose sections trade mids with each other (the bundle group kept).
    {"MidsOfAnsweredSectionsSwapped", midsSwapped, {Role::kReoffer}},
    // Not a description at all.
    {"NotSdp", [](const std::string&) { return std::string("not sdp"); }},
    {"Empty", [](const std::string&) { return std::string(); }},
    {"NoMediaSection", [](const std::string&) { return std::string("v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"); }},
    {"NulByteInside", [](const std::string& real) { return real.substr(0, 20) + std::string(1, '\0') + real.substr(20); }},
    {"LineWithoutType", [](const std::string& real) { return real + "garbage without a type\r\n"; }},
    {"DoesNotBeginWithVersion", [](const std::string& real) { return real.substr(real.find('\n') + 1); }},
};

struct HostileCase {
  const HostileShape* shape;
  Role role;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.shape->name << nameOf(c.role); }

std::vector<HostileCase> hostileCases() {
  std::vector<HostileCase> cases;
  for (const HostileShape& shape : kShapes)
    for (Role role : shape.roles) cases.push_back({&shape, role});
  return cases;
}

// One factory and the real descriptions the shapes start from, for the whole suite.
struct Shared {
  std::unique_ptr<PeerConnectionFactory> factory = makeTestFactory("hostile");
  std::optional<SessionDescription> offer, answer;
  Shared() {
    if (!factory) return;
    RemoteDescriptionTrial trial(*factory);
    offer = trial.ourOffer();
    if (offer) answer = trial.answerTo(*offer);
  }
  static Shared& get() {
    static Shared shared;
    return shared;
  }
};

RemoteDescriptionTrial::Outcome give(RemoteDescriptionTrial& trial, Role role, const std::string& sdp) {
  switch (role) {
    case Role::kOffer: return trial.asOffer(sdp);
    case Role::kReoffer: return trial.asReoffer(sdp);
    case Role::kAnswer: return trial.asAnswer(sdp);
  }
  return {};
}

class HostileDescriptionTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileDescriptionTest, IsRefusedWithAnErrorAndTheProcessGoesOn) {
  const HostileShape& shape = *GetParam().shape;
  const Role role = GetParam().role;
  Shared& shared = Shared::get();
  ASSERT_TRUE(shared.factory && shared.offer && shared.answer) << "no real offer and answer to start from";
  const SessionDescription& real = role == Role::kAnswer ? *shared.answer : *shared.offer;
  const std::string sdp = shape.make(real.sdp);
  RemoteDescriptionTrial trial(*shared.factory);
  const auto outcome = give(trial, role, sdp);
  ASSERT_TRUE(outcome.reported) << "setting the remote description never reported back";
  EXPECT_FALSE(outcome.remote.ok()) << "the hostile description was taken:\n" << sdp;
  EXPECT_EQ(outcome.remote.type, RtcError::Type::kInvalidParameter)
      << "the refusal said \"" << outcome.remote.message << "\"";
  // Still alive: the real description is taken right after.
  const auto after = give(trial, role, real.sdp);
  EXPECT_TRUE(after.reported && after.remote.ok() && after.followUp.ok())
      << "the real description after the hostile one gave \"" << after.remote.message << "\" / \""
      << after.followUp.message << "\"";
}

INSTANTIATE_TEST_SUITE_P(Shapes, HostileDescriptionTest, ::testing::ValuesIn(hostileCases()),
                         [](const auto& info) { return std::string(info.param.shape->name) + nameOf(info.param.role); });

// --- Real peers' descriptions ---

void keepAsSeed(const std::string& name, const std::string& sdp) {
  const char* dir = std::getenv("ORVO_SDP_SEED_DIR");
  if (!dir) return;
  std::ofstream(std::string(dir) + "/" + name + ".sdp", std::ios::binary) << sdp;
}

void expectTaken(const std::string& name, Role role, const std::string& sdp) {
  ASSERT_FALSE(sdp.empty()) << name << " gave no description";
  keepAsSeed(name, sdp);
  RemoteDescriptionTrial trial(*Shared::get().factory);
  const auto outcome = give(trial, role, sdp);
  EXPECT_TRUE(outcome.reported) << name << ": a step never reported back";
  EXPECT_TRUE(outcome.remote.ok()) << name << " was refused: \"" << outcome.remote.message << "\"\n" << sdp;
  EXPECT_TRUE(outcome.followUp.ok()) << name << " could not be answered: \"" << outcome.followUp.message << "\"";
}

// Unusual but sound shapes, made from webrtcbin's real answer.
TEST(RealDescriptions, AnAnswerRejectingOurFirstSectionIsTaken) {
  Shared& shared = Shared::get();
  ASSERT_TRUE(shared.answer);
  // Port 0 and out of the bundle, as a browser answers a section it does not take.
  std::vector<std::string> lines = linesOf(shared.answer->sdp);
  std::string firstMid;
  for (auto& line : lines) {
    if (line.rfind("m=audio 9 ", 0) == 0) line.replace(0, 10, "m=audio 0 ");
    if (firstMid.empty() && line.rfind("a=mid:", 0) == 0) firstMid = line.substr(6);
  }
  for (auto& line : lines)
    if (line.rfind("a=group:BUNDLE ", 0) == 0) line.erase(line.find(" " + firstMid), firstMid.size() + 1);
  expectTaken("webrtcbin-answer-first-rejected", Role::kAnswer, textOf(lines));
}

TEST(RealDescriptions, WebrtcbinsOfferAndAnswerAreTaken) {
  Shared& shared = Shared::get();
  ASSERT_TRUE(shared.offer && shared.answer);
  expectTaken("webrtcbin-offer", Role::kOffer, shared.offer->sdp);
  expectTaken("webrtcbin-answer", Role::kAnswer, shared.answer->sdp);
}

#ifdef PHONE_MEDIA_BINARY
TEST(RealDescriptions, PhoneMediasOfferAndAnswerAreTaken) {
  auto run = [](const Json::Value& command, const char* expected) {
    JsonLineProcess phone;
    Json::Value event;
    if (!phone.start(PHONE_MEDIA_BINARY, {"--pad-code", "PM-SDP"}, nullptr) || !phone.waitEvent("ready", nullptr) ||
        !phone.command(command) || !phone.waitEvent("sdp", &event) || event["type"].asString() != expected)
      event["sdp"] = "";
    phone.stop();
    return event["sdp"].asString();
  };
  Json::Value offer;
  offer["cmd"] = "offer";
  expectTaken("phone-media-offer", Role::kOffer, run(offer, "offer"));
  auto ours = RemoteDescriptionTrial(*Shared::get().factory).ourOffer();
  ASSERT_TRUE(ours);
  Json::Value remote;
  remote["cmd"] = "remote";
  remote["type"] = "offer";
  remote["sdp"] = ours->sdp;
  expectTaken("phone-media-answer", Role::kAnswer, run(remote, "answer"));
}
#endif

TEST(RealDescriptions, ChromiumsOfferAndAnswerAreTaken) {
  const std::string binary = ChromiumPeer::findBinary();
  ASSERT_FALSE(binary.empty()) << "no chromium on PATH and no ORVO_CHROMIUM (scripts/setup installs it)";
  ChromiumPeer chromium;
  std::string error;
  ASSERT_TRUE(chromium.start(binary, &error)) << "chromium: " << error;
  auto open = [&](int id, const char* role) {
    Json::Value command;
    command["cmd"] = "open";
    command["id"] = id;
    command["role"] = role;
    command["width"] = 640;
    command["height"] = 480;
    return chromium.request(command, nullptr, 15000);
  };
  Json::Value offer, answer;
  ASSERT_TRUE(open(1, "offer") && chromium.waitEvent("sdp", 1, &offer)) << "the page did not offer";
  expectTaken("chromium-offer", Role::kOffer, offer["sdp"].asString());

  auto ours = RemoteDescriptionTrial(*Shared::get().factory).ourOffer();
  ASSERT_TRUE(ours);
  Json::Value sdp;
  sdp["cmd"] = "sdp";
  sdp["id"] = 2;
  sdp["type"] = "offer";
  sdp["sdp"] = ours->sdp;
  ASSERT_TRUE(open(2, "answer") && chromium.post(sdp) && chromium.waitEvent("sdp", 2, &answer))
      << "the page did not answer";
  expectTaken("chromium-answer", Role::kAnswer, answer["sdp"].asString());
  chromium.stop();
}

}  // namespace
}  // namespace rtc::test
