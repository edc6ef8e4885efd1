// The BBS appends to the label file while a save is being written: the save
// looks at the file once more just before it replaces it, and builds the
// file again on what the BBS wrote, so that no record is lost.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "labels/label_file.h"
#include "labels/label_list.h"
#include "support/label_records.h"
#include "support/memory_screen.h"
#include "support/temp_tree.h"

namespace vorrand {
namespace {

using test::FileBytes;
using test::MakeRecord;
using test::RecordBytes;

constexpr char kLabelDir[] = "C:\\FBB\\";
constexpr char kHostFile[] = "FBB/YAPPLBL.SYS";

// Appends one record to the label file as the BBS does: open, write, close.
void AppendRecord(const std::string& host_path, std::string_view path) {
  const int fd = ::open(host_path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  const std::string bytes = RecordBytes(path, "by the bbs");
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// Reads one byte from `fd`; false at its end.
bool ReadByte(int fd) {
  char byte = 0;
  ssize_t got;
  do {
    got = ::read(fd, &byte, 1);
  } while (got < 0 && errno == EINTR);
  return got == 1;
}

// The Path texts of the label file's records.
std::vector<std::string> PathsIn(const std::string& bytes) {
  std::vector<std::string> paths;
  for (std::size_t at = 0; at + 128 <= bytes.size(); at += 128) {
    paths.push_back(FieldText(std::span<const char>(bytes.data() + at, 80)));
  }
  return paths;
}

class LabelSaveRaceTest : public testing::Test {
 protected:
  LabelSaveRaceTest() : dos_({DriveMapping{'C', tree_.root()}}) {}

  // A label file of `count` records, loaded and sorted, with one label edited.
  void LoadEdited(int count) {
    std::vector<LabelRecord> records;
    for (int i = 0; i < count; ++i) {
      records.push_back(MakeRecord("C:\\FILES\\F" + std::to_string(100000 + i), "label"));
    }
    tree_.Write(kHostFile, FileBytes(records));
    LoadLabelFile(screen_, dos_, test::YapplblSysIn(kLabelDir), labels_);
    SortLabelList(screen_, labels_);
    labels_.SetLabel(FindLabel(labels_, "C:\\FILES\\", "F100007"), "edited here");
  }

  test::TempTree tree_;
  Dos dos_;
  test::MemoryScreen screen_;
  LabelList labels_;
};

TEST_F(LabelSaveRaceTest, RecordsAppendedWhileTheSaveIsWrittenAreKept) {
  constexpr int kRecords = 100'000;
  constexpr int kAppended = 40;
  LoadEdited(kRecords);
  const std::string host = tree_.Path(kHostFile);

  // The BBS appends a burst of records once the first round writes. Between
  // the save's last look and its rename it waits, as it would for a lock:
  // that moment alone no look can cover.
  std::mutex file_lock;
  std::mutex state;
  std::condition_variable started_cv;
  bool started = false;
  std::thread bbs([&] {
    {
      std::unique_lock<std::mutex> hold(state);
      started_cv.wait(hold, [&] { return started; });
    }
    for (int i = 0; i < kAppended; ++i) {
      {
        std::lock_guard<std::mutex> hold(file_lock);
        AppendRecord(host, "C:\\FILES\\BBS" + std::to_string(i));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  int rounds = 0;
  const SaveStageObserver at_stage = [&](SaveStage stage, int round) {
    rounds = round + 1;
    if (stage == SaveStage::kWriting && round == 0) {
      std::lock_guard<std::mutex> hold(state);
      started = true;
      started_cv.notify_one();
    }
    if (stage == SaveStage::kBeforeReplacing) file_lock.lock();
    if (stage == SaveStage::kDone) file_lock.unlock();
  };
  DosError failure = DosError::kDiskFull;
  const SaveResult result =
      SaveLabelFile(screen_, dos_, test::YapplblSysIn(kLabelDir), labels_, &failure, at_stage);
  bbs.join();

  EXPECT_EQ(result, SaveResult::kMerged);
  EXPECT_EQ(failure, DosError::kNone);
  EXPECT_GE(rounds, 2) << "the appends during the first round were found before its rename";
  const std::vector<std::string> paths = PathsIn(tree_.Read(kHostFile));
  ASSERT_EQ(paths.size(), static_cast<std::size_t>(kRecords + kAppended));
  for (int i = 0; i < kAppended; ++i) {
    const std::string path = "C:\\FILES\\BBS" + std::to_string(i);
    EXPECT_NE(std::find(paths.begin(), paths.end(), path), paths.end()) << path;
  }
  const std::string bytes = tree_.Read(kHostFile);
  const auto at = std::find(paths.begin(), paths.end(), "C:\\FILES\\F100007") - paths.begin();
  EXPECT_EQ(FieldText(std::span<const char>(bytes.data() + at * 128 + 80, 40)), "edited here");
}

TEST_F(LabelSaveRaceTest, RecordsAnotherProcessAppendsWhileTwoRoundsAreWrittenAreKept) {
  constexpr int kRecords = 100'000;
  constexpr int kBurst = 25;
  LoadEdited(kRecords);
  const std::string host = tree_.Path(kHostFile);

  // Another process, the BBS, appends a burst of records each time it is
  // told to, while the save writes its new file, and says when it is done.
  int go[2], done[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t bbs = ::fork();
  ASSERT_GE(bbs, 0);
  if (bbs == 0) {
    ::close(go[1]);
    ::close(done[0]);
    for (int burst = 0; ReadByte(go[0]); ++burst) {
      for (int i = 0; i < kBurst; ++i) {
        const int fd = ::open(host.c_str(), O_WRONLY | O_APPEND);
        const std::string bytes =
            RecordBytes("C:\\FILES\\BBS" + std::to_string(burst * kBurst + i), "by the bbs");
        if (fd < 0 ||
            ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
          ::_exit(1);
        }
        ::close(fd);
      }
      if (::write(done[1], "d", 1) != 1) ::_exit(1);
    }
    ::_exit(0);
  }
  ::close(go[0]);
  ::close(done[1]);

  // The first two rounds each get a burst, written while they write; the
  // save's last look comes once the burst is in the file.
  int rounds = 0;
  bool told_ok = true;
  const SaveStageObserver at_stage = [&](SaveStage stage, int round) {
    rounds = round + 1;
    if (round >= 2) return;
    if (stage == SaveStage::kWriting) told_ok = told_ok && ::write(go[1], "g", 1) == 1;
    if (stage == SaveStage::kBeforeReplacing) told_ok = told_ok && ReadByte(done[0]);
  };
  DosError failure = DosError::kDiskFull;
  const SaveResult result =
      SaveLabelFile(screen_, dos_, test::YapplblSysIn(kLabelDir), labels_, &failure, at_stage);
  ::close(go[1]);
  int status = -1;
  ASSERT_EQ(::waitpid(bbs, &status, 0), bbs);
  ::close(done[0]);
  ASSERT_TRUE(told_ok);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the appending process failed";

  EXPECT_EQ(result, SaveResult::kMerged);
  EXPECT_EQ(failure, DosError::kNone);
  EXPECT_EQ(rounds, 3) << "each burst made the save merge and write again";
  const std::string bytes = tree_.Read(kHostFile);
  const std::vector<std::string> paths = PathsIn(bytes);
  ASSERT_EQ(paths.size(), static_cast<std::size_t>(kRecords + 2 * kBurst));
  for (int i = 0; i < 2 * kBurst; ++i) {
    const std::string path = "C:\\FILES\\BBS" + std::to_string(i);
    EXPECT_NE(std::find(paths.begin(), paths.end(), path), paths.end()) << path;
  }
  const auto at = std::find(paths.begin(), paths.end(), "C:\\FILES\\F100007") - paths.begin();
  EXPECT_EQ(FieldText(std::span<const char>(bytes.data() + at * 128 + 80, 40)), "edited here");
}

TEST_F(LabelSaveRaceTest, AFileThatKeepsChangingIsLeftAsTheOtherProgramWroteIt) {
  LoadEdited(10);
  const std::string host = tree_.Path(kHostFile);
  int appended = 0;
  const SaveStageObserver at_stage = [&](SaveStage stage, int) {
    if (stage == SaveStage::kBeforeReplacing) {
      AppendRecord(host, "C:\\FILES\\BBS" + std::to_string(appended++));
    }
  };
  screen_.PushKeys({CharKey(' ')});
  DosError failure = DosError::kNone;
  EXPECT_EQ(
      SaveLabelFile(screen_, dos_, test::YapplblSysIn(kLabelDir), labels_, &failure, at_stage),
      SaveResult::kWriteFailed);
  EXPECT_EQ(failure, DosError::kAccessDenied);
  EXPECT_EQ(appended, 8) << "a bounded number of rounds";
  EXPECT_EQ(PathsIn(tree_.Read(kHostFile)).size(), 10u + 8u) << "every record the BBS wrote";
  EXPECT_EQ(screen_.WindowTexts().back(), "Could not write YAPPLBL.SYS - Press any key to exit");
  EXPECT_FALSE(labels_.journal().empty()) << "the run's changes are still there to keep";
}

}  // namespace
}  // namespace vorrand
