// The coded bits of saved fax rows, checked against a plain coder here that walks each row pixel
// by pixel and spells every code out from ITU-T T.4's tables: runs that start and end on every
// side of a 64-pixel word, rows all white or all black, alternating pixels, widths that are not a
// whole number of bytes or words, and runs long enough for the longest make-up code, several
// times over. Every picture is saved both ways round (a set bit black, and a set bit white).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fax_files.h"
#include "gdi_fixture.h"
#include "g3_encoder.h"
#include "imaging/imaging.h"

namespace {

// T.4 terminating codes, runs 0 to 63.
const char* const kWhiteTerminating[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100",
};
const char* const kBlackTerminating[64] = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111",
};
// T.4 make-up codes, runs 64 to 1728 in steps of 64.
const char* const kWhiteMakeup[27] = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011",
};
const char* const kBlackMakeup[27] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",
    "000000110100",  "000000110101",  "0000001101100", "0000001101101", "0000001001010",
    "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
    "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
    "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101",
};
// T.4 make-up codes of both colours, runs 1792 to 2560 in steps of 64.
const char* const kExtendedMakeup[13] = {
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111",
};
const char* const kEol = "000000000001";

std::string run_code(int run, bool black) {
  std::string bits;
  for (; run >= 2560 + 64; run -= 2560) bits += kExtendedMakeup[12];
  const char* const* makeup = black ? kBlackMakeup : kWhiteMakeup;
  const char* const* terminating = black ? kBlackTerminating : kWhiteTerminating;
  if (const int step = run / 64; step > 0) bits += step <= 27 ? makeup[step - 1] : kExtendedMakeup[step - 28];
  return bits + terminating[run % 64];
}

// The page's rows, each an EOL and then its runs from the first pixel on, white first.
std::string reference_bits(int width, int height, const std::function<bool(int, int)>& black) {
  std::string bits;
  for (int y = 0; y < height; ++y) {
    bits += kEol;
    bool colour = false;
    int run = 0;
    for (int x = 0; x < width; ++x) {
      if (black(x, y) != colour) {
        bits += run_code(run, colour);
        colour = !colour;
        run = 0;
      }
      ++run;
    }
    bits += run_code(run, colour);
  }
  return bits;
}

// Bits as bytes, the first the top bit, the last byte filled with zero bits.
std::vector<uint8_t> packed(const std::string& bits) {
  std::vector<uint8_t> bytes((bits.size() + 7) / 8);
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i] == '1') bytes[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  return bytes;
}

class G3Rows : public qv::test::GdiTest {
 protected:
  void SetUp() override {
    GdiTest::SetUp();
    std::filesystem::create_directories(root_.drive_c());
  }
  // The strip a saved page holds, the set bits black or (when `set_is_white`) white.
  std::vector<uint8_t> saved(int width, int height, const std::function<bool(int, int)>& black, bool set_is_white) {
    IMGIMAGE image;
    EXPECT_EQ(ImgCreate(&image, width, height, 1), IMG_SUCCESS);
    EXPECT_EQ(ImgAllocate(&image, IMG_ALLOC_ZEROED), IMG_SUCCESS);
    if (set_is_white) std::swap(image.Palette[0], image.Palette[1]);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (black(x, y) != set_is_white) image.pPixels[y * image.nBytesPerLine + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    EXPECT_EQ(ImgSaveFile("C:\\rows.tif", &image, IMG_FORMAT_FAX_G3, 1, 0), IMG_SUCCESS);
    ImgFree(&image);
    return qv::test::read_strip(root_.drive_c() / "rows.tif");
  }
};

TEST(G3Reference, SpellsRunsAsTheTablesDo) {
  // The plain coder itself, on rows small enough to code by hand.
  auto stripes = [](int x, int) { return x >= 2 && x < 5; };  // white 2, black 3, white 4
  EXPECT_EQ(reference_bits(9, 1, stripes), std::string(kEol) + "0111" + "10" + "1011");
  auto black_first = [](int x, int) { return x < 1; };  // white 0, black 1, white 69 (64 + 5)
  EXPECT_EQ(reference_bits(70, 1, black_first), std::string(kEol) + "00110101" + "010" + "11011" + "1100");
  // 2560 + 2560 + 70 white: the longest make-up code twice, then 64 + 6.
  EXPECT_EQ(reference_bits(5190, 1, [](int, int) { return false; }),
            std::string(kEol) + "000000011111" + "000000011111" + "11011" + "1110");
  EXPECT_EQ(packed("1010000011"), (std::vector<uint8_t>{0xA0, 0xC0}));
}

struct RowCase {
  const char* name;
  int width;
  std::function<bool(int, int)> black;
};

// Rows that reach every path of the coder: runs across and along its words, make-up codes, single
// pixels, every run length.
std::vector<RowCase> row_cases() {
  auto lcg = [](int x, int y) {
    unsigned v = static_cast<unsigned>(x) * 2654435761u ^ static_cast<unsigned>(y + 1) * 40503u;
    v ^= v >> 13;
    return (v * 2246822519u >> 28) < 5;
  };
  // A white run and a black one of each length in turn, from one pixel up.
  auto every_length = [](int x, int) {
    int length = 1, at = 0;
    while (x >= at + 2 * length) {
      at += 2 * length;
      ++length;
    }
    return x >= at + length;
  };
  return {
      {"all white, one pixel", 1, [](int, int) { return false; }},
      {"all black, one pixel", 1, [](int, int) { return true; }},
      {"all white, a word less one", 63, [](int, int) { return false; }},
      {"all black, a word", 64, [](int, int) { return true; }},
      {"all white, a word and one", 65, [](int, int) { return false; }},
      {"all white, a fax row", 1728, [](int, int) { return false; }},
      {"all black, not whole bytes", 1723, [](int, int) { return true; }},
      {"all white, one long make-up code", 2600, [](int, int) { return false; }},
      {"all white, one long make-up code and 64", 2624, [](int, int) { return false; }},
      {"all black, one long make-up code and 64", 2624, [](int, int) { return true; }},
      {"all black, long make-up codes thrice", 7800, [](int, int) { return true; }},
      {"alternating from white", 1728, [](int x, int) { return x % 2 == 1; }},
      {"alternating from black", 1723, [](int x, int) { return x % 2 == 0; }},
      {"alternating from the row's phase", 131, [](int x, int y) { return (x + y) % 2 == 1; }},
      {"alternating, then white", 200, [](int x, int) { return x < 150 && x % 2 == 1; }},
      {"single pixels at the words' edges", 257,
       [](int x, int) { return x == 0 || x == 63 || x == 64 || x == 127 || x == 128 || x == 191 || x == 256; }},
      {"runs across words", 330,
       [](int x, int y) { return (x >= 60 + y && x < 70) || (x >= 120 && x < 200 - y) || x >= 255 + y; }},
      {"runs of every length to 50", 2600, every_length},
      {"runs of every length to 94, a wide row", 9000, every_length},
      {"black runs past 2624 in a wide row", 6000, [](int x, int y) { return x >= 100 + y && x < 2900 + 3 * y; }},
      {"scattered pixels, a fax row", 1728, lcg},
      {"scattered pixels, odd width", 2011, lcg},
      {"a few pixels a word", 1000, [](int x, int y) { return (x * 37 + y * 11) % 97 < 2; }},
  };
}

TEST_F(G3Rows, SavedRowsHoldTheCodesOfTheirRuns) {
  for (const RowCase& c : row_cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> expected = packed(reference_bits(c.width, 3, c.black));
    for (bool set_is_white : {false, true}) {
      SCOPED_TRACE(set_is_white ? "a set bit white" : "a set bit black");
      EXPECT_EQ(saved(c.width, 3, c.black, set_is_white), expected);
    }
  }
}

TEST(G3Coders, BothBuildsCodeEveryRowAsTheTablesDo) {
  // The processor picks one build when the program starts; the other is reached only here.
  using qv::imaging::G3Encoder;
  for (const RowCase& c : row_cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> expected = packed(reference_bits(c.width, 3, c.black));
    for (G3Encoder::Build build : {G3Encoder::Build::best, G3Encoder::Build::plain}) {
      SCOPED_TRACE(build == G3Encoder::Build::plain ? "the plain build" : "the best build");
      for (bool clear_is_black : {false, true}) {
        SCOPED_TRACE(clear_is_black ? "a clear bit black" : "a set bit black");
        G3Encoder encoder(build);
        const size_t bytes = static_cast<size_t>(c.width + 7) / 8;
        for (int y = 0; y < 3; ++y) {
          // Bits past the width set, which the coder must pass over.
          std::vector<uint8_t> row(bytes, 0);
          for (int x = 0; x < static_cast<int>(bytes * 8); ++x)
            if (x >= c.width || c.black(x, y) != clear_is_black) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
          encoder.add_row(row, c.width, clear_is_black);
        }
        EXPECT_EQ(encoder.finish(), expected);
      }
    }
  }
}

}  // namespace
