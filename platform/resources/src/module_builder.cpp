// Collects resources and string tables and writes them as one module file.
#include "resources/module_builder.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

#include "string_block.h"

namespace qv::resources {

// Strings are not resources yet at this point: they gather in blocks by language and block id, and
// to_bytes encodes them. All checks come before the text is stored.
ModuleBuilder& ModuleBuilder::add_string(UINT id, std::u16string_view text, LANGID language) {
  if (id > 0xFFFF) throw std::invalid_argument("string id above 0xFFFF");
  if (text.size() > 0xFFFF) throw std::invalid_argument("string longer than 65535 characters");
  // Without this check a second add would silently overwrite the first in its slot. The language
  // is part of the key, so one id may have a text in each language.
  if (!string_ids_.insert({language, id}).second) throw std::invalid_argument("string id added twice");
  string_blocks_[{language, detail::string_block_id(id)}][detail::string_block_index(id)] = std::u16string(text);
  return *this;
}

ModuleBuilder& ModuleBuilder::add_dialog(ResourceId name, const DialogTemplate& dialog, LANGID language) {
  return add_raw(kTypeDialog, std::move(name), language, write_dialog_template(dialog));
}

ModuleBuilder& ModuleBuilder::add_menu(ResourceId name, const MenuTemplate& menu, LANGID language) {
  return add_raw(kTypeMenu, std::move(name), language, write_menu_template(menu));
}

ModuleBuilder& ModuleBuilder::add_bitmap(ResourceId name, std::span<const std::uint8_t> bmp_file, LANGID language) {
  // BITMAPFILEHEADER is 14 bytes starting "BM"; the info header after it begins with its own size.
  constexpr std::size_t kFileHeader = 14;
  // The 4 extra bytes make sure the size field at offsets 14 to 17 can be read.
  if (bmp_file.size() < kFileHeader + 4 || bmp_file[0] != 'B' || bmp_file[1] != 'M') {
    throw std::invalid_argument("not a .bmp file");
  }
  // Little-endian, so 28 00 00 00 is 40. The top byte is widened to unsigned first, because
  // shifting it as an int could reach the sign bit.
  std::uint32_t info_size = bmp_file[14] | (bmp_file[15] << 8) | (bmp_file[16] << 16) | (std::uint32_t{bmp_file[17]} << 24);
  if (info_size < 12 || info_size > bmp_file.size() - kFileHeader) throw std::invalid_argument("not a .bmp file");
  // A bitmap resource is the file without its 14-byte file header.
  auto dib = bmp_file.subspan(kFileHeader);
  return add_raw(kTypeBitmap, std::move(name), language, {dib.begin(), dib.end()});
}

ModuleBuilder& ModuleBuilder::add_rcdata(ResourceId name, std::span<const std::uint8_t> bytes, LANGID language) {
  return add_raw(kTypeRcdata, std::move(name), language, {bytes.begin(), bytes.end()});
}

ModuleBuilder& ModuleBuilder::add_icon(ResourceId name, std::span<const std::uint8_t> ico_file, LANGID language) {
  std::optional<std::vector<IconImage>> images = parse_ico_file(ico_file);
  if (!images) throw std::invalid_argument("not a .ico file");
  // Looks at icon images of every language, so an ordinal is never reused for a second language.
  auto taken = [&](WORD id) {
    for (const ModuleResource& r : resources_)
      if (r.type == ResourceId(kTypeIcon) && r.name == ResourceId(id)) return true;
    return false;
  };
  std::vector<IconEntry> entries;
  WORD next = 1;
  for (IconImage& image : *images) {
    // `next` is not advanced after an add; the image just added makes it taken. If a first icon
    // used 1 and 2, the next icon's first image gets 3.
    while (taken(next)) {
      if (next == 0xFFFF) throw std::invalid_argument("no icon ordinal left");
      ++next;
    }
    // Set before the entry is copied, since the group refers to its images by this id.
    image.entry.id = next;
    entries.push_back(image.entry);
    add_raw(kTypeIcon, next, language, std::move(image.bytes));
  }
  return add_raw(kTypeGroupIcon, std::move(name), language, write_group_icon(entries));
}

ModuleBuilder& ModuleBuilder::add_accelerators(ResourceId name, std::span<const Accelerator> table, LANGID language) {
  return add_raw(kTypeAccelerator, std::move(name), language, write_accelerator_table(table));
}

ModuleBuilder& ModuleBuilder::add_raw(ResourceId type, ResourceId name, LANGID language,
                                      std::vector<std::uint8_t> bytes) {
  // Type, name and language together identify a resource. String blocks are not in this list;
  // write_module repeats the check over everything.
  for (const ModuleResource& r : resources_) {
    if (r.type == type && r.name == name && r.language == language) {
      throw std::invalid_argument("the same resource twice");
    }
  }
  resources_.push_back({std::move(type), std::move(name), language, std::move(bytes)});
  return *this;
}

std::vector<std::uint8_t> ModuleBuilder::to_bytes() const {
  // Works on a copy, so the builder is unchanged and can be added to and written again.
  std::vector<ModuleResource> all = resources_;
  for (const auto& [key, strings] : string_blocks_) {
    // The key is (language, block id), so its second half becomes the resource's name.
    all.push_back({kTypeString, key.second, key.first, detail::encode_string_block(strings)});
  }
  return write_module(all);
}

bool ModuleBuilder::write_file(const std::filesystem::path& path) const {
  // Built before any file is opened, so content that cannot be written throws without leaving a
  // temporary file; I/O failures return false instead.
  std::vector<std::uint8_t> bytes = to_bytes();
  std::filesystem::path temp = path;
  // Beside the target, so the rename stays on one file system; the process id keeps two processes
  // from sharing a temporary file.
  temp += ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a full disk may show only now. The test after it also covers
    // a failed open.
    out.close();
    if (!out) {
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  // Replaces an existing file in one step, so a reader finds the old module or the new one and
  // never half of one.
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace qv::resources
