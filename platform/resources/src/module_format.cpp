// Reader and writer of resource-module files.
//
// Layout (all integers little-endian):
//   header, 16 bytes
//     0   8  signature "QVRESMOD"
//     8   2  format version (1)
//    10   2  reserved, 0
//    12   4  entry count n
//   entry records, n x 20 bytes, from offset 16
//     0   4  type: an ordinal 1..0xFFFF, or 0x80000000 | file offset of a name record
//     4   4  name: the same
//     8   2  language (LANGID)
//    10   2  reserved, 0
//    12   4  file offset of the resource's bytes
//    16   4  size of the resource's bytes
//   name records: a WORD length (at least 1) and that many UTF-16 units; no terminator, no NUL
//   resource bytes
// The writer places the name records right after the table and each resource's bytes at the next
// multiple of 8, and the file ends with the last resource's bytes (and its padding, when it is
// empty). A reader accepts any placement as long as every name record and every non-empty block of
// bytes lies inside the file, after the table, and overlaps no other region, and no run of 8 bytes
// or more lies unclaimed between them or after them; entries sharing one name record are allowed.
// Unclaimed bytes are what a table that lost entries leaves (a lowered count: the lost records sit
// between the table's end and the first name, the lost resources' bytes after the last claimed
// region), and the writer never leaves more than 7 of them together, so a module is refused for
// them rather than read with resources missing. Lookups take the first matching entry in table order.
#include "resources/module_format.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

#include "byte_io.h"
#include "kernel/module_data.h"
#include "kernel/whole_file.h"

namespace qv::resources {
namespace {

constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kRecordSize = 20;
constexpr std::uint32_t kNameFlag = 0x80000000u;

// The signature as bytes. Taken through data() and size() only: under clang the begin and end of an
// inline constexpr string_view can come from two copies of its literal.
std::span<const std::uint8_t> signature() {
  const std::string_view sig = qv::kernel::kResourceModuleSignature;
  return {reinterpret_cast<const std::uint8_t*>(sig.data()), sig.size()};
}

struct Region {
  std::size_t begin;
  std::size_t end;
};

void check_id(const ResourceId& id) {
  if (!id.is_name()) return;
  if (id.name().empty()) throw std::invalid_argument("resource id: ordinal 0 or empty name");
  if (id.name().size() > 0xFFFF) throw std::invalid_argument("resource name too long");
  if (id.name().find(u'\0') != std::u16string::npos) throw std::invalid_argument("resource name holds a NUL");
}

// Reads an id field; name records found are noted for the overlap check.
std::optional<ResourceId> read_id(std::span<const std::uint8_t> bytes, std::uint32_t field,
                                  std::size_t table_end, std::vector<Region>& names) {
  if ((field & kNameFlag) == 0) {
    if (field == 0 || field > 0xFFFF) return std::nullopt;
    return ResourceId(static_cast<WORD>(field));
  }
  std::size_t offset = field & ~kNameFlag;
  if (offset < table_end) return std::nullopt;
  detail::ByteReader r(bytes, offset);
  std::uint16_t length = r.u16();
  if (!r.ok() || length == 0) return std::nullopt;
  std::u16string name;
  name.reserve(length);
  for (std::uint16_t i = 0; i < length; ++i) {
    char16_t c = static_cast<char16_t>(r.u16());
    if (!r.ok() || c == 0) return std::nullopt;
    name.push_back(c);
  }
  names.push_back({offset, r.pos()});
  return ResourceId(std::move(name));
}

// The most padding the writer leaves between two regions or after the last: up to a multiple of 8.
constexpr std::size_t kMostPadding = 7;

// What is wrong with how the regions lie in a file of `size` bytes: two that overlap, or a run of
// bytes that none of them claims and the writer's padding cannot explain; "" when nothing is.
std::string layout_problem(std::vector<Region> regions, std::size_t size, std::uint32_t count) {
  std::sort(regions.begin(), regions.end(),
            [](const Region& a, const Region& b) { return a.begin < b.begin || (a.begin == b.begin && a.end < b.end); });
  std::size_t claimed_to = 0;
  for (std::size_t i = 0; i <= regions.size(); ++i) {
    const std::size_t next = i < regions.size() ? regions[i].begin : size;
    if (next < claimed_to) return "damaged: two resources share bytes";
    if (next - claimed_to > kMostPadding)
      return "damaged: its bytes " + std::to_string(claimed_to) + " to " + std::to_string(next) +
             " belong to none of its " + std::to_string(count) + " resources (its table may have lost entries)";
    if (i < regions.size()) claimed_to = regions[i].end;
  }
  return "";
}

}  // namespace

std::vector<std::uint8_t> write_module(std::span<const ModuleResource> resources) {
  for (std::size_t i = 0; i < resources.size(); ++i) {
    check_id(resources[i].type);
    check_id(resources[i].name);
    if (resources[i].data.size() > 0xFFFFFFFFu) throw std::invalid_argument("resource too large");
    for (std::size_t j = 0; j < i; ++j) {
      if (resources[j].type == resources[i].type && resources[j].name == resources[i].name &&
          resources[j].language == resources[i].language) {
        throw std::invalid_argument("the same resource twice");
      }
    }
  }

  // Name records first, shared between entries that use the same name.
  detail::ByteWriter names;
  std::map<std::u16string, std::size_t> name_offsets;
  const std::size_t names_start = kHeaderSize + kRecordSize * resources.size();
  auto name_field = [&](const ResourceId& id) -> std::uint32_t {
    if (!id.is_name()) return id.ordinal();
    auto [it, added] = name_offsets.try_emplace(id.name(), names_start + names.size());
    if (added) {
      names.u16(static_cast<std::uint16_t>(id.name().size()));
      for (char16_t c : id.name()) names.u16(static_cast<std::uint16_t>(c));
    }
    return kNameFlag | static_cast<std::uint32_t>(it->second);
  };

  detail::ByteWriter out;
  out.bytes(signature());
  out.u16(kModuleFormatVersion);
  out.u16(0);
  out.u32(static_cast<std::uint32_t>(resources.size()));

  std::vector<std::uint32_t> type_fields, name_fields;
  for (const ModuleResource& res : resources) {
    type_fields.push_back(name_field(res.type));
    name_fields.push_back(name_field(res.name));
  }
  std::size_t data_pos = names_start + names.size();
  for (std::size_t i = 0; i < resources.size(); ++i) {
    data_pos = (data_pos + 7) & ~static_cast<std::size_t>(7);
    if (data_pos > 0xFFFFFFFFu) throw std::invalid_argument("module too large");
    out.u32(type_fields[i]);
    out.u32(name_fields[i]);
    out.u16(resources[i].language);
    out.u16(0);
    out.u32(static_cast<std::uint32_t>(data_pos));
    out.u32(static_cast<std::uint32_t>(resources[i].data.size()));
    data_pos += resources[i].data.size();
  }
  out.bytes(names.take());
  for (const ModuleResource& res : resources) {
    out.align(8);
    out.bytes(res.data);
  }
  return out.take();
}

std::optional<std::vector<ModuleEntry>> parse_module(std::span<const std::uint8_t> bytes, std::string* problem) {
  auto fail = [&](std::string why) -> std::optional<std::vector<ModuleEntry>> {
    if (problem) *problem = std::move(why);
    return std::nullopt;
  };
  const auto sig = signature();
  if (bytes.empty()) return fail("empty (0 bytes)");
  if (bytes.size() < kHeaderSize || !std::equal(sig.begin(), sig.end(), bytes.begin()))
    return fail(bytes.size() < kHeaderSize && std::equal(bytes.begin(), bytes.end(), sig.begin(),
                                                          sig.begin() + std::min(bytes.size(), sig.size()))
                    ? "cut short inside its header (" + std::to_string(bytes.size()) + " bytes)"
                    : std::string("no resource-module signature: not a resource module"));
  detail::ByteReader header(bytes, sig.size());
  std::uint16_t version = header.u16();
  std::uint16_t reserved = header.u16();
  std::uint32_t count = header.u32();
  if (version != kModuleFormatVersion || reserved != 0)
    return fail("format version " + std::to_string(version) + " is not one this system reads");
  if (count > (bytes.size() - kHeaderSize) / kRecordSize)
    return fail("cut short or damaged: its table of " + std::to_string(count) + " resources runs past the end (" +
                std::to_string(bytes.size()) + " bytes)");
  const std::size_t table_end = kHeaderSize + kRecordSize * std::size_t{count};

  std::vector<ModuleEntry> entries;
  entries.reserve(count);
  std::vector<Region> names;
  std::vector<Region> regions{{0, table_end}};
  detail::ByteReader table(bytes, kHeaderSize);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string which = "resource " + std::to_string(i + 1) + " of " + std::to_string(count) + ": ";
    const std::size_t record = table.pos();
    std::uint32_t type_field = table.u32();
    std::uint32_t name_field = table.u32();
    LANGID language = table.u16();
    std::uint16_t record_reserved = table.u16();
    std::uint32_t offset = table.u32();
    std::uint32_t size = table.u32();
    if (!table.ok() || record_reserved != 0) return fail(which + "damaged table record");
    auto type = read_id(bytes, type_field, table_end, names);
    auto name = read_id(bytes, name_field, table_end, names);
    if (!type || !name) return fail(which + "damaged type or name");
    if (offset > bytes.size() || size > bytes.size() - offset)
      return fail(which + "its " + std::to_string(size) + " bytes at offset " + std::to_string(offset) +
                  " run past the end of the file (" + std::to_string(bytes.size()) + " bytes): cut short?");
    if (size != 0) {
      if (offset < table_end) return fail(which + "its bytes lie inside the table");
      regions.push_back({offset, std::size_t{offset} + size});
    }
    entries.push_back(ModuleEntry{std::move(*type), std::move(*name), language, bytes.subspan(offset, size), record});
  }

  // Entries may share a name record; distinct records, data blocks and the table may not overlap.
  std::sort(names.begin(), names.end(), [](const Region& a, const Region& b) { return a.begin < b.begin; });
  names.erase(std::unique(names.begin(), names.end(),
                          [](const Region& a, const Region& b) { return a.begin == b.begin; }),
              names.end());
  regions.insert(regions.end(), names.begin(), names.end());
  if (std::string why = layout_problem(std::move(regions), bytes.size(), count); !why.empty()) return fail(std::move(why));
  return entries;
}

std::string module_file_problem(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return ec ? "cannot be looked at" : "missing";
  const std::optional<std::string> bytes = qv::kernel::read_whole_file(file);
  if (!bytes) return "cannot be read";
  std::string problem;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
  return parse_module(std::span<const std::uint8_t>(data, bytes->size()), &problem) ? std::string() : problem;
}

}  // namespace qv::resources
