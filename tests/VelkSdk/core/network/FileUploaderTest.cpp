/*
 * Uploads small files from a temporary directory to the local test server, then compares the
 * result the uploader returns with what the server recorded. MakeFile creates the input,
 * LastUpload fetches the recorded request, and Hex puts expected bytes into the form the server's
 * journal uses. Local failures are told from server replies by the result code: -100 stands for an
 * unreadable file, a failed transfer, an HTTP error or a reply that cannot be parsed.
 */
#include <json/json.h>

#include <fstream>

#include "core/network/file_uploader.h"
#include "support/ServerTest.h"

namespace velksdk {
namespace {

// The uploader gets its JSON parser from outside. This one reports bad input by returning false
// and drops the error text.
class ReaderParser : public IJsonParser {
 public:
  bool parse(const std::string& text, Json::Value& out) override {
    std::istringstream in(text);
    return Json::parseFromStream(Json::CharReaderBuilder(), in, &out, nullptr);
  }
};

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  // Must be unsigned: with a signed char, a byte from 0x80 up would give a negative index into the
  // digits. As an example, the slash 0x2f becomes 2f.
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

class FileUploaderTest : public test::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    // mkdtemp replaces the six X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/velk-upload-XXXXXX";
    dir_ = ::mkdtemp(dir);
    uploader_.SetCaInfo(server().CaFile());
  }
  std::string MakeFile(const std::string& name, const std::string& content) {
    std::string path = dir_ + "/" + name;
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the path is returned. Binary mode keeps the bytes as they are.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // The journal holds earlier uploads too, so the newest entry is taken. With no upload recorded
  // the result is a null value.
  Json::Value LastUpload() {
    Json::Value uploads = server().Journal("/upload");
    return uploads.empty() ? Json::Value() : uploads[uploads.size() - 1];
  }

  std::string dir_;
  FileUploader uploader_{std::make_shared<ReaderParser>()};
};

TEST_F(FileUploaderTest, SeveralFilesArriveInOrder) {
  // Nine bytes with a zero in the middle, to show that the content is not treated as a C string.
  std::string a = MakeFile("a.apk", std::string("apk\0bytes", 9));
  std::string b = MakeFile("b.txt", "second");
  // On Linux a backslash is an ordinary character in a file name, so this creates one file and no
  // directories.
  std::string c = MakeFile("win\\style\\c.bin", std::string(200000, 'c'));
  std::vector<std::pair<double, double>> progress;
  UploadResult r = uploader_.UploadFiles(server().Url("/upload"), "tok-123",
                                         {{a, "/sdcard/a.apk"}, {b, "/sdcard/b.txt"}, {c, "/data/c.bin"}},
                                         [&](double total, double now) { progress.emplace_back(total, now); });
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.message, "ok");
  ASSERT_TRUE(r.file_status.isArray());
  EXPECT_EQ(r.file_status.size(), 6u);

  Json::Value upload = LastUpload();
  EXPECT_EQ(upload["headers"]["token"].asString(), "tok-123");
  const Json::Value& parts = upload["parts"];
  // Each file yields two parts, first the path it is meant for and then its content, numbered from
  // 1.
  ASSERT_EQ(parts.size(), 6u);
  const char* names[] = {"file_1_path", "file_1", "file_2_path", "file_2", "file_3_path", "file_3"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(parts[i]["name"].asString(), names[i]);
  EXPECT_EQ(parts[0]["data_hex"].asString(), Hex("/sdcard/a.apk"));
  EXPECT_EQ(parts[1]["data_hex"].asString(), Hex(std::string("apk\0bytes", 9)));
  EXPECT_EQ(parts[1]["filename"].asString(), "a.apk");
  EXPECT_EQ(parts[1]["type"].asString(), "application/octet-stream");
  EXPECT_EQ(parts[3]["filename"].asString(), "b.txt");
  EXPECT_EQ(parts[5]["filename"].asString(), "c.bin");  // text after the last backslash
  EXPECT_EQ(parts[5]["size"].asInt(), 200000);

  ASSERT_FALSE(progress.empty());
  // The total also covers the other parts and the multipart framing, so it exceeds the 200000
  // bytes of the largest file.
  EXPECT_GT(progress.back().first, 200000.0);  // total first
  EXPECT_EQ(progress.back().second, progress.back().first);  // all of it sent at the end
}

TEST_F(FileUploaderTest, UnreadableFileSendsNothing) {
  std::string a = MakeFile("a", "1");
  std::string b = MakeFile("b", "2");
  int before = server().Journal("/upload").size();
  // The missing file stands between two readable ones: all files must be checked before sending,
  // or the first would already have gone out.
  std::string missing = dir_ + "/missing.apk";
  UploadResult r = uploader_.UploadFiles(server().Url("/upload"), "t", {{a, "/x"}, {missing, "/y"}, {b, "/z"}}, nullptr);
  EXPECT_EQ(r.code, -100);
  EXPECT_EQ(r.message, "File not found or not readable: " + missing);
  EXPECT_EQ(static_cast<int>(server().Journal("/upload").size()), before);

  // An empty list fails with the same code but has no file to name, so the message is empty.
  r = uploader_.UploadFiles(server().Url("/upload"), "t", {}, nullptr);
  EXPECT_EQ(r.code, -100);
  EXPECT_EQ(r.message, "");
  EXPECT_EQ(static_cast<int>(server().Journal("/upload").size()), before);
}

// Without a token the header is left out altogether instead of being sent with an empty value.
TEST_F(FileUploaderTest, EmptyTokenSendsNoTokenHeader) {
  UploadResult r = uploader_.UploadFiles(server().Url("/upload"), "", {{MakeFile("f", "x"), "/f"}}, nullptr);
  EXPECT_EQ(r.code, 0);
  EXPECT_FALSE(LastUpload()["headers"].isMember("token"));
}

TEST_F(FileUploaderTest, RepliesTable) {
  struct Case { const char* path; int code; std::string message; };
  // The path selects the server's reply: an error status, JSON without a code, and a body that is
  // not JSON. The second was parsed, so it gives 1 and a default message instead of -100.
  const Case cases[] = {
      {"/upload/413", -100, "HTTP error, code: 413"},
      {"/upload/nocode", 1, "Upload failed"},
      {"/upload/notjson", -100, "JSON parse error: <html>oops</html>"},
  };
  std::string file = MakeFile("f", "x");
  for (const auto& c : cases) {
    UploadResult r = uploader_.UploadFiles(server().Url(c.path), "t", {{file, "/f"}}, nullptr);
    EXPECT_EQ(r.code, c.code) << c.path;
    EXPECT_EQ(r.message, c.message) << c.path;
    EXPECT_TRUE(r.file_status.isNull()) << c.path;
  }
  EXPECT_TRUE(log_->AnyContains("UploadFiles() HTTP error: HTTP error, code: 413"));
  EXPECT_TRUE(log_->AnyContains("UploadSingleFile() JSON parse error: <html>oops</html>"));

  // Without a parser even a good reply ends as a parse error, after the upload has been sent.
  FileUploader noParser(nullptr);
  noParser.SetCaInfo(server().CaFile());
  UploadResult r = noParser.UploadFiles(server().Url("/upload"), "t", {{file, "/f"}}, nullptr);
  EXPECT_EQ(r.code, -100);
  EXPECT_EQ(r.message.rfind("JSON parse error: ", 0), 0u);
}

TEST_F(FileUploaderTest, TransferFailures) {
  std::string file = MakeFile("f", "x");
  std::string refused = "https://127.0.0.1:" + std::to_string(test::TestServer::ClosedPort()) + "/upload";
  UploadResult r = uploader_.UploadFiles(refused, "t", {{file, "/f"}}, nullptr);
  EXPECT_EQ(r.code, -100);
  EXPECT_EQ(r.message, "CURL error: Couldn't connect to server");
  // The prefix appears twice because the log line puts its own in front of a message that already
  // starts with it.
  EXPECT_TRUE(log_->AnyContains("UploadFiles() CURL error: CURL error: "));

  // This uploader was not given the test CA, so it must reject the server's certificate.
  FileUploader untrusting(std::make_shared<ReaderParser>());
  r = untrusting.UploadFiles(server().Url("/upload"), "t", {{file, "/f"}}, nullptr);
  EXPECT_EQ(r.message.rfind("CURL error: SSL peer certificate", 0), 0u) << r.message;
}

TEST(FileUploaderNamesTest, FileNames) {
  EXPECT_EQ(FileUploader::GetFileName("/a/b/c.apk"), "c.apk");
  EXPECT_EQ(FileUploader::GetFileName("C:\\Users\\me\\app.apk"), "app.apk");
  EXPECT_EQ(FileUploader::GetFileName("plain"), "plain");
  // Both kinds of slash separate, and the name is what follows the last one, so a trailing slash
  // leaves nothing.
  EXPECT_EQ(FileUploader::GetFileName("dir/"), "");
  EXPECT_FALSE(FileUploader::IsFileReadable("/no/such/file"));
  EXPECT_FALSE(FileUploader::IsFileReadable(""));
  // Either file is enough, since a given Linux system may lack one of them.
  EXPECT_TRUE(FileUploader::IsFileReadable("/etc/hostname") || FileUploader::IsFileReadable("/etc/os-release"));
}

}  // namespace
}  // namespace velksdk
