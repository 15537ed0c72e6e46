// The fonts that skins describe, shared: one font per distinct font string, with a reference count.
#include <algorithm>
#include <list>
#include <new>
#include <string>

#include "gdi/objects.h"
#include "internal.h"
#include "qvhelp/qvhelp.h"
#include "text/format.h"

using namespace qvhelp::detail;

namespace {

struct CachedFont {
  HFONT font;
  int references;
  std::string key;  // the skin's font string, whole
};

// Fonts are made and released on the host's user-interface thread; the cache takes no lock and
// lives as long as the library.
std::list<CachedFont>& cache() {
  static std::list<CachedFont> fonts;
  return fonts;
}

// "Face,height,width,escapement,orientation,weight,italic,underline,strike-out,charset,
// out precision,clip precision,quality,pitch and family"; NULL when it is not one.
HFONT create_font(const std::string& spec) {
  size_t comma = 0;
  while (comma < spec.size() && spec[comma] != ',') comma += char_size(spec.c_str() + comma);
  if (comma >= spec.size() || comma >= LF_FACESIZE) return nullptr;
  const std::string face = spec.substr(0, comma);
  int height = 0, width = 0, escapement = 0, orientation = 0, weight = 0;
  DWORD italic = 0, underline = 0, strike_out = 0, charset = 0, out_precision = 0, clip_precision = 0, quality = 0,
        pitch_and_family = 0;
  if (qv::text::scan(spec.c_str() + comma + 1, "%d,%d,%d,%d,%d,%lu,%lu,%lu,%lu,%lu,%lu,%lu,%lu", &height, &width,
                     &escapement, &orientation, &weight, &italic, &underline, &strike_out, &charset, &out_precision,
                     &clip_precision, &quality, &pitch_and_family) != 13)
    return nullptr;
  return CreateFontA(height, width, escapement, orientation, weight, italic, underline, strike_out, charset,
                     out_precision, clip_precision, quality, pitch_and_family, face.c_str());
}

}  // namespace

HFONT WINAPI qvhelpCreateCpiFont(UINT nStringId) {
  std::string spec;
  {
    Library library(qvhelpLoadCPIResources());
    if (!library || !load_string(library.get(), nStringId, spec)) return nullptr;
  }
  for (CachedFont& cached : cache()) {
    if (cached.key == spec) {
      ++cached.references;
      return cached.font;
    }
  }
  HFONT font = create_font(spec);
  if (!font) return nullptr;
  try {
    cache().push_back({font, 1, spec});
  } catch (const std::bad_alloc&) {
    DeleteObject(font);
    return nullptr;
  }
  return font;
}

BOOL WINAPI qvhelpDestroyCpiFont(HFONT hFont) {
  auto& fonts = cache();
  const auto it = std::find_if(fonts.begin(), fonts.end(), [&](const CachedFont& f) { return f.font == hFont; });
  if (it == fonts.end()) return FALSE;
  if (--it->references > 0) return TRUE;
  fonts.erase(it);
  return DeleteObject(hFont);
}
