// Cover-page files from their documented layout (see cover_writer.h).
#include "cover_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace qv::test {

namespace {
// Builds a cover file in memory as little-endian bytes. The constructor lays down the header, the
// object methods append a class tag and then their fields in file order, and bytes() fills in the
// object count at the end. tag() numbers classes and objects as they come, so objects have to be
// appended through it for later tags to name the right class.
constexpr size_t kCountOffset = 25 + 12;
}

CoverWriter::CoverWriter(uint32_t width, uint32_t height, uint32_t header) {
  str("Pellam Development Corp.");
  // The length byte and 24 characters take 25 bytes and the three dwords 12 more, so the zero word
  // lies at offset 37, which is kCountOffset. A change to the header must change that constant
  // too.
  dword(header).dword(width).dword(height).word(0);
}

CoverWriter& CoverWriter::byte(uint8_t v) {
  out_.push_back(v);
  return *this;
}
CoverWriter& CoverWriter::word(uint16_t v) { return byte(v & 0xFF).byte(v >> 8); }
CoverWriter& CoverWriter::dword(uint32_t v) { return word(v & 0xFFFF).word(v >> 16); }
CoverWriter& CoverWriter::dbl(double v) {
  uint64_t bits;
  // Takes the bit pattern of the double unchanged, then writes its low half first to keep the
  // little-endian order.
  std::memcpy(&bits, &v, 8);
  dword(static_cast<uint32_t>(bits));
  return dword(static_cast<uint32_t>(bits >> 32));
}
CoverWriter& CoverWriter::point(Pt p) {
  return dword(static_cast<uint32_t>(p.x)).dword(static_cast<uint32_t>(p.y));
}
CoverWriter& CoverWriter::rect(Rc r) {
  return dword(r.left).dword(r.top).dword(r.right).dword(r.bottom);
}
CoverWriter& CoverWriter::str(const std::string& s) {
  if (s.size() < 0xFF) {
    byte(static_cast<uint8_t>(s.size()));
  } else if (s.size() < 0xFFFE) {
    // 300 characters give FF 2C 01 before the text. Lengths from 0xFFFE up take the dword form,
    // because the archive uses the word 0xFFFE as its Unicode mark.
    byte(0xFF).word(static_cast<uint16_t>(s.size()));
  } else {
    byte(0xFF).word(0xFFFF).dword(static_cast<uint32_t>(s.size()));
  }
  out_.insert(out_.end(), s.begin(), s.end());
  return *this;
}
CoverWriter& CoverWriter::raw(const std::vector<uint8_t>& bytes) {
  out_.insert(out_.end(), bytes.begin(), bytes.end());
  return *this;
}

CoverWriter& CoverWriter::tag(const std::string& class_name, uint16_t schema) {
  // Classes and objects share one numbering. For two lines and a rectangle, CLineInfo is 1 and its
  // first object 2; the second line writes 0x8001 and is object 3; CRectInfo is 4 and its object
  // 5.
  auto it = classes_.find(class_name);
  if (it == classes_.end()) {
    word(0xFFFF).word(schema).word(static_cast<uint16_t>(class_name.size()));
    out_.insert(out_.end(), class_name.begin(), class_name.end());
    classes_.emplace(class_name, next_index_++);
  } else {
    word(static_cast<uint16_t>(0x8000 | it->second));
  }
  ++next_index_;  // the object's own index
  ++objects_;
  return *this;
}

CoverWriter& CoverWriter::line(uint32_t kind, double pen_width, uint32_t pen_style, Pt start, Pt end, Rc bounds,
                               uint32_t color) {
  tag("CLineInfo").dword(kind).dbl(pen_width).dword(pen_style);
  return point(start).point(end).rect(bounds).dword(color);
}

CoverWriter& CoverWriter::poly(uint32_t kind, double pen_width, uint32_t pen_style, const std::vector<Pt>& points,
                               uint8_t flag, uint32_t color) {
  tag("CPolyInfo").dword(kind).dbl(pen_width).dword(pen_style).dword(static_cast<uint32_t>(points.size()));
  // The bounds come from the points: (0,0), (50,5), (25,40) give min (0,0) and max (50,40),
  // written before the points and again as the rectangle. Without points both corners are (0,0).
  Pt min = points.empty() ? Pt{} : points[0], max = min;
  for (const Pt& p : points) {
    min = {std::min(min.x, p.x), std::min(min.y, p.y)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y)};
  }
  point(min).point(max);
  for (const Pt& p : points) point(p);
  return byte(flag).rect({min.x, min.y, max.x, max.y}).dword(color);
}

void CoverWriter::shape_fields(const ShapeSpec& s) {
  // Writes no tag, so that text() and bitmap() can put these fields after their own.
  dword(s.kind).dbl(s.pen_width).dword(s.pen_style).dword(s.fill).dword(s.shape);
  point(s.start).point(s.end).rect(s.bounds);
}

CoverWriter& CoverWriter::shape(const std::string& class_name, const ShapeSpec& s) {
  tag(class_name);
  shape_fields(s);
  return *this;
}

CoverWriter& CoverWriter::text(const TextSpec& t) {
  tag("CTextInfo");
  shape_fields(t.shape);
  dword(t.height).dword(t.width).dword(t.escapement).dword(t.orientation).dword(t.weight);
  byte(t.italic).byte(t.underline).byte(t.strike_out).byte(t.charset);
  byte(t.out_precision).byte(t.clip_precision).byte(t.quality).byte(t.pitch_and_family);
  str(t.face).dword(t.point_size).dbl(t.margin).str(t.text);
  return dword(t.text_color).dword(t.field_kind).dword(t.align);
}

CoverWriter& CoverWriter::bitmap(const ShapeSpec& s, uint32_t mode, uint8_t flag, const std::string& file_name) {
  tag("CBitmapInfo");
  shape_fields(s);
  return dword(mode).byte(flag).str(file_name);
}

CoverWriter& CoverWriter::block() { return tag("CBlockInfo"); }

CoverWriter& CoverWriter::count(uint16_t n) {
  count_ = n;
  return *this;
}

std::vector<uint8_t> CoverWriter::bytes() const {
  std::vector<uint8_t> b = out_;
  // count_ is -1 until count() is called, so even 0 can be forced as the count. The patch goes
  // into a copy, which leaves the writer ready for more objects.
  uint16_t n = static_cast<uint16_t>(count_ >= 0 ? count_ : objects_);
  b[kCountOffset] = n & 0xFF;
  b[kCountOffset + 1] = n >> 8;
  return b;
}

std::string CoverWriter::string() const {
  std::vector<uint8_t> b = bytes();
  return std::string(b.begin(), b.end());
}

void CoverWriter::save(const std::filesystem::path& p) const {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  std::string s = string();
  f.write(s.data(), static_cast<std::streamsize>(s.size()));
}

}  // namespace qv::test
