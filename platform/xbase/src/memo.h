// Memo files (".DBT") beside a table: the text of its memo fields, addressed by block number.
//
// dBASE IV layout (what we write): block 0 is the header: u32 next free block at 0, the table's
// base name at 8 (8 bytes), u16 block size at 20 (512). A memo starts at a block with
// FF FF 08 00, a u32 length that counts those 8 bytes and the text, then the text, then 1F 1F;
// the rest of its last block is zero. Readers that take the length as the text's own and stop
// at 0x1F (Python's dbfread) read the same text.
// dBASE III layout (read and appended to): u32 next free block at 0, 512-byte blocks, each text
// ending at 0x1A (written as 1A 1A).
// The record field holds the block number as right-aligned decimal digits; blank = no memo.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <mutex>
#include <string>
#include <string_view>

#include "os_file.h"

namespace qv::xbase::detail {

inline constexpr std::uint32_t kMemoBlock = 512;

// From the header block: the block size to read with. 0 when the bytes are no memo header.
std::uint32_t memo_block_size(std::span<const std::uint8_t> header, bool dbase3);
// Reads one memo out of a whole memo file's bytes (the fuzzing path and the file path share it).
int parse_memo(std::span<const std::uint8_t> file, std::uint32_t block_size, bool dbase3, std::uint32_t block,
               std::string& out);

class MemoStore {
 public:
  int open(const std::filesystem::path& path, bool writable, bool dbase3, std::uint64_t* counter);
  void set_env(const FileEnv* env) { os_.set_env(env); }
  bool identity(std::uint64_t& device, std::uint64_t& inode) const { return os_.identity(device, inode); }
  // The header still gives the block size the store was opened with.
  bool header_unchanged() const;
  // Writes the header of an empty memo file into a new file.
  static int create(const OsFile& file, std::string_view base_name);

  // Damage (a block past the end, a memo that does not read whole) answers kErrFormat and is told
  // through OutputDebugString with the file and the block.
  int read(std::uint32_t block, std::string& out) const;
  void report(std::uint32_t block, const std::string& why) const;
  // The last damage told (file, block and what is wrong); empty while none was.
  std::string last_problem() const;
  // Appends the text in new blocks; 0 and its first block, or an error.
  int write(std::string_view text, std::uint32_t& block);

 private:
  OsFile os_;
  std::filesystem::path path_;
  bool dbase3_ = false;
  std::uint32_t block_size_ = kMemoBlock;
  std::uint64_t* counter_ = nullptr;
  mutable std::mutex problem_mutex_;
  mutable std::string last_problem_;
};

}  // namespace qv::xbase::detail
