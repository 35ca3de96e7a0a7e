/*
 * Checks that Evidence::parse turns a JSON sample into a value or refuses it as a whole. A sample
 * comes in two forms, an object with named members and an array of 18 elements read by position,
 * and each has its own fixture and table of cases. A case takes a valid sample, applies one change
 * and states whether the result is still accepted. The plain tests then look at the parsed values,
 * which the tables leave unchecked.
 */
#include <gtest/gtest.h>

#include "WeakTestSupport.h"
#include "weaknet/Evidence.h"

namespace {

using namespace weaktest;

struct ParseCase {
  const char* name;
  // Edits the valid sample in place. It may also replace the value altogether, as `not_object`
  // does, so it takes a reference to the root.
  std::function<void(Json::Value&)> change;
  bool accepted;
};
// Names the case in a failure message; the struct holds a std::function, which has no readable
// printed form.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class EvidenceObjectForm : public ::testing::TestWithParam<ParseCase> {};

// Shows acceptance only. The sample is built anew for each case, so no change carries over to the
// next one.
TEST_P(EvidenceObjectForm, AcceptsOrRejectsWhole) {
  Json::Value v = evidenceJson();
  GetParam().change(v);
  EXPECT_EQ(Evidence::parse(v).has_value(), GetParam().accepted);
}

// From here on a double can no longer tell every integer from its neighbour. The table refuses
// this value and accepts the integer just below it, 9007199254740991, as the largest sequence.
const double kTooBig = 9007199254740992.0;  // 2^53

// A missing member and a null one differ: source_id, source_age_ms and profile may be null but not
// absent. Values are not converted, so "1" is no number, 1 is no bool and false is no count,
// though 2.0 passes as an integer where 1.5 does not. An empty source_id is refused even though
// null is allowed, and its length may reach 256. Inside a profile, fps, version and video bitrate
// must be above 0, while an audio bitrate of 0 is accepted.
INSTANTIATE_TEST_SUITE_P(
    Limits, EvidenceObjectForm,
    ::testing::Values(
        ParseCase{"valid", [](Json::Value&) {}, true},
        ParseCase{"not_object", [](Json::Value& v) { v = Json::Value(Json::arrayValue); }, false},
        ParseCase{"source_id_missing", [](Json::Value& v) { v.removeMember("source_id"); }, false},
        ParseCase{"source_id_null", [](Json::Value& v) { v["source_id"] = Json::nullValue; }, true},
        ParseCase{"source_id_number", [](Json::Value& v) { v["source_id"] = 7; }, false},
        ParseCase{"source_id_empty", [](Json::Value& v) { v["source_id"] = ""; }, false},
        ParseCase{"source_id_256", [](Json::Value& v) { v["source_id"] = std::string(256, 'a'); }, true},
        ParseCase{"source_id_257", [](Json::Value& v) { v["source_id"] = std::string(257, 'a'); }, false},
        ParseCase{"track_weak", [](Json::Value& v) { v["track"] = "weak"; }, true},
        ParseCase{"track_small", [](Json::Value& v) { v["track"] = "small"; }, false},
        ParseCase{"track_missing", [](Json::Value& v) { v.removeMember("track"); }, false},
        ParseCase{"weak_available_missing", [](Json::Value& v) { v.removeMember("weak_available"); }, false},
        ParseCase{"weak_available_number", [](Json::Value& v) { v["weak_available"] = 1; }, false},
        ParseCase{"rapid_evidence_string", [](Json::Value& v) { v["rapid_evidence"] = "true"; }, false},
        ParseCase{"fast_recovery_bool", [](Json::Value& v) { v["fast_recovery"] = true; }, true},
        ParseCase{"loss_age_null", [](Json::Value& v) { v["loss_age_ms"] = Json::nullValue; }, true},
        ParseCase{"loss_age_negative", [](Json::Value& v) { v["loss_age_ms"] = -1; }, false},
        ParseCase{"sequence_missing", [](Json::Value& v) { v.removeMember("sequence"); }, false},
        ParseCase{"sequence_fraction", [](Json::Value& v) { v["sequence"] = 1.5; }, false},
        ParseCase{"sequence_real_integral", [](Json::Value& v) { v["sequence"] = 2.0; }, true},
        ParseCase{"sequence_2p53_minus_1", [](Json::Value& v) { v["sequence"] = Json::UInt64(9007199254740991ULL); }, true},
        ParseCase{"sequence_2p53", [](Json::Value& v) { v["sequence"] = kTooBig; }, false},
        ParseCase{"sequence_string", [](Json::Value& v) { v["sequence"] = "1"; }, false},
        ParseCase{"rtt_negative", [](Json::Value& v) { v["rtt_ms"] = -5; }, false},
        ParseCase{"copies_2", [](Json::Value& v) { v["copies"] = 2; }, true},
        ParseCase{"copies_3", [](Json::Value& v) { v["copies"] = 3; }, false},
        ParseCase{"source_age_missing", [](Json::Value& v) { v.removeMember("source_age_ms"); }, false},
        ParseCase{"source_age_null", [](Json::Value& v) { v["source_age_ms"] = Json::nullValue; }, true},
        ParseCase{"loss_bp_bool", [](Json::Value& v) { v["loss_bp"] = false; }, false},
        ParseCase{"profile_missing", [](Json::Value& v) { v.removeMember("profile"); }, false},
        ParseCase{"profile_null", [](Json::Value& v) { v["profile"] = Json::nullValue; }, true},
        ParseCase{"profile_array", [](Json::Value& v) { v["profile"] = Json::Value(Json::arrayValue); }, false},
        ParseCase{"audio_bitrate_0", [](Json::Value& v) { v["profile"]["audio_bitrate_bps"] = 0; }, true},
        ParseCase{"fps_0", [](Json::Value& v) { v["profile"]["fps"] = 0; }, false},
        ParseCase{"version_0", [](Json::Value& v) { v["profile"]["version"] = 0; }, false},
        ParseCase{"video_bitrate_0", [](Json::Value& v) { v["profile"]["video_bitrate_bps"] = 0; }, false},
        ParseCase{"profile_fps_missing", [](Json::Value& v) { v["profile"].removeMember("fps"); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EvidenceParse, KeepsValuesAndDropReasons) {
  // The argument sets the sequence, which is how 9 gets into the parsed value below.
  Json::Value v = evidenceJson(9);
  v["local_drop_reasons"]["queue"] = 3;
  v["loss_age_ms"] = 250;
  const auto e = Evidence::parse(v);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->sequence, 9u);
  EXPECT_EQ(e->source_id, "phone-1");
  EXPECT_EQ(e->loss_age_ms, 250u);
  EXPECT_EQ(e->profile->fps, 30u);
  EXPECT_EQ(e->local_drop_reasons["queue"].asInt(), 3);
  EXPECT_FALSE(e->rapid_evidence);

  // The same sample goes through again with two odd members. A null source becomes an empty
  // string, the state that the classifier tests treat as unmatched. Drop reasons of the wrong type
  // are left out as null and do not cost the whole sample.
  v["source_id"] = Json::nullValue;
  v["local_drop_reasons"] = "not an object";
  const auto n = Evidence::parse(v);
  ASSERT_TRUE(n);
  EXPECT_TRUE(n->source_id.empty());
  EXPECT_TRUE(n->local_drop_reasons.isNull());
}

class EvidenceCompactForm : public ::testing::TestWithParam<ParseCase> {};

// Has the same contract as the object form, but a change addresses an element by index: 1 is the
// source, 3 the flags, 13 the loss age, 16 the copies and 17 the profile.
TEST_P(EvidenceCompactForm, AcceptsOrRejectsWhole) {
  Json::Value v = compactEvidenceJson();
  GetParam().change(v);
  EXPECT_EQ(Evidence::parse(v).has_value(), GetParam().accepted);
}

// The length must be exactly 18, since position alone tells the elements apart. Flags use five
// bits, so 31 sets them all and 32 would need a sixth. The profile is an array too, with fps at
// index 3; cut to 3 elements it loses fps and the sample is refused, and so is a profile in object
// form. Null remains allowed for source and profile.
INSTANTIATE_TEST_SUITE_P(
    Limits, EvidenceCompactForm,
    ::testing::Values(
        ParseCase{"valid", [](Json::Value&) {}, true},
        ParseCase{"length_17", [](Json::Value& v) { v.resize(17); }, false},
        ParseCase{"length_19", [](Json::Value& v) { v.append(0); }, false},
        ParseCase{"flags_31", [](Json::Value& v) { v[3] = 31; }, true},
        ParseCase{"flags_32", [](Json::Value& v) { v[3] = 32; }, false},
        ParseCase{"flags_negative", [](Json::Value& v) { v[3] = -1; }, false},
        ParseCase{"flags_string", [](Json::Value& v) { v[3] = "1"; }, false},
        ParseCase{"flags_0_weak_unavailable", [](Json::Value& v) { v[3] = 0; }, true},
        ParseCase{"profile_null", [](Json::Value& v) { v[17] = Json::nullValue; }, true},
        ParseCase{"profile_3", [](Json::Value& v) { v[17].resize(3); }, false},
        ParseCase{"profile_object", [](Json::Value& v) { v[17] = Json::Value(Json::objectValue); }, false},
        ParseCase{"profile_fps_0", [](Json::Value& v) { v[17][3] = 0; }, false},
        ParseCase{"source_id_null", [](Json::Value& v) { v[1] = Json::nullValue; }, true},
        ParseCase{"copies_3", [](Json::Value& v) { v[16] = 3; }, false},
        ParseCase{"loss_age_set", [](Json::Value& v) { v[13] = 10; }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EvidenceParse, CompactFlagsMapToBits) {
  // 31 is 1 + 2 + 4 + 8 + 16, so each of the five booleans must come out true.
  Json::Value v = compactEvidenceJson(31);
  auto all = Evidence::parse(v);
  ASSERT_TRUE(all);
  EXPECT_TRUE(all->weak_available && all->fast_recovery && all->rapid_evidence &&
              all->recovery_check && all->compact_evidence);
  // 8 | 1 is 9: two bits set and three clear. Checking the clear ones as well shows that a flag
  // follows its own bit and not merely a value other than 0.
  v[3] = 8 | 1;
  auto some = Evidence::parse(v);
  ASSERT_TRUE(some);
  EXPECT_TRUE(some->weak_available);
  EXPECT_TRUE(some->recovery_check);
  EXPECT_FALSE(some->fast_recovery || some->rapid_evidence || some->compact_evidence);
  // These values sit at different places in the array, so reading from a shifted index would show
  // up here. The audio bitrate does the same for the nested profile array.
  EXPECT_EQ(some->source_frames, 30u);
  EXPECT_EQ(some->forwarded_packets, 100u);
  EXPECT_EQ(some->rtt_ms, 50u);
  EXPECT_FALSE(some->loss_age_ms);
  EXPECT_EQ(some->profile->audio_bitrate_bps, 64000u);
}

}  // namespace
