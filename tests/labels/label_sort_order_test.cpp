// The label sort against the one it replaced: the same records in the same
// order, on random lists over several drives with duplicate paths, on paths
// that share long beginnings and on paths with bytes after their zero (which
// take no part).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "labels/label_list.h"
#include "support/label_records.h"

namespace vorrand {
namespace {

using test::MakeRecord;
using test::RecordsOf;

// The sort that SortByPath replaced, over a vector: an 8-byte radix key
// taken after the beginning that all paths share, a least-significant-first
// radix sort on it, then each run of equal keys ordered by the rest of the
// path and by position.
std::vector<LabelRecord> PreviousSort(const std::vector<LabelRecord>& records) {
  struct Key {
    std::uint64_t key;
    std::uint32_t index;
  };
  const std::size_t count = records.size();
  std::size_t common = kPathFieldSize;
  for (std::size_t i = 1; i < count; ++i) {
    const char* first = records[0].path.data();
    common = static_cast<std::size_t>(
        std::mismatch(first, first + common, records[i].path.data()).first - first);
  }
  std::vector<Key> keys(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t key = 0;
    for (std::size_t b = 0; b < 8; ++b) {
      const std::size_t at = common + b;
      key = key << 8 | (at < kPathFieldSize ? static_cast<unsigned char>(records[i].path[at]) : 0u);
    }
    keys[i] = Key{key, static_cast<std::uint32_t>(i)};
  }
  std::vector<Key> other(count);
  for (std::size_t digit = 0; digit < 8; ++digit) {
    std::array<std::size_t, 256> counts{};
    for (const Key& k : keys) ++counts[(k.key >> (8 * digit)) & 0xFF];
    std::size_t offset = 0;
    for (std::size_t& bucket : counts) {
      const std::size_t size = bucket;
      bucket = offset;
      offset += size;
    }
    for (const Key& k : keys) other[counts[(k.key >> (8 * digit)) & 0xFF]++] = k;
    keys.swap(other);
  }
  const std::size_t rest_from = std::min(common + 8, kPathFieldSize);
  for (std::size_t run = 0; run < count;) {
    std::size_t end = run + 1;
    while (end < count && keys[end].key == keys[run].key) ++end;
    std::sort(keys.begin() + static_cast<std::ptrdiff_t>(run),
              keys.begin() + static_cast<std::ptrdiff_t>(end), [&](const Key& a, const Key& b) {
                const int order = std::memcmp(records[a.index].path.data() + rest_from,
                                              records[b.index].path.data() + rest_from,
                                              kPathFieldSize - rest_from);
                return order != 0 ? order < 0 : a.index < b.index;
              });
    run = end;
  }
  std::vector<LabelRecord> sorted;
  for (const Key& k : keys) sorted.push_back(records[k.index]);
  return sorted;
}

std::vector<LabelRecord> SortedByList(const std::vector<LabelRecord>& records) {
  LabelList labels;
  for (const LabelRecord& record : records) labels.AppendLoaded(record);
  labels.LabelCursorFirst();
  labels.SortByPath();
  return RecordsOf(labels);
}

bool SameRecords(const std::vector<LabelRecord>& a, const std::vector<LabelRecord>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].path != b[i].path || a[i].label != b[i].label || a[i].stamp != b[i].stamp ||
        a[i].reserved != b[i].reserved) {
      return false;
    }
  }
  return true;
}

// `count` records of random paths from `make_path`, each labelled with its
// position; about one in `duplicate_one_in` repeats an earlier path.
template <typename MakePath>
std::vector<LabelRecord> RandomRecords(std::mt19937& random, std::size_t count,
                                       int duplicate_one_in, MakePath make_path) {
  std::vector<LabelRecord> records;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < count; ++i) {
    std::string path = !paths.empty() && static_cast<int>(random() % duplicate_one_in) == 0
                           ? paths[random() % paths.size()]
                           : make_path();
    paths.push_back(path);
    records.push_back(MakeRecord(path, std::to_string(i), static_cast<std::int32_t>(i)));
  }
  return records;
}

TEST(LabelSortOrderTest, MatchesThePreviousSortOnMixedDriveListsWithDuplicates) {
  std::mt19937 random(15);
  const auto mixed_path = [&] {
    static const char* const kDirs[] = {"FILES", "FILES\\HAM", "YAPP", "UPLOAD\\NEW", ""};
    std::string path = std::string(1, static_cast<char>('A' + random() % 8)) + ":\\";
    const std::string dir = kDirs[random() % 5];
    if (!dir.empty()) path += dir + "\\";
    path += "F" + std::to_string(random() % 500);
    if (random() % 3 != 0) path += random() % 2 == 0 ? ".ZIP" : ".TXT";
    return path;
  };
  for (const std::size_t count : {0u, 1u, 2u, 3u, 17u, 1'000u, 20'000u}) {
    for (const int duplicate_one_in : {2, 20}) {
      SCOPED_TRACE(std::to_string(count) + " records, a duplicate in " +
                   std::to_string(duplicate_one_in));
      const std::vector<LabelRecord> records =
          RandomRecords(random, count, duplicate_one_in, mixed_path);
      EXPECT_TRUE(SameRecords(SortedByList(records), PreviousSort(records)));
    }
  }
}

std::vector<LabelRecord> WithoutBytesAfterTheZero(std::vector<LabelRecord> records) {
  for (LabelRecord& record : records) SetFieldText(record.path, FieldText(record.path));
  return records;
}

TEST(LabelSortOrderTest, MatchesThePreviousSortWherePathsShareLongBeginnings) {
  std::mt19937 random(51);
  // Beginnings of 10, 40 and 70 bytes shared by all, and paths that differ
  // only in their last byte or after a first zero byte.
  for (const std::size_t shared : {10u, 40u, 70u}) {
    SCOPED_TRACE(shared);
    const std::string beginning = "C:\\" + std::string(shared - 3, 'D');
    const auto long_path = [&] {
      return beginning + std::string(1, static_cast<char>('A' + random() % 4)) +
             std::to_string(random() % 30);
    };
    std::vector<LabelRecord> records = RandomRecords(random, 3'000, 10, long_path);
    // Bytes after the zero that ends a path (a record read from a file may
    // carry them) take no part: the order is that of the paths without them.
    for (std::size_t i = 0; i < records.size(); i += 7) {
      records[i].path[79] = static_cast<char>(random() % 256);
    }
    EXPECT_TRUE(SameRecords(WithoutBytesAfterTheZero(SortedByList(records)),
                            PreviousSort(WithoutBytesAfterTheZero(records))));
  }
}

TEST(LabelSortOrderTest, MatchesThePreviousSortOnOrderedAndReversedLists) {
  std::mt19937 random(7);
  std::vector<LabelRecord> records = RandomRecords(random, 5'000, 4, [&] {
    return std::string("C:\\FILES\\F") + std::to_string(random() % 2'000) + ".ZIP";
  });
  std::vector<LabelRecord> ordered = PreviousSort(records);
  EXPECT_TRUE(SameRecords(SortedByList(ordered), PreviousSort(ordered)));
  std::reverse(ordered.begin(), ordered.end());
  EXPECT_TRUE(SameRecords(SortedByList(ordered), PreviousSort(ordered)));
}

}  // namespace
}  // namespace vorrand
