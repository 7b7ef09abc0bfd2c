// Opening a PatchMaster file set: separate ".dat", ".pul" and ".pgf" files, or a ".dat" file
// that carries all three behind a "DAT2" header.
#include <cstring>
#include <new>
#include <vector>

#include "Common/File.h"
#include "Common/FileSet.h"
#include "PatchMaster/PatchMasterReader.h"

namespace {

// Bundle header: "DAT2", the item count at 48, the byte order at 52, then 16-byte items from
// 64: start, length and an extension of which four characters count.
constexpr std::uint64_t kBundleItemCount = 48;
constexpr std::uint64_t kBundleByteOrder = 52;
constexpr std::uint64_t kBundleItems = 64;
constexpr std::uint64_t kBundleItemSize = 16;

// The roots follow the headers: 5 level sizes in a ".pul" tree, 4 in a ".pgf" tree.
constexpr std::size_t kPulHeaderSize = 28;
// Both header sizes leave 8 bytes ahead of the 4-byte level sizes: 28 - 5 * 4 and 24 - 4 * 4.
constexpr std::size_t kPgfHeaderSize = 24;

// The largest tree the reader walks.
constexpr std::int64_t kMaxTreeSize = 0x7FFFFFFF;

}  // namespace

// The caller must pass kPatchMasterBundleHeaderSize bytes. A file that is no bundle and a bundle
// that lacks an item give the same status, and Open takes both to mean separate files.
int PatchMasterBundle::ReadHeader(const std::uint8_t* bytes) {
  if (std::memcmp(bytes, "DAT2", 4) != 0) return kPatchMasterCorrupt;
  // The lengths double as marks of the items found, so they must start at 0 for the test at the
  // end.
  datLength = pulLength = pgfLength = 0;
  // The byte order has to be settled before the view below is built, since the count and the item
  // fields are read through it.
  reader = bytes[kBundleByteOrder] != 0 ? static_cast<const PatchMasterValueReader*>(&returnReader)
                                        : &swapReader;
  const ByteView header(bytes, kPatchMasterBundleHeaderSize, reader->Order());
  const std::int32_t count = header.Int32(kBundleItemCount);
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint64_t at = kBundleItems + kBundleItemSize * static_cast<std::uint64_t>(i);
    // The count comes from the file, so the first item that would not fit in the header ends the
    // loop. Item 0 lies at 64, item 1 at 80. A negative count runs no round at all.
    if (!header.Has(at, kBundleItemSize)) break;
    const std::uint32_t start = header.UInt32(at);
    const std::int32_t length = header.Int32(at + 4);
    const char* extension = reinterpret_cast<const char*>(bytes + at + 8);
    // Other extensions are skipped, and of two items with the same extension the later one
    // replaces the earlier.
    if (std::memcmp(extension, ".dat", 4) == 0) {
      datStart = start;
      datLength = length;
    } else if (std::memcmp(extension, ".pul", 4) == 0) {
      pulStart = start;
      pulLength = length;
    } else if (std::memcmp(extension, ".pgf", 4) == 0) {
      pgfStart = start;
      pgfLength = length;
    }
  }
  // An item of length 0 counts as absent.
  if (datLength == 0 || pulLength == 0 || pgfLength == 0) return kPatchMasterCorrupt;
  return kPatchMasterOk;
}

int PatchMasterReader::ReadPulHeader(const std::uint8_t* start, const std::uint8_t* end) {
  const ByteView image(start, static_cast<std::size_t>(end - start));
  if (image.Size() < kPulHeaderSize) return kPatchMasterNotPatchMaster;
  const std::optional<ByteOrder> order = TreeMagicOrder(image);
  if (!order) return kPatchMasterNotPatchMaster;
  // This sets the order in which the rest of the set is read. ReadPgfHeader takes it from the
  // value reader, so the recording tree's header must be read before the stimulus tree's.
  SetByteOrder(*order == ByteOrder::kBig);
  std::vector<std::int32_t> sizes;
  if (ReadTreeLevels(image, *order, kPatchMasterPulLevels, &sizes) != TreeHeaderResult::kOk)
    return kPatchMasterCorrupt;
  // The sizes are stored once the whole header has been read well, so a damaged header changes no
  // level size.
  for (int level = 0; level < kPatchMasterPulLevels; ++level)
    SetPulLevelSize(level, sizes[static_cast<std::size_t>(level)]);
  return kPatchMasterOk;
}

int PatchMasterReader::ReadPgfHeader(const std::uint8_t* start, const std::uint8_t* end) {
  const ByteView image(start, static_cast<std::size_t>(end - start));
  if (image.Size() < kPgfHeaderSize) return kPatchMasterNotPatchMaster;
  // Either magic will do: the stimulus tree is read in the recording tree's byte order.
  if (!TreeMagicOrder(image)) return kPatchMasterNotPatchMaster;
  std::vector<std::int32_t> sizes;
  if (ReadTreeLevels(image, GetValueReader()->Order(), kPatchMasterPgfLevels, &sizes) !=
      TreeHeaderResult::kOk)
    return kPatchMasterCorrupt;
  for (int level = 0; level < kPatchMasterPgfLevels; ++level)
    SetPgfLevelSize(level, sizes[static_cast<std::size_t>(level)]);
  return kPatchMasterOk;
}

// Walks one tree, a bundle item (0 ".pul", 1 ".pgf") or the whole separate file, through a
// window of its bytes.
int PatchMasterReader::LoadTree(int item) {
  const bool pul = item == 0;
  // In a bundle both trees are windows of the ".dat" file itself; separate files replace the
  // handle below.
  FileHandle file = datFile_;
  std::int64_t start = 0;
  std::int64_t length = 0;
  if (bundle_) {
    start = pul ? bundle_->pulStart : bundle_->pgfStart;
    length = pul ? bundle_->pulLength : bundle_->pgfLength;
    // The item must lie wholly inside the file: start 1000 with length 500 is refused in a file of
    // 1400 bytes. The sum is taken in 64 bits, so large 32-bit values cannot wrap.
    if (length < 0 || start + length > datSize_) return kPatchMasterCorrupt;
  } else {
    file = pul ? pulFile_ : pgfFile_;
    if (const SystemError error = FileGetSize(file, &length)) return SystemFailure(error);
    if (length > kMaxTreeSize) return kPatchMasterNoMemory;
  }
  // Little-endian is a placeholder. The true order is known only after the header, which finds it
  // from the magic, and SetOrder below puts it right before the walk.
  TreeSource source(file, start, static_cast<std::uint64_t>(length), ByteOrder::kLittle);
  ByteView head;
  switch (source.Head(pul ? kPulHeaderSize : kPgfHeaderSize, &head)) {
    case TreeStep::kOk: break;
    case TreeStep::kReadFailed: return ReadFailure(source.ReadError());
    default: return kPatchMasterNoMemory;
  }
  const std::uint8_t* end = head.Data() + head.Size();
  int status = pul ? ReadPulHeader(head.Data(), end) : ReadPgfHeader(head.Data(), end);
  if (status != kPatchMasterOk) return status;
  source.SetOrder(GetValueReader()->Order());
  const std::uint64_t position = pul ? kPulHeaderSize : kPgfHeaderSize;
  // The walker takes the source over, so the order must be set before this move, and a read error
  // is asked of the walker afterwards. The walk starts at the root, right behind the header.
  TreeWalker walker(std::move(source), position,
                    pul ? std::vector<std::int32_t>(pulLevels_.begin(), pulLevels_.end())
                        : std::vector<std::int32_t>(pgfLevels_.begin(), pgfLevels_.end()));
  status = pul ? ParsePulTree(walker) : ParsePgfTree(walker);
  // The walk reports every failed read as a system error; which it was, the source knows.
  return status == kPatchMasterSystemError ? ReadFailure(walker.ReadError()) : status;
}

// A tree read that met the end of its file early is damage; any other is the system's.
int PatchMasterReader::ReadFailure(SystemError error) {
  return error == kErrorHandleEof ? kPatchMasterCorrupt : SystemFailure(error);
}

int PatchMasterReader::Open(const wchar_t* path) {
  // A reader holds one file set at a time; Close must come before the next Open.
  if (datFile_ != nullptr) return kPatchMasterAlreadyOpen;
  if (path == nullptr) return kPatchMasterNoPath;
  try {
    SystemError error = FileOpen(&datFile_, FileSetPath(path, L".dat").c_str(), kFileReadOnly);
    if (error != 0) {
      // Close closes each handle that is not null, so a handle whose open failed is reset. The
      // same is done for the two tree files below.
      datFile_ = nullptr;
      return error == kErrorFileNotFound ? kPatchMasterNoDatFile : SystemFailure(error);
    }
    if ((error = FileGetSize(datFile_, &datSize_)) != 0) {
      Close();
      return SystemFailure(error);
    }
    // A file no larger than a bundle header cannot hold a bundle and goes straight to the separate
    // files.
    if (datSize_ > kPatchMasterBundleHeaderSize) {
      std::uint8_t header[kPatchMasterBundleHeaderSize];
      if ((error = FileReadAt(datFile_, 0, header, sizeof header)) != 0) {
        Close();
        return SystemFailure(error);
      }
      // The bundle is kept only if its header names all three items and the file has bytes beyond
      // the header and the data. The length is widened before the addition, which would otherwise
      // be able to overflow 32 bits.
      bundle_ = std::make_unique<PatchMasterBundle>();
      if (bundle_->ReadHeader(header) != kPatchMasterOk ||
          datSize_ <= static_cast<std::int64_t>(bundle_->datLength) + kPatchMasterBundleHeaderSize)
        bundle_.reset();
    }
    if (!bundle_) {
      if ((error = FileOpen(&pulFile_, FileSetPath(path, L".pul").c_str(), kFileReadOnly)) != 0) {
        pulFile_ = nullptr;
        Close();
        return error == kErrorFileNotFound ? kPatchMasterNoPulFile : SystemFailure(error);
      }
      if ((error = FileOpen(&pgfFile_, FileSetPath(path, L".pgf").c_str(), kFileReadOnly)) != 0) {
        pgfFile_ = nullptr;
        Close();
        return error == kErrorFileNotFound ? kPatchMasterNoPgfFile : SystemFailure(error);
      }
    }
    // The recording tree goes first because it settles the byte order for the stimulus tree.
    int status = LoadTree(0);
    if (status == kPatchMasterOk && groups_.empty()) status = kPatchMasterNoData;
    if (status != kPatchMasterOk) return Fail(status);
    if ((status = LoadTree(1)) != kPatchMasterOk) return Fail(status);
    // The tables are built when both trees are in memory, and open_ is set last, so the queries'
    // open check does not pass before everything they look up is in place.
    BuildChannelTables();
    BuildTraceIndex();
    open_ = true;
    return kPatchMasterOk;
  } catch (const std::bad_alloc&) {
    return Fail(kPatchMasterNoMemory);
  }
}

void PatchMasterReader::Close() {
  // Group, series and sweep point into the trees freed here and are therefore cleared below. Null
  // handles are skipped, so this also works after an Open that stopped halfway.
  FreeTrees();
  for (FileHandle* file : {&pulFile_, &pgfFile_, &datFile_}) {
    if (*file != nullptr) FileClose(*file);
    *file = nullptr;
  }
  bundle_.reset();
  datSize_ = 0;
  group_ = nullptr;
  series_ = nullptr;
  sweep_ = nullptr;
}
