/*
 * Checks the on-disk queue of reports, which holds one JSON line per record in one file per
 * metric. Records are appended at the end, read from the head as a batch, and dropped from the
 * head once sent. The tests write files by hand or through the class, then compare the exact bytes
 * left. Special attention goes to what happens between reading a batch and marking it, when the
 * file can grow or be cut down.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "core/monitoring/report_persistence.h"
#include "utils/file_utils.h"

namespace velksdk {
namespace {

// SetUp makes root_ alone. dir_ below it does not exist until Initialize or Write creates it, so
// the tests also cover the creation of the folder.
class VelkReportPersistenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velk-persist-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    dir_ = root_ + "/report_cache";
  }
  void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Replaces the whole file. The stream is a temporary, closed at the end of its statement, so the
  // text is on disk before the class under test opens it.
  void Write(const std::string& name, const std::string& text) {
    FileUtils::CreateDirectoryRecursive(dir_, 0700);
    std::ofstream(Path(name)) << text;
  }
  // A missing file reads as an empty string, so a comparison with "" does not tell a missing file
  // from an empty one.
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static Json::Value Record(int n) {
    Json::Value record(Json::objectValue);
    record["n"] = n;
    return record;
  }
  // The exact bytes expected for records from..to, both ends included: Lines(1, 2) is {"n":1} and
  // {"n":2}, each closed by a newline.
  static std::string Lines(int from, int to) {
    std::string text;
    for (int n = from; n <= to; ++n) text += "{\"n\":" + std::to_string(n) + "}\n";
    return text;
  }

  std::string root_;
  std::string dir_;
};

TEST_F(VelkReportPersistenceTest, AppendsOneLinePerRecordOwnerOnly) {
  ReportPersistence persistence;
  ASSERT_TRUE(persistence.Initialize(dir_));
  for (int n = 1; n <= 3; ++n) ASSERT_TRUE(persistence.PersistRecord("cg_client_event", Record(n)));
  EXPECT_EQ(Read("cg_client_event.jsonl"), Lines(1, 3));
  struct stat st {};
  ASSERT_EQ(stat(dir_.c_str(), &st), 0);
  // The mask leaves the permission bits and drops the file type that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(Path("cg_client_event.jsonl").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(persistence.LoadPendingRecords("cg_client_event").size(), 3u);
}

TEST_F(VelkReportPersistenceTest, NotInitialisedRefusesEverything) {
  ReportPersistence persistence;
  EXPECT_FALSE(persistence.PersistRecord("m", Record(1)));
  EXPECT_TRUE(persistence.LoadPendingRecords("m").empty());
  EXPECT_TRUE(persistence.GetMetricsWithPendingData().empty());
  persistence.MarkRecordsAsSent("m", 3);
}

TEST_F(VelkReportPersistenceTest, SecondInitializeKeepsTheFirstDirectory) {
  ReportPersistence persistence;
  ASSERT_TRUE(persistence.Initialize(dir_));
  // The second call reports success, yet the object stays with its first folder and does not even
  // create the other one.
  ASSERT_TRUE(persistence.Initialize(root_ + "/other"));
  persistence.PersistRecord("m", Record(1));
  EXPECT_TRUE(FileUtils::FileExists(Path("m.jsonl")));
  EXPECT_FALSE(FileUtils::DirectoryExists(root_ + "/other"));
}

TEST_F(VelkReportPersistenceTest, MarkingDropsTheHeadLines) {
  struct Case {
    std::string file;
    uint64_t marked;
    std::string left;
  };
  // Marking counts lines, not records: in the second case 2 covers {"n":1} and the blank line
  // after it, so {"n":3} stays. A count beyond the end empties the file.
  const std::vector<Case> cases = {
      {Lines(1, 5), 3, Lines(4, 5)},
      {"{\"n\":1}\n\n{\"n\":3}\n", 2, "{\"n\":3}\n"},
      {Lines(1, 2), 0, Lines(1, 2)},
      {Lines(1, 2), 5, ""},
  };
  for (const Case& c : cases) {
    ReportPersistence persistence;
    Write("m.jsonl", c.file);
    ASSERT_TRUE(persistence.Initialize(dir_));
    persistence.MarkRecordsAsSent("m", c.marked);
    EXPECT_EQ(Read("m.jsonl"), c.left) << c.marked;
  }
}

TEST_F(VelkReportPersistenceTest, BatchFromTheHeadSpansItsLines) {
  ReportPersistence persistence;
  // Unreadable lines are skipped, one nested past jsoncpp's limit (where it throws) too.
  Write("m.jsonl", "{\"n\":1}\nnot json\n" + std::string(1001, '[') + "\n\n{\"n\":5}\n{\"n\":6}\n");
  ASSERT_TRUE(persistence.Initialize(dir_));
  PendingBatch batch = persistence.LoadPendingBatch("m", 2);
  ASSERT_EQ(batch.records.size(), 2u);
  EXPECT_EQ(batch.records[1]["n"].asInt(), 5);
  // Two records take five lines: {"n":1}, the text, the brackets, the blank line and {"n":5}.
  // Counting the skipped lines lets the marking remove them as well; otherwise the head would keep
  // lines already sent.
  EXPECT_EQ(batch.lines, 5u);
  // Appended during the upload: stays after the marking.
  persistence.PersistRecord("m", Record(7));
  persistence.MarkBatchAsSent("m", batch);
  EXPECT_EQ(Read("m.jsonl"), Lines(6, 7));
}

TEST_F(VelkReportPersistenceTest, TruncationDuringAnUploadVoidsItsMarking) {
  ReportPersistence persistence;
  ASSERT_TRUE(persistence.Initialize(dir_));
  persistence.PersistRecord("m", Record(1));
  PendingBatch batch = persistence.LoadPendingBatch("m");
  // Grow the file past the cap with nothing marked: the next append halves it.
  {
    std::ofstream out(Path("m.jsonl"), std::ios::app);
    std::string filler(1000, 'x');
    // The 9 is the JSON around the filler plus the newline. The first record is not counted, so
    // the file ends above the cap.
    for (uint64_t bytes = 0; bytes < ReportPersistence::kMaxFileBytes; bytes += filler.size() + 9)
      out << "{\"f\":\"" << filler << "\"}\n";
  }
  persistence.PersistRecord("m", Record(2));
  // Counted after the cut has already removed the batch's line from the head. If the old batch
  // were still honoured, its one line would now be taken from a record that was never sent.
  const auto before = persistence.LoadPendingRecords("m").size();
  persistence.MarkBatchAsSent("m", batch);
  EXPECT_EQ(persistence.LoadPendingRecords("m").size(), before);
  EXPECT_LT(FileUtils::GetFileSize(Path("m.jsonl")), ReportPersistence::kMaxFileBytes);
}

TEST_F(VelkReportPersistenceTest, CapIsTestedBeforeEachAppend) {
  for (uint64_t size : {ReportPersistence::kMaxFileBytes - 1, ReportPersistence::kMaxFileBytes}) {
    ReportPersistence persistence;
    FileUtils::CreateDirectoryRecursive(dir_, 0700);
    {
      std::ofstream out(Path("m.jsonl"), std::ios::trunc);
      // Five lines of size/5 bytes, the last padded to the exact size.
      const uint64_t each = size / 5;
      for (int i = 0; i < 5; ++i) {
        // The last line takes the remainder of the division, and the 9 bytes of JSON and newline
        // come off the padding, so the file has exactly the wanted size.
        uint64_t len = i < 4 ? each : size - 4 * each;
        out << "{\"p\":\"" << std::string(len - 9, 'a') << "\"}\n";
      }
    }
    ASSERT_EQ(FileUtils::GetFileSize(Path("m.jsonl")), size);
    ASSERT_TRUE(persistence.Initialize(dir_));
    persistence.PersistRecord("m", Record(9));
    const auto records = persistence.LoadPendingRecords("m");
    // One byte below the cap the append just adds a sixth line. At the cap two of the five old
    // lines go first, and the three left plus the new one make 4.
    EXPECT_EQ(records.size(), size == ReportPersistence::kMaxFileBytes ? 4u : 6u) << size;
    persistence.Shutdown();
  }
}

TEST_F(VelkReportPersistenceTest, RecoversAnInterruptedCompaction) {
  Write("cg_client_log.jsonl", Lines(1, 1));
  Write("cg_client_log.tmp", Lines(2, 2));
  Write("cg_client_stat.tmp", Lines(3, 3));
  ReportPersistence persistence;
  ASSERT_TRUE(persistence.Initialize(dir_));
  // A .tmp beside an existing .jsonl is thrown away and the .jsonl stays as it was. Where the .tmp
  // stands alone, as for cg_client_stat, it becomes the .jsonl.
  EXPECT_FALSE(FileUtils::FileExists(Path("cg_client_log.tmp")));
  EXPECT_EQ(Read("cg_client_log.jsonl"), Lines(1, 1));
  EXPECT_EQ(Read("cg_client_stat.jsonl"), Lines(3, 3));
  EXPECT_FALSE(FileUtils::FileExists(Path("cg_client_stat.tmp")));
}

TEST_F(VelkReportPersistenceTest, PendingMetricsAreTheNonEmptyFiles) {
  Write(".jsonl", Lines(1, 1));
  Write("empty.jsonl", "");
  Write("full.jsonl", Lines(1, 1));
  Write("other.txt", Lines(1, 1));
  // A folder with the right ending must not count as a metric, nor may the file without a name
  // before its ending, the empty one or the .txt.
  FileUtils::CreateDirectoryRecursive(Path("dir.jsonl"), 0700);
  ReportPersistence persistence;
  ASSERT_TRUE(persistence.Initialize(dir_));
  EXPECT_EQ(persistence.GetMetricsWithPendingData(), std::vector<std::string>{"full"});
}

}  // namespace
}  // namespace velksdk
