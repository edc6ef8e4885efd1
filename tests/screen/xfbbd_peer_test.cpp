// The real BBS as the peer: Vorrand posts on a LinFBB installation, then
// LinFBB's own daemon xfbbd (Debian's fbb package) imports mail.in, and each
// block must stand in its message directory DIRMES.SYS with the right type,
// sender, addressee and title, its body in the message file.
//
// xfbbd runs as support/xfbbd_peer.h runs it. It imports mail.in as it
// starts; later it looks only at the turn of each minute, so the posting
// comes first. Where xfbbd cannot run (not root, no unshare, no xfbbd) the
// test is skipped with the reason.

#include "support/xfbbd_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/batch_run.h"
#include "support/linfbb_fixture.h"
#include "support/pty_terminal.h"

namespace vorrand::test {
namespace {

namespace fs = std::filesystem;

// How long xfbbd may take to start and import: about a second and a half
// when all is well.
constexpr auto kImportWait = std::chrono::seconds(30);

// One message of DIRMES.SYS, the BBS's message directory: a record per
// message (after a first record of its own) in xfbbd's layout for 8-byte C
// longs: type at 0, number at 2, sender at 74, addressee at 81, title at 101.
struct Message {
  char type = 0;
  std::int64_t number = 0;
  std::string sender, addressee, title;
};
constexpr std::size_t kDirmesRecord = 222;

std::string Field(std::string_view record, std::size_t at, std::size_t size) {
  const std::string_view field = record.substr(at, size);
  return std::string(field.substr(0, field.find('\0')));
}

std::vector<Message> ReadDirmes(const std::string& bytes) {
  std::vector<Message> messages;
  for (std::size_t at = kDirmesRecord; at + kDirmesRecord <= bytes.size(); at += kDirmesRecord) {
    const std::string_view record = std::string_view(bytes).substr(at, kDirmesRecord);
    Message message;
    message.type = record[0];
    for (int i = 7; i >= 0; --i) {
      message.number = message.number << 8 | static_cast<unsigned char>(record[2 + i]);
    }
    message.sender = Field(record, 74, 7);
    message.addressee = Field(record, 81, 7);
    message.title = Field(record, 101, 61);
    messages.push_back(message);
  }
  return messages;
}

// The start of xfbbd's output, for a failure's message.
std::string LogStart(const TempTree& tree) { return tree.Read("xfbbd.log").substr(0, 3000); }

// Moves the cursor bar `downs` rows down, then F9 on the file there, sent
// with `type` to `destination`; waits for the notice of the sending.
void Send(PtyTerminal& vt, int downs, const std::string& name, const std::string& destination,
          const std::string& type) {
  for (int i = 0; i < downs; ++i) vt.SendKeys({"Down"});
  vt.SendKeys({"F9"});
  ASSERT_TRUE(vt.WaitForText("Sending: " + name + " using 7PLUS")) << vt.ScreenText();
  ASSERT_TRUE(vt.WaitUntilReady());
  vt.SendKeys({"Alt-D", destination, "Tab", "Alt-D", type, "F10"});
  ASSERT_TRUE(vt.WaitForText(name + " sent to " + destination)) << vt.ScreenText();
  ASSERT_TRUE(vt.WaitUntilReady());
}

// The stand-in encoder as PATH's 7plus in bin/, writing keps.zip's two
// parts; a file it has no parts staged for gets one of its own.
const std::string kPart1 = " go_7+. 001 of 002 keps.zip 0000012 0001 (7PLUS v2.2)\r\nKEPS ONE\r\n";
const std::string kPart2 = " go_7+. 002 of 002 keps.zip 0000012 0001 (7PLUS v2.2)\r\nKEPS TWO\r\n";
void StageEncoder(TempTree& tree) {
  tree.MakeDir("bin");
  fs::create_symlink(VORRAND_PROGRAM_stand_in_encoder, tree.Path("bin/7plus"));
  tree.Write("bin/encoder_out/P01", kPart1 + "/EX\r\n");
  tree.Write("bin/encoder_out/P02", kPart2 + "/EX\r\n");
}

// Runs xfbbd until it has imported mail.in (it unlinks the file once it has
// filed its last message), or until the import's time is up or it ends.
void LetXfbbdImport(LinFbbFixture& bbs) {
  const std::string dirmes = bbs.tree().Path(XfbbdData("dirmes.sys"));
  Xfbbd xfbbd(bbs);
  const auto deadline = std::chrono::steady_clock::now() + kImportWait;
  while ((fs::exists(bbs.ImportPath()) || !fs::exists(dirmes)) &&
         std::chrono::steady_clock::now() < deadline && xfbbd.Running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  xfbbd.Stop();
}

TEST(XfbbdPeerTest, FilesEveryPostedBlockAsAMessage) {
  if (const std::optional<std::string> why = WhyNoXfbbd()) GTEST_SKIP() << *why;
  if (sizeof(long) != 8) GTEST_SKIP() << "DIRMES.SYS is read here in its layout for 8-byte longs";

  LinFbbFixture bbs;
  MakeXfbbdTree(bbs);
  bbs.WriteYappFile("keps.zip", "PK keps");
  bbs.WriteYappFile("readme.txt", "read me");
  TempTree& tree = bbs.tree();
  // keps.zip in two parts; readme.txt in one, the encoder's own.
  StageEncoder(tree);

  {
    std::unique_ptr<PtyTerminal> vt = bbs.Start({"PATH=" + tree.Path("bin") + ":/usr/bin:/bin"});
    ASSERT_TRUE(vt->WaitForText("README.TXT")) << vt->ScreenText();
    Send(*vt, 2, "KEPS.ZIP", "ALL", "b");  // past "." and ".."
    fs::remove_all(tree.Path("bin/encoder_out"));
    Send(*vt, 1, "README.TXT", "F6ABC", "p");
    vt->SendKeys({"F10"});
    ASSERT_EQ(vt->WaitForExit(), 0);
  }
  ASSERT_TRUE(fs::exists(bbs.ImportPath()));

  LetXfbbdImport(bbs);
  ASSERT_FALSE(fs::exists(bbs.ImportPath())) << "xfbbd did not import mail.in:\n" << LogStart(tree);

  const std::vector<Message> messages = ReadDirmes(tree.Read(XfbbdData("dirmes.sys")));
  ASSERT_EQ(messages.size(), 3u) << LogStart(tree);
  const struct {
    char type;
    std::string addressee, title, body;
  } expected[] = {
      {'B', "ALL", "KEPS.P01 [2 file(s)]", kPart1},
      {'B', "ALL", "KEPS.P02 [2 file(s)]", kPart2},
      {'P', "F6ABC", "README.7PL [1 file(s)]", " go_7+. 001 of 001 readme.txt\r\n"},
  };
  for (std::size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(expected[i].title);
    EXPECT_EQ(messages[i].type, expected[i].type);
    EXPECT_EQ(messages[i].sender, "F6XYZ");
    EXPECT_EQ(messages[i].addressee, expected[i].addressee);
    EXPECT_EQ(messages[i].title, expected[i].title);
    // The body is the block after its title line: the empty line, then the
    // encoder's lines without the "/EX" that ended the message.
    char file[32];
    std::snprintf(file, sizeof file, "mail%d/m_%06lld.mes",
                  static_cast<int>(messages[i].number % 10),
                  static_cast<long long>(messages[i].number));
    EXPECT_EQ(tree.Read(XfbbdData("mail/") + file), "\r\n" + expected[i].body);
  }
  // Nothing was held: a held message would lie in a .hld file.
  for (const fs::directory_entry& entry : fs::directory_iterator(tree.Path(XfbbdData("mail")))) {
    EXPECT_NE(entry.path().extension(), ".hld") << entry.path();
  }
}

// `vorrand post` from a script: xfbbd files each part as F9's.
TEST(XfbbdPeerTest, FilesEveryBlockThatTheBatchPostCommandPosts) {
  if (const std::optional<std::string> why = WhyNoXfbbd()) GTEST_SKIP() << *why;
  if (sizeof(long) != 8) GTEST_SKIP() << "DIRMES.SYS is read here in its layout for 8-byte longs";

  LinFbbFixture bbs;
  MakeXfbbdTree(bbs);
  bbs.WriteYappFile("keps.zip", "PK keps");
  TempTree& tree = bbs.tree();
  StageEncoder(tree);
  const BatchRun run =
      RunVorrandBatch({"post", "--to", "ALL", "--type", "B", bbs.YappDir() + "/keps.zip"},
                      bbs.Env({"PATH=" + tree.Path("bin") + ":/usr/bin:/bin"}), tree.root());
  ASSERT_EQ(run.status, 0) << run.err;

  LetXfbbdImport(bbs);
  ASSERT_FALSE(fs::exists(bbs.ImportPath())) << "xfbbd did not import mail.in:\n" << LogStart(tree);
  const std::vector<Message> messages = ReadDirmes(tree.Read(XfbbdData("dirmes.sys")));
  ASSERT_EQ(messages.size(), 2u) << LogStart(tree);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(messages[i].type, 'B');
    EXPECT_EQ(messages[i].sender, "F6XYZ");
    EXPECT_EQ(messages[i].addressee, "ALL");
    EXPECT_EQ(messages[i].title, i == 0 ? "KEPS.P01 [2 file(s)]" : "KEPS.P02 [2 file(s)]");
  }
}

}  // namespace
}  // namespace vorrand::test
