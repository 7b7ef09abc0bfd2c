#include <doctest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

#include "Builders/ByteWriter.h"
#include "Builders/TempFile.h"
#include "Builders/TreeOut.h"
#include "Common/File.h"
#include "Common/FileSet.h"
#include "Common/SweepIncrement.h"
#include "Common/TreeFile.h"
#ifndef _WIN32
#include "Tests/Native/NativeFaults.h"
#endif

namespace {

// One record of a walk: its level, its bytes and its child count.
struct Visit {
  int level;
  std::vector<std::uint8_t> bytes;
  std::int32_t children;
  bool operator==(const Visit&) const = default;
};

// Walks the record at the cursor and its descendants depth first, as the readers' parsers do:
// a record's bytes are taken before its children are walked.
TreeStep Walk(TreeWalker& walker, int level, std::vector<Visit>* visits) {
  ByteView record;
  std::int32_t children = 0;
  if (const TreeStep step = walker.Next(level, &record, &children); step != TreeStep::kOk)
    return step;
  visits->push_back({level, {record.Data(), record.Data() + record.Size()}, children});
  for (std::int32_t child = 0; child < children; ++child) {
    if (const TreeStep step = Walk(walker, level + 1, visits); step != TreeStep::kOk) return step;
  }
  return TreeStep::kOk;
}

// A tree of three levels of 10, 7 and 13 bytes, every byte of every record different: a root
// of three children with two, three and four children each. The last record ends the tree
// without its count.
constexpr std::int32_t kLevels[] = {10, 7, 13};
std::vector<std::uint8_t> ThreeLevelTree(ByteOrder order) {
  TreeOut tree(order, kLevels, 3);
  std::uint8_t next = 1;
  const auto fill = [&](ByteWriter& record, std::int32_t size) {
    for (std::int32_t i = 0; i < size; ++i) record.PutUInt8(static_cast<std::size_t>(i), next++);
  };
  tree.Record(kLevels[0], 3, [&](ByteWriter& r) { fill(r, kLevels[0]); });
  for (int child = 0; child < 3; ++child) {
    tree.Record(kLevels[1], 2 + child, [&](ByteWriter& r) { fill(r, kLevels[1]); });
    for (int grandchild = 0; grandchild < 2 + child; ++grandchild)
      tree.Record(kLevels[2], 0, [&](ByteWriter& r) { fill(r, kLevels[2]); });
  }
  std::vector<std::uint8_t> bytes = tree.Bytes();
  bytes.resize(bytes.size() - 4);
  return bytes;
}

// The tree behind a few bytes of something else and before a few more, as a bundle holds it.
constexpr std::int64_t kTreeStart = 5;
std::vector<std::uint8_t> Surrounded(const std::vector<std::uint8_t>& tree) {
  std::vector<std::uint8_t> bytes(kTreeStart + tree.size() + 9, 0xEE);
  std::copy(tree.begin(), tree.end(), bytes.begin() + kTreeStart);
  return bytes;
}

class OpenFile {
 public:
  explicit OpenFile(const TempFile& file) {
    FileOpen(&handle_, file.Path().c_str(), kFileReadOnly);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (handle_ != nullptr) FileClose(handle_);
  }
  FileHandle Handle() const { return handle_; }

 private:
  FileHandle handle_ = nullptr;
};

}  // namespace

TEST_CASE("a set's file names change only the last component's extension") {
  const struct {
    const wchar_t* path;
    const wchar_t* result;
  } cases[] = {
      {L"C:\\data\\cell.dat", L"C:\\data\\cell.pul"},
      {L"C:\\data\\cell", L"C:\\data\\cell.pul"},
      {L"C:\\data.2024\\cell", L"C:\\data.2024\\cell.pul"},
      {L"/tmp/data.2024/cell", L"/tmp/data.2024/cell.pul"},
      {L"cell.x.dat", L"cell.x.pul"},
      {L"", L".pul"},
  };
  for (const auto& c : cases) CHECK(FileSetPath(c.path, L".pul") == c.result);
  // A long path is never cut, so it cannot name another recording.
  const std::wstring folder = L"C:\\" + std::wstring(300, L'a') + L"\\";
  CHECK(FileSetPath(folder + L"cell.dat", L".pgf") == folder + L"cell.pgf");
}

TEST_CASE("tree headers and the record walk") {
  for (const ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
    // Two levels of 8 and 4 bytes: a root with two children, the last without its count.
    ByteWriter tree(order);
    tree.PutBytes(0, order == ByteOrder::kLittle ? "eerT" : "Tree", 4).PutInt32(4, 2);
    tree.PutInt32(8, 8).PutInt32(12, 4);
    tree.PutInt32(16, 11).PutInt32(20, 12).PutInt32(24, 2);  // root and its count
    tree.PutInt32(28, 21).PutInt32(32, 0).PutInt32(36, 22);  // child, count, child
    const ByteView image(tree.Bytes(), order);
    REQUIRE(TreeMagicOrder(image) == order);
    std::vector<std::int32_t> sizes;
    REQUIRE(ReadTreeLevels(image, order, 2, &sizes) == TreeHeaderResult::kOk);
    CHECK(ReadTreeLevels(image, order, 3, &sizes) == TreeHeaderResult::kBadLevels);
    CHECK(ReadTreeLevels(image.Sub(0, 15), order, 2, &sizes) == TreeHeaderResult::kShort);

    TreeWalker walker(image, TreeHeaderSize(2), sizes);
    ByteView record;
    std::int32_t children = -1;
    REQUIRE(walker.Next(0, &record, &children) == TreeStep::kOk);
    CHECK(record.WithOrder(order).Int32(4) == 12);
    CHECK(children == 2);
    REQUIRE(walker.Next(1, &record, &children) == TreeStep::kOk);
    CHECK(record.Size() == 4);
    // A field beyond the record's size reads as 0, not as the next record's bytes.
    CHECK(record.WithOrder(order).Int32(4) == 0);
    REQUIRE(walker.Next(1, &record, &children) == TreeStep::kOk);
    CHECK(record.WithOrder(order).Int32(0) == 22);
    CHECK(walker.Next(1, &record, &children) == TreeStep::kCorrupt);

    // More children than the remaining bytes could hold, and a negative count.
    ByteWriter bad = tree;
    bad.PutInt32(24, 3);
    TreeWalker tooMany(ByteView(bad.Bytes(), order), TreeHeaderSize(2), sizes);
    CHECK(tooMany.Next(0, &record, &children) == TreeStep::kCorrupt);
    bad.PutInt32(24, -1);
    TreeWalker negative(ByteView(bad.Bytes(), order), TreeHeaderSize(2), sizes);
    CHECK(negative.Next(0, &record, &children) == TreeStep::kNoMemory);
  }
  CHECK(!TreeMagicOrder(ByteView("Tre", 3)));
  CHECK(!TreeMagicOrder(ByteView("TREE", 4)));
}

TEST_CASE("a walk through windows of a file sees the records that a walk in memory sees") {
  const std::vector<std::int32_t> sizes(std::begin(kLevels), std::end(kLevels));
  for (const ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
    CAPTURE(order == ByteOrder::kBig);
    const std::vector<std::uint8_t> tree = ThreeLevelTree(order);
    std::vector<Visit> expected;
    TreeWalker inMemory(ByteView(tree, order), TreeHeaderSize(3), sizes);
    REQUIRE(Walk(inMemory, 0, &expected) == TreeStep::kOk);
    REQUIRE(expected.size() == 13);
    const TempFile file(".pul", Surrounded(tree));
    const OpenFile open(file);
    REQUIRE(open.Handle() != nullptr);
    // Windows smaller than every record, than some, of no record's size, and larger than the
    // whole tree.
    for (const std::size_t window : {std::size_t{1}, std::size_t{4}, std::size_t{11},
                                     std::size_t{16}, std::size_t{64}, kTreeWindowSize}) {
      CAPTURE(window);
      TreeSource source(open.Handle(), kTreeStart, tree.size(), ByteOrder::kLittle, window);
      ByteView head;
      REQUIRE(source.Head(TreeHeaderSize(3), &head) == TreeStep::kOk);
      CHECK(std::vector<std::uint8_t>(head.Data(), head.Data() + head.Size()) ==
            std::vector<std::uint8_t>(tree.begin(), tree.begin() + 20));
      source.SetOrder(order);
      TreeWalker walker(std::move(source), TreeHeaderSize(3), sizes);
      std::vector<Visit> visits;
      CHECK(Walk(walker, 0, &visits) == TreeStep::kOk);
      CHECK(visits == expected);
      ByteView record;
      std::int32_t children = 0;
      CHECK(walker.Next(2, &record, &children) == TreeStep::kCorrupt);
    }
    // The tree's length bounds the walk, not the file's, whose bytes after the tree would fill
    // the gap: the third child's count asks for one byte more than is left, before any of its
    // children is read.
    TreeSource cut(open.Handle(), kTreeStart, tree.size() - 1, order, 16);
    TreeWalker walker(std::move(cut), TreeHeaderSize(3), sizes);
    std::vector<Visit> visits;
    CHECK(Walk(walker, 0, &visits) == TreeStep::kCorrupt);
    CHECK(visits.size() == 8);
  }
}

TEST_CASE("a read that fails or comes short in the middle of a walk stops it with its error") {
  const std::vector<std::int32_t> sizes(std::begin(kLevels), std::end(kLevels));
  const std::vector<std::uint8_t> tree = ThreeLevelTree(ByteOrder::kLittle);
  std::vector<Visit> expected;
  TreeWalker inMemory(ByteView(tree), TreeHeaderSize(3), sizes);
  REQUIRE(Walk(inMemory, 0, &expected) == TreeStep::kOk);
  // A file of only the first 100 bytes of its tree: the windows after those come short.
  const TempFile file(".pul", std::vector<std::uint8_t>(tree.begin(), tree.begin() + 100));
  const OpenFile open(file);
  REQUIRE(open.Handle() != nullptr);
  TreeWalker walker(TreeSource(open.Handle(), 0, tree.size(), ByteOrder::kLittle, 16),
                    TreeHeaderSize(3), sizes);
  std::vector<Visit> visits;
  CHECK(Walk(walker, 0, &visits) == TreeStep::kReadFailed);
  CHECK(walker.ReadError() == kErrorHandleEof);
  // What was read before the failure is the tree's own.
  REQUIRE(!visits.empty());
  CHECK(std::equal(visits.begin(), visits.end(), expected.begin()));
#ifndef _WIN32
  const TempFile whole(".pul", tree);
  const OpenFile wholeOpen(whole);
  SetFileReadLimit(60, kErrorFileCorrupt);
  TreeWalker failing(TreeSource(wholeOpen.Handle(), 0, tree.size(), ByteOrder::kLittle, 16),
                     TreeHeaderSize(3), sizes);
  visits.clear();
  const TreeStep step = Walk(failing, 0, &visits);
  SetFileReadLimit(-1, 0);
  CHECK(step == TreeStep::kReadFailed);
  CHECK(failing.ReadError() == kErrorFileCorrupt);
  CHECK(!visits.empty());
  CHECK(visits.size() < expected.size());
#endif
}

TEST_CASE("the records of a walk take memory in proportion to the tree's bytes") {
  // Levels of 0 bytes: a root with two children of 100 children each, every record only its
  // 4-byte count. The grandchildren stand for records of 512 bytes in memory: one array of them
  // fits what a tree of about 800 bytes may take, the second no longer does.
  struct Large {
    std::array<char, 512> bytes;
  };
  constexpr std::int32_t kChildren = 100;
  ByteWriter tree(ByteOrder::kLittle);
  tree.PutBytes(0, "eerT", 4).PutInt32(4, 3).PutInt32(8, 0).PutInt32(12, 0).PutInt32(16, 0);
  std::size_t at = TreeHeaderSize(3);
  tree.PutInt32(at, 2);
  for (int child = 0; child < 2; ++child) {
    tree.PutInt32(at += 4, kChildren);
    for (int grandchild = 0; grandchild < kChildren; ++grandchild) tree.PutInt32(at += 4, 0);
  }
  const ByteView image(tree.Bytes());
  REQUIRE(kChildren * sizeof(Large) < kTreeMemoryPerByte * image.Size() + kTreeMemoryAllowance);
  const std::vector<std::int32_t> sizes{0, 0, 0};

  TreeWalker walker(image, TreeHeaderSize(3), sizes);
  ByteView record;
  std::vector<int> children;
  std::vector<Large> first;
  std::vector<Large> second;
  std::vector<char> none;
  REQUIRE(walker.Enter(0, &record, &children) == TreeStep::kOk);
  CHECK(children.size() == 2);
  REQUIRE(walker.Enter(1, &record, &first) == TreeStep::kOk);
  CHECK(first.size() == kChildren);
  for (int grandchild = 0; grandchild < kChildren; ++grandchild)
    REQUIRE(walker.Enter(2, &record, &none) == TreeStep::kOk);
  CHECK(walker.Enter(1, &record, &second) == TreeStep::kCorrupt);
  CHECK(second.empty());

  // The same counts of small records are no burden.
  TreeWalker small(image, TreeHeaderSize(3), sizes);
  std::vector<std::int32_t> numbers;
  REQUIRE(small.Enter(0, &record, &children) == TreeStep::kOk);
  for (int child = 0; child < 2; ++child) {
    REQUIRE(small.Enter(1, &record, &numbers) == TreeStep::kOk);
    CHECK(numbers.size() == kChildren);
    for (int grandchild = 0; grandchild < kChildren; ++grandchild)
      REQUIRE(small.Enter(2, &record, &none) == TreeStep::kOk);
  }
}

TEST_CASE("a count beyond what an array of its records can hold is no exception") {
  // 40,000 children of records of 64 KiB: more than a 32-bit process can index, which is out of
  // memory there; in 64 bits the same count passes what the tree's bytes allow, which is damage.
  struct Huge {
    std::array<char, 65536> bytes;
  };
  constexpr std::int32_t kChildren = 40000;
  ByteWriter tree(ByteOrder::kLittle);
  tree.PutBytes(0, "eerT", 4).PutInt32(4, 2).PutInt32(8, 0).PutInt32(12, 0);
  tree.PutInt32(TreeHeaderSize(2), kChildren);
  tree.PutInt32(TreeHeaderSize(2) + 4 * kChildren, 0);
  TreeWalker walker(ByteView(tree.Bytes()), TreeHeaderSize(2), {0, 0});
  ByteView record;
  std::vector<Huge> children;
  const TreeStep expected = sizeof(void*) == 4 ? TreeStep::kNoMemory : TreeStep::kCorrupt;
  CHECK(walker.Enter(0, &record, &children) == expected);
  CHECK(children.empty());
}

TEST_CASE("increment steps of the five orders") {
  const std::int64_t expected[5][6] = {{0, 1, 2, 3, 4, 5},
                                       {5, 4, 3, 2, 1, 0},
                                       {0, 2, 1, 4, 3, 5},
                                       {5, 3, 4, 1, 2, 0},
                                       {0, 5, 1, 4, 2, 3}};
  for (std::int32_t mode = 0; mode < 5; ++mode) {
    for (std::int64_t n = 1; n <= 6; ++n) {
      CAPTURE(mode);
      CAPTURE(n);
      CHECK(SweepIncrementSteps(mode, n, 6) == expected[mode][n - 1]);
    }
  }
  CHECK(SweepIncrementSteps(17, 4, 6) == 3);
}
