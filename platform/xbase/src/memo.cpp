// Reading and appending memo text.
#include "memo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "bytes.h"
#include "kernel/debug.h"
#include "xbase/codes.h"

namespace qv::xbase::detail {

namespace {
// A block is read in the dBASE IV layout only if its first four bytes equal these; the writer puts
// the same four in front of each dBASE IV text.
constexpr std::uint8_t kIvSignature[4] = {0xFF, 0xFF, 0x08, 0x00};
// Bounds texts on both sides: the reader refuses a longer stored length before it allocates for
// it, and the writer refuses a longer text.
constexpr std::size_t kMaxMemo = 64u << 20;

// Text up to the first 0x1A of what follows `from`; `fetch` reads further bytes. Text that runs to
// the file's end without its mark was cut.
template <class Fetch>
int read_until_eof_mark(std::uint64_t from, std::uint64_t file_size, Fetch fetch, std::string& out,
                        const char*& why) {
  out.clear();
  std::uint64_t pos = from;
  char buf[kMemoBlock];
  // The last step asks only for what is left: from 512 in a file of 1100 bytes, n is 512 and then
  // 76.
  while (pos < file_size) {
    std::size_t n = std::size_t(std::min<std::uint64_t>(sizeof buf, file_size - pos));
    if (!fetch(pos, buf, n)) return kErrRead;
    const char* end = static_cast<const char*>(std::memchr(buf, 0x1A, n));
    if (end) {
      out.append(buf, std::size_t(end - buf));
      return 0;
    }
    out.append(buf, n);
    // Tested after the append, so `out` passes the bound by at most one buffer before a text
    // without a mark is given up.
    if (out.size() > kMaxMemo) {
      why = "no end mark within 64 MB";
      return kErrFormat;
    }
    pos += n;
  }
  why = "the text runs to the end of the file without its end mark (cut short?)";
  return kErrFormat;
}

// Tries the dBASE IV block header first and falls back to the scan for 0x1A when the table is
// dBASE III, the signature is absent or fewer than 8 bytes remain. Block 0 means no memo and
// succeeds with empty text. `why` must be null on entry, since the length checks below take a set
// `why` as their verdict; it is filled only for kErrFormat.
template <class Fetch>
int read_memo(std::uint64_t file_size, std::uint32_t block_size, bool dbase3, std::uint32_t block, Fetch fetch,
              std::string& out, const char*& why) {
  out.clear();
  if (block == 0) return 0;
  // Widened before multiplying: a large block number times 512 does not fit in 32 bits.
  std::uint64_t at = std::uint64_t(block) * block_size;
  if (at >= file_size) {
    why = "the block lies past the end of the file";
    return kErrFormat;
  }
  if (!dbase3 && file_size - at >= 8) {
    std::uint8_t head[8];
    if (!fetch(at, head, 8)) return kErrRead;
    if (std::memcmp(head, kIvSignature, 4) == 0) {
      std::uint32_t len = get_le32(head + 4);
      // This test comes first because len - 8 is unsigned: a length of 5 would wrap to 4294967293.
      // A valid length of 13 means 5 bytes of text.
      if (len < 8) why = "its length is shorter than the block's own header";
      else if (len - 8 > kMaxMemo) why = "its length is over 64 MB";
      else if (at + len > file_size) why = "its text runs past the end of the file (cut short?)";
      if (why) return kErrFormat;
      out.resize(len - 8);
      // A length of exactly 8 is an empty memo, with nothing left to fetch.
      if (len > 8 && !fetch(at + 8, out.data(), len - 8)) return kErrRead;
      return 0;
    }
  }
  int rc = read_until_eof_mark(at, file_size, fetch, out, why);
  // The scan appends as it goes, so a failed one leaves a partial text that must not reach the
  // caller.
  if (rc) out.clear();
  return rc;
}

}  // namespace

// Needs the 24 header bytes. dBASE III files get 512 whatever bytes 20 and 21 hold; otherwise a
// stored 0 also means 512, and 1 to 31 is refused with 0.
std::uint32_t memo_block_size(std::span<const std::uint8_t> header, bool dbase3) {
  if (header.size() < 24) return 0;
  if (dbase3) return kMemoBlock;
  std::uint32_t size = get_le16(header.data() + 20);
  if (size == 0) return kMemoBlock;
  if (size < 32) return 0;
  return size;
}

int parse_memo(std::span<const std::uint8_t> file, std::uint32_t block_size, bool dbase3, std::uint32_t block,
               std::string& out) {
  auto fetch = [&](std::uint64_t pos, void* buf, std::size_t n) {
    // The first test keeps the subtraction from wrapping, and subtracting instead of adding pos +
    // n avoids overflow.
    if (pos > file.size() || file.size() - pos < n) return false;
    std::memcpy(buf, file.data() + pos, n);
    return true;
  };
  const char* why = nullptr;
  return read_memo(file.size(), block_size, dbase3, block, fetch, out, why);
}

// Keeps `counter` as a pointer and adds to it on later reads, so it must outlive the store. The
// block size found here is used for all later offsets.
int MemoStore::open(const std::filesystem::path& path, bool writable, bool dbase3, std::uint64_t* counter) {
  const FileEnv* env = os_.env();
  path_ = path;
  // Whatever keeps the table from its memo file is told with that file, not only the table's.
  auto refuse = [&](int rc, const std::string& why) {
    const std::string note = "xbase: " + path.string() + ": " + why + "; its table cannot be used\n";
    OutputDebugStringA(note.c_str());
    return rc;
  };
  std::error_code ec;
  // With `ec` the check does not throw; a path that cannot be examined counts as no directory and
  // is left for the open below to refuse.
  if (std::filesystem::is_directory(path, ec)) return refuse(kErrOpen, "a directory stands where the memo file belongs");
  if (os_.open(path, writable ? OsFile::Mode::ReadWrite : OsFile::Mode::ReadOnly) != 0)
    return refuse(kErrOpen, std::string("the memo file cannot be opened (") + std::strerror(errno) + ")");
  os_.set_env(env);
  counter_ = counter;
  dbase3_ = dbase3;
  std::uint8_t head[24];
  if (os_.read_at(0, head, sizeof head, counter_) != long(sizeof head))
    return refuse(kErrFormat, "cut short: its " + std::to_string(std::max<long long>(os_.size(), 0)) +
                                  " bytes hold no whole memo header (24 bytes)");
  block_size_ = memo_block_size(head, dbase3);
  if (!block_size_) return refuse(kErrFormat, "its header gives a block size below 32 bytes: not a memo file");
  return 0;
}

// A failed or short read counts as changed. For dBASE III the size is fixed, so only such a read
// can give false.
bool MemoStore::header_unchanged() const {
  std::uint8_t head[24];
  if (os_.read_at(0, head, sizeof head, counter_) != long(sizeof head)) return false;
  return memo_block_size(head, dbase3_) == block_size_;
}

int MemoStore::create(const OsFile& f, std::string_view base_name) {
  std::vector<std::uint8_t> head(kMemoBlock, 0);
  // Block 0 is this header, so the first text goes to block 1.
  put_le32(head.data(), 1);
  for (std::size_t i = 0; i < base_name.size() && i < 8; ++i) {
    char c = base_name[i];
    // Only ASCII letters are raised ('a', 97, becomes 65); other bytes stay as they are, and a
    // name under 8 bytes leaves zeros behind it.
    head[8 + i] = std::uint8_t((c >= 'a' && c <= 'z') ? c - 32 : c);
  }
  put_le16(head.data() + 20, kMemoBlock);
  return f.write_at(0, head.data(), head.size()) ? 0 : kErrWrite;
}

// The size is asked for on each call, so texts appended since the open are found. A fetch that
// comes back short is kErrRead; only kErrFormat carries a reason and is reported.
int MemoStore::read(std::uint32_t block, std::string& out) const {
  long long size = os_.size();
  if (size < 0) return kErrRead;
  auto fetch = [&](std::uint64_t pos, void* buf, std::size_t n) {
    return os_.read_at(pos, buf, n, counter_) == static_cast<long long>(n);
  };
  const char* why = nullptr;
  int rc = read_memo(std::uint64_t(size), block_size_, dbase3_, block, fetch, out, why);
  if (rc == kErrFormat) report(block, why);
  return rc;
}

void MemoStore::report(std::uint32_t block, const std::string& why) const {
  std::string problem = path_.string() + ": memo block " + std::to_string(block) + ": " + why;
  {
    // Guards just the stored copy; the message is built and sent outside the lock.
    std::lock_guard lock(problem_mutex_);
    last_problem_ = problem;
  }
  const std::string note = "xbase: " + problem + "\n";
  OutputDebugStringA(note.c_str());
}

std::string MemoStore::last_problem() const {
  std::lock_guard lock(problem_mutex_);
  return last_problem_;
}

// The text is written before the header's next free block is moved on. A failure between the two
// leaves the header behind the file's end, which the next write makes good. `block` is set only on
// success.
int MemoStore::write(std::string_view text, std::uint32_t& block) {
  if (!os_.writable()) return kErrReadOnly;
  if (text.size() > kMaxMemo) return kErrArgument;
  // Other processes append to the same file: allocation happens under the file's mutation lock.
  if (int rc = os_.wait_lock(kMutateLock, 1)) return rc;
  // Releases the lock on every return from here on, errors included.
  struct Unlock {
    const OsFile& f;
    ~Unlock() { f.unlock(kMutateLock, 1); }
  } unlock{os_};
  std::uint8_t head[4];
  if (os_.read_at(0, head, 4, counter_) != 4) return kErrRead;
  std::uint32_t next = get_le32(head);
  long long size = os_.size();
  if (size < 0) return kErrRead;
  // Blocks in the file, a partial last one counted whole: 1000 bytes at 512 give 2, so a header
  // naming block 1 is moved up to 2.
  std::uint64_t used = (std::uint64_t(size) + block_size_ - 1) / block_size_;
  // A header that names a block past the end is damaged: writing there would leave a hole of any
  // size. One behind the end (a writer died between its text and the header) is moved up.
  if (next > used) {
    report(next, "the header's next free block lies past the end of the file (" + std::to_string(used) +
                     " blocks); nothing is written");
    return kErrFormat;
  }
  if (next < used) next = std::uint32_t(used);
  if (next == 0) next = 1;
  std::vector<std::uint8_t> data;
  if (dbase3_) {
    data.assign(text.begin(), text.end());
    data.push_back(0x1A);
    data.push_back(0x1A);
  } else {
    data.resize(8);
    std::memcpy(data.data(), kIvSignature, 4);
    put_le32(data.data() + 4, std::uint32_t(text.size() + 8));
    data.insert(data.end(), text.begin(), text.end());
    data.push_back(0x1F);
    data.push_back(0x1F);
  }
  // Whole blocks for header, text and end marks: a dBASE IV text of 503 bytes makes 8 + 503 + 2 =
  // 513, hence 2 blocks of 512.
  std::uint64_t blocks = (data.size() + block_size_ - 1) / block_size_;
  // The next free block is stored in 32 bits, so an append that would pass that range is refused
  // before anything is written.
  if (std::uint64_t(next) + blocks > 0xFFFFFFFFull) return kErrWrite;
  data.resize(std::size_t(blocks * block_size_), 0);
  if (!os_.write_at(std::uint64_t(next) * block_size_, data.data(), data.size())) return kErrWrite;
  std::uint8_t nh[4];
  put_le32(nh, std::uint32_t(next + blocks));
  if (!os_.write_at(0, nh, 4)) return kErrWrite;
  block = next;
  return 0;
}

}  // namespace qv::xbase::detail
