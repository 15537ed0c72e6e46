// Writes cover-page files byte by byte from their documented layout, without the class
// library's archive, so that tests can check what the library stores and reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qv::test {

struct Pt {
  int32_t x = 0, y = 0;
};
struct Rc {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The common head and the shape fields of rectangles, ellipses, texts and bitmaps.
struct ShapeSpec {
  uint32_t kind = 7;
  double pen_width = 1.0;
  uint32_t pen_style = 0;
  uint32_t fill = 5;       // hollow
  uint32_t shape = 32808;  // plain outline
  Pt start, end;
  Rc bounds;
};

struct TextSpec {
  ShapeSpec shape;
  int32_t height = -16, width = 0, escapement = 0, orientation = 0, weight = 400;
  uint8_t italic = 0, underline = 0, strike_out = 0, charset = 0, out_precision = 0, clip_precision = 0,
          quality = 0, pitch_and_family = 0;
  std::string face = "Arial";
  uint32_t point_size = 12;
  double margin = 0.0;
  std::string text;
  uint32_t text_color = 0;
  uint32_t field_kind = 50;
  uint32_t align = 0;
};

class CoverWriter {
 public:
  // The signature, the three header values and (patched by bytes()) the object count.
  CoverWriter(uint32_t width = 1728, uint32_t height = 2200, uint32_t header = 0x00010000);

  // The tag of an object of that class: a new-class record the first time, else 0x8000 | index.
  CoverWriter& tag(const std::string& class_name, uint16_t schema = 0);

  CoverWriter& byte(uint8_t v);
  CoverWriter& word(uint16_t v);
  CoverWriter& dword(uint32_t v);
  CoverWriter& dbl(double v);
  CoverWriter& point(Pt p);
  CoverWriter& rect(Rc r);
  CoverWriter& str(const std::string& s);  // the archive's string form
  CoverWriter& raw(const std::vector<uint8_t>& bytes);

  // Whole objects, tag included.
  CoverWriter& line(uint32_t kind, double pen_width, uint32_t pen_style, Pt start, Pt end, Rc bounds,
                    uint32_t color);
  CoverWriter& poly(uint32_t kind, double pen_width, uint32_t pen_style, const std::vector<Pt>& points,
                    uint8_t flag, uint32_t color);
  CoverWriter& shape(const std::string& class_name, const ShapeSpec& s);  // CRectInfo, CEllipseInfo
  CoverWriter& text(const TextSpec& t);
  CoverWriter& bitmap(const ShapeSpec& s, uint32_t mode, uint8_t flag, const std::string& file_name);
  CoverWriter& block();

  // The object count written is the number of objects tagged unless set here.
  CoverWriter& count(uint16_t n);
  std::vector<uint8_t> bytes() const;
  std::string string() const;
  void save(const std::filesystem::path& p) const;

 private:
  void shape_fields(const ShapeSpec& s);

  std::vector<uint8_t> out_;
  std::map<std::string, uint32_t> classes_;
  uint32_t next_index_ = 1;
  int objects_ = 0;
  int count_ = -1;
};

}  // namespace qv::test
