/*
 * Checks the dumping of received video frames from the stream filter up to a live connection. The
 * filter decides by SSRC whether a stream is dumped, and a RawFrameDump per stream collects its
 * frames in a buffer and writes them to a file in a folder under the working directory. File tests
 * therefore move the process into a temporary directory first, and let the dump go out of scope
 * before they read the complete file. The filter is one object for the whole process, so tests
 * that turn it on turn it off again.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "../../support/capturing_logger.h"
#include "VelkAnswerer.h"
#include "core/media/raw_frame_dump.h"
#include "core/media/webrtc_dump_filter.h"

namespace velksdk {
namespace {

// Each test works in a fresh directory: dumps land in the working directory's dump folder.
class DumpDirectory {
 public:
  // mkdtemp replaces the X's in place, so the template must be a writable array. The old directory
  // is saved before chdir, and a failure to create or enter the new one empties path_, which Ok()
  // reports.
  DumpDirectory() {
    char dir[] = "/tmp/velk-dump-test-XXXXXX";
    path_ = ::mkdtemp(dir) ? dir : "";
    if (::getcwd(previous_, sizeof previous_) == nullptr) previous_[0] = 0;
    if (!path_.empty() && ::chdir(path_.c_str()) != 0) path_.clear();
  }
  ~DumpDirectory() {
    // An empty previous_ means getcwd failed and there is nowhere to return to.
    if (previous_[0] && ::chdir(previous_) != 0) return;
  }
  // A missing folder gives an empty list, the same as an empty folder. The order is whatever
  // readdir yields, so tests use the first entry only after checking that there is exactly one.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir((path_ + "/" + RawFrameDump::kFolder).c_str())) {
      while (dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.') names.push_back(entry->d_name);
      ::closedir(dir);
    }
    return names;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ + "/" + RawFrameDump::kFolder + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Ok() const { return !path_.empty(); }

 private:
  std::string path_;
  char previous_[4096];
};

// Filling a frame with a single letter lets a test tell from any byte of the file which frame it
// came from.
rtc::EncodedFrame Frame(size_t size, char fill, bool key = false) {
  rtc::EncodedFrame frame;
  frame.data.assign(size, static_cast<uint8_t>(fill));
  frame.keyFrame = key;
  frame.codec = "H264";
  return frame;
}

TEST(WebRtcDumpFilterTest, ModesDecideWhichStreamsDump) {
  WebRtcDumpFilter& filter = WebRtcDumpFilter::GetInstance();
  // The singleton may carry a mode from earlier use, and resetting the filter does not turn
  // dumping off, so both calls are needed for a known start.
  filter.ResetFilter();
  filter.DisableDump();
  filter.SetDumpWhitelist({1, 2});
  EXPECT_FALSE(filter.ShouldDump(1)) << "not enabled: nothing dumps";
  filter.EnableDump();
  EXPECT_TRUE(filter.ShouldDump(1));
  EXPECT_FALSE(filter.ShouldDump(3));
  // An empty whitelist blocks every stream; it is not the same as having no filter, which lets
  // every stream through.
  filter.SetDumpWhitelist({});
  EXPECT_FALSE(filter.ShouldDump(1)) << "empty whitelist";
  filter.SetDumpBlacklist({5});
  EXPECT_FALSE(filter.ShouldDump(5));
  EXPECT_TRUE(filter.ShouldDump(6));
  filter.AddDumpSsrc(7);  // leaves blacklist mode with only this SSRC
  EXPECT_TRUE(filter.ShouldDump(7));
  EXPECT_FALSE(filter.ShouldDump(6));
  // Removing the last SSRC leaves an empty whitelist that is still active, and does not fall back
  // to dumping everything.
  filter.RemoveDumpSsrc(7);
  EXPECT_FALSE(filter.ShouldDump(7));
  EXPECT_TRUE(filter.IsFilterActive());
  filter.ResetFilter();
  EXPECT_FALSE(filter.IsFilterActive());
  // Passes without another EnableDump(), which shows that ResetFilter() clears the lists but
  // leaves the switch on.
  EXPECT_TRUE(filter.ShouldDump(123)) << "no filter: every stream";
  filter.DisableDump();

  // The switch is read by stream set-up on other threads while it is flipped.
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) (void)filter.ShouldDump(1);
  });
  // Odd values of i enable and even ones disable, so the last round, i = 999, leaves dumping on;
  // hence the DisableDump() after the join.
  for (int i = 0; i < 1000; ++i) i % 2 ? filter.EnableDump() : filter.DisableDump();
  stop = true;
  reader.join();
  filter.DisableDump();
}

TEST(RawFrameDumpTest, FileNamesStayInsideTheDumpFolder) {
  // Each slash turns into an underscore and a leading dot gets one put before it, while inner dots
  // stay: "../../etc/passwd" gives ".._.._etc_passwd" and then "_.._.._etc_passwd".
  EXPECT_EQ(RawFrameDump::SanitizeFileName("../../etc/passwd"), "_.._.._etc_passwd");
  EXPECT_EQ(RawFrameDump::SanitizeFileName(".hidden"), "_.hidden");
  EXPECT_EQ(RawFrameDump::SanitizeFileName("output_pad-1_42.yuv"), "output_pad-1_42.yuv");
  EXPECT_EQ(RawFrameDump::SanitizeFileName("a/b\\c d\n"), "a_b_c_d_");
  EXPECT_EQ(RawFrameDump::SanitizeFileName(""), "_");
  RawFrameDump dump(4242, "t");
  EXPECT_TRUE(std::regex_match(dump.GenerateRawDumpFileName(),
                               std::regex(R"(raw_ssrc_4242_\d{8}_\d{6}_\d{3}_tid\d+\.h264)")))
      << dump.GenerateRawDumpFileName();
}

TEST(RawFrameDumpTest, FramesAreBufferedLargeOnesWrittenAtOnceAndAllFlushedOnClose) {
  auto logger = test::CapturingLogger::Install(0);
  DumpDirectory dir;
  ASSERT_TRUE(dir.Ok());
  {
    // Constructed and destroyed without a frame: the file is opened by the first frame, not by the
    // constructor.
    RawFrameDump untouched(1, "t");
  }
  EXPECT_TRUE(dir.Files().empty()) << "a stream that got no frame leaves no file";

  std::string name;
  {
    RawFrameDump dump(2, "t");
    dump.DumpRawEncodedFrame(Frame(100 * 1024, 'a', true));
    ASSERT_EQ(dir.Files().size(), 1u);
    name = dir.Files()[0];
    EXPECT_EQ(dump.Buffered(), 100u * 1024) << "a 100 KiB frame waits in the buffer";
    EXPECT_TRUE(dir.Read(name).empty());
    // 3 MiB goes straight to the file, but the waiting 102,400 bytes must precede it or the stream
    // would be out of order; the 'b' expected at offset 102,400 below checks this.
    dump.DumpRawEncodedFrame(Frame(3 * 1024 * 1024, 'b', true));
    // The buffer went out first, then the big frame directly.
    EXPECT_EQ(dump.Buffered(), 0u);
    EXPECT_EQ(dir.Read(name).size(), 100u * 1024 + 3u * 1024 * 1024);
    dump.DumpRawEncodedFrame(Frame(10, 'c'));
    dump.DumpRawEncodedFrame(Frame(0, 'd'));  // nothing
    // The total counts bytes accepted, whether or not they have reached the file yet: 102,400 +
    // 3,145,728 + 10 = 3,248,138.
    EXPECT_EQ(dump.TotalBytes(), 100u * 1024 + 3u * 1024 * 1024 + 10);
  }
  const std::string written = dir.Read(name);
  ASSERT_EQ(written.size(), 100u * 1024 + 3u * 1024 * 1024 + 10);
  EXPECT_EQ(written.front(), 'a');
  EXPECT_EQ(written[100 * 1024], 'b');
  EXPECT_EQ(written.substr(written.size() - 10), std::string(10, 'c'));
  EXPECT_EQ(logger->Matching("VideoReceiveStream2: closed raw dump file for ssrc=2").size(), 1u);

  // Filling the buffer past its capacity flushes what it held.
  {
    RawFrameDump dump(3, "t");
    // Eleven frames make 1,126,400 bytes. Having 102,400 left means the last frame was stored
    // after the flush of earlier ones, not written out with them.
    for (int i = 0; i < 11; ++i) dump.DumpRawEncodedFrame(Frame(100 * 1024, 'e'));
    EXPECT_EQ(dump.Buffered(), 100u * 1024);
  }
  struct stat info {};
  ASSERT_EQ(::stat(RawFrameDump::kFolder, &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "the dump folder is the owner's only";
}

TEST(RawFrameDumpTest, AFolderThatCannotBeMadeMeansNoDumpAndNoRetry) {
  auto logger = test::CapturingLogger::Install(0);
  DumpDirectory dir;
  ASSERT_TRUE(dir.Ok());
  // The temporary stream creates a regular file under the folder's name and closes it at the end
  // of the statement, so the folder can't be created.
  std::ofstream(RawFrameDump::kFolder) << "a file where the folder would be";
  RawFrameDump dump(9, "t");
  dump.DumpRawEncodedFrame(Frame(10, 'x'));
  dump.DumpRawEncodedFrame(Frame(10, 'x'));
  // Two frames but one message: the first failure is remembered and the second frame does not try
  // again.
  EXPECT_EQ(logger->Matching("VideoReceiveStream2: failed to create raw dump file").size(), 1u);
}

TEST(EncodedDumpTest, DumpEncodedFramesWritesTheFirstStreamsBeforeDecoding) {
  setenv("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1", 0);
  auto logger = test::CapturingLogger::Install(2);
  DumpDirectory dir;
  ASSERT_TRUE(dir.Ok());
  // Set before the attempt exists, so it is in place whenever the connection set-up reads it.
  setenv("DUMP_ENCODED_FRAMES", "1", 1);
  std::vector<std::string> files;
  {
    // The inner scope destroys the attempt before the files are read, so that frames still held in
    // a dump's buffer have been flushed.
    test::Attempt attempt("dump", PeerConnectionConfig{});
    auto frames = std::make_shared<test::CountingFrameObserver>();
    attempt.client->Initialize();
    attempt.client->SetVideoObserver(frames);
    std::string error;
    ASSERT_TRUE(attempt.Connect({"pad-dump"}, &error)) << error;
    ASSERT_TRUE(frames->WaitFrames("pad-dump", 20, 60000))
        << frames->Frames("pad-dump") << " of 20 pictures within 60 s of the connection";
    EXPECT_FALSE(logger->Matching("[DumpFilter] DUMP_ENCODED_FRAMES enabled: first 10 tracks").empty());
  }
  unsetenv("DUMP_ENCODED_FRAMES");
  // Clearing the variable does not undo the switch already set in the shared filter, which would
  // stay on for later tests.
  WebRtcDumpFilter::GetInstance().DisableDump();
  files = dir.Files();
  ASSERT_EQ(files.size(), 1u);
  const std::string stream = dir.Read(files[0]);
  // The start codes below are built with explicit lengths, because a string made from a plain
  // literal would end at its first zero byte and compare as empty.
  ASSERT_GT(stream.size(), 1000u);
  // The H.264 byte stream as received: it starts with a start code.
  EXPECT_TRUE(stream.compare(0, 4, std::string("\0\0\0\1", 4)) == 0 ||
              stream.compare(0, 3, std::string("\0\0\1", 3)) == 0);
}

}  // namespace
}  // namespace velksdk
