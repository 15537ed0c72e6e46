// Property values out to MAPI buffers and in from callers; restrictions copied and evaluated.
#include "values.h"

#include <cstring>

#include "mapi/buffers.h"

namespace qv::mapi {

// Carries property values between a PropMap and MAPI's structures, and evaluates restrictions over
// a PropMap. Outward, props_out allocates one array and has put_value fill its slots, chaining
// strings and binaries to that array so that they share its lifetime. Inward, value_in checks and
// copies a caller's value; compile_restriction uses it to build a tree that no longer points into
// the caller's memory. matches then walks that tree, so it needs one that compiled with success:
// it relies on the child counts and value types checked there. Lookups on both sides go through
// select_prop.
const Value* select_prop(const PropMap& props, ULONG tag) {
  auto it = props.find(PROP_ID(tag));
  if (it == props.end()) return nullptr;
  ULONG want = PROP_TYPE(tag);
  if (want != PT_UNSPECIFIED && want != it->second.type) return nullptr;
  return &it->second;
}

HRESULT put_value(const PropMap& props, ULONG tag, SPropValue* out, void* base) {
  std::memset(out, 0, sizeof *out);
  const Value* v = select_prop(props, tag);
  if (!v) {
    out->ulPropTag = CHANGE_PROP_TYPE(tag, PT_ERROR);
    out->Value.err = MAPI_E_NOT_FOUND;
    return S_OK;
  }
  // The tag goes out with the stored type, not the requested one: a request for 0x30010000
  // (PT_UNSPECIFIED) that finds a PT_STRING8 property comes back as 0x3001001E.
  out->ulPropTag = PROP_TAG(v->type, PROP_ID(tag));
  if (v->type == PT_LONG) {
    out->Value.l = v->number;
    return S_OK;
  }
  void* block = nullptr;
  ULONG size = static_cast<ULONG>(v->bytes.size() + (v->type == PT_STRING8 ? 1 : 0));
  SCODE sc = MAPIAllocateMore(size ? size : 1, base, &block);
  if (FAILED(sc)) return sc;
  std::memcpy(block, v->bytes.data(), v->bytes.size());
  if (v->type == PT_STRING8) {
    out->Value.lpszA = static_cast<LPSTR>(block);
  } else {
    out->Value.bin.cb = static_cast<ULONG>(v->bytes.size());
    out->Value.bin.lpb = static_cast<LPBYTE>(block);
  }
  return S_OK;
}

HRESULT props_out(const PropMap& props, const SPropTagArray* tags, ULONG* count, LPSPropValue* out,
                  bool* missing) {
  std::vector<ULONG> want;
  if (tags) {
    want.assign(tags->aulPropTag, tags->aulPropTag + tags->cValues);
  } else {
    // Tags rebuilt from the map carry the stored types, so put_value finds a property for each and
    // *missing stays false.
    for (const auto& [id, v] : props) want.push_back(PROP_TAG(v.type, id));
  }
  *missing = false;
  void* block = nullptr;
  // An empty request still allocates one element, so the caller gets a block to free along with a
  // count of 0.
  SCODE sc = MAPIAllocateBuffer(static_cast<ULONG>(sizeof(SPropValue) * (want.empty() ? 1 : want.size())), &block);
  if (FAILED(sc)) return sc;
  auto* values = static_cast<LPSPropValue>(block);
  for (size_t i = 0; i < want.size(); ++i) {
    // Variable parts hang on block, so freeing it after a failure also releases the values already
    // copied; *out and *count are then left unwritten.
    HRESULT hr = put_value(props, want[i], &values[i], block);
    if (FAILED(hr)) {
      MAPIFreeBuffer(block);
      return hr;
    }
    // put_value answers S_OK for a missing property, so the tag it wrote is the only sign of it
    // here.
    if (PROP_TYPE(values[i].ulPropTag) == PT_ERROR) *missing = true;
  }
  *count = static_cast<ULONG>(want.size());
  *out = values;
  return S_OK;
}

std::optional<Value> value_in(const SPropValue& pv, SCODE* problem) {
  Value v;
  v.type = PROP_TYPE(pv.ulPropTag);
  *problem = S_OK;
  switch (v.type) {
    case PT_LONG:
      v.number = pv.Value.l;
      return v;
    case PT_STRING8: {
      // Leaving the switch by break ends in MAPI_E_INVALID_PARAMETER, here and for the binary
      // case.
      if (!pv.Value.lpszA) break;
      // The scan stops one byte past the limit, which tells a text of exactly kMaxValueBytes
      // (accepted) from a longer one without walking to a distant terminator.
      size_t n = strnlen(pv.Value.lpszA, kMaxValueBytes + 1);
      if (n > kMaxValueBytes) {
        *problem = MAPI_E_STRING_TOO_LONG;
        return std::nullopt;
      }
      v.bytes.assign(pv.Value.lpszA, n);
      return v;
    }
    case PT_BINARY:
      if (pv.Value.bin.cb > kMaxValueBytes) {
        *problem = MAPI_E_TOO_BIG;
        return std::nullopt;
      }
      if (pv.Value.bin.cb && !pv.Value.bin.lpb) break;
      v.bytes.assign(reinterpret_cast<const char*>(pv.Value.bin.lpb), pv.Value.bin.cb);
      return v;
    default:
      *problem = MAPI_E_INVALID_TYPE;
      return std::nullopt;
  }
  *problem = MAPI_E_INVALID_PARAMETER;
  return std::nullopt;
}

namespace {

// <0, 0, >0; texts ignore ASCII case, binaries compare bytewise.
int compare_values(const Value& a, const Value& b) {
  // Compared rather than subtracted, since a difference such as -2147483648 - 1 would overflow.
  if (a.type == PT_LONG) return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
  if (a.type == PT_STRING8) return compare_text_nocase(a.bytes, b.bytes);
  return a.bytes.compare(b.bytes);
}

// Folds ASCII capitals alone, 'A' (65) to 'a' (97); bytes above 0x7F stay as they are.
std::string fold(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

}  // namespace

HRESULT compile_restriction(const SRestriction& in, Restriction* out, int depth) {
  // The root is depth 0, so a node at depth 64 still compiles and one at 65 is refused. This
  // bounds the recursion here and in matches.
  if (depth > 64) return MAPI_E_TOO_COMPLEX;
  out->rt = in.rt;
  auto compile_children = [&](ULONG count, const SRestriction* list) -> HRESULT {
    if (count && !list) return MAPI_E_INVALID_PARAMETER;
    // Sized before the loop: the recursion fills a child in place, and growing the vector
    // meanwhile would invalidate its address.
    out->children.resize(count);
    for (ULONG i = 0; i < count; ++i) {
      HRESULT hr = compile_restriction(list[i], &out->children[i], depth + 1);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  };
  auto take_value = [&](const SPropValue* pv) -> HRESULT {
    if (!pv) return MAPI_E_INVALID_PARAMETER;
    SCODE problem;
    auto v = value_in(*pv, &problem);
    if (!v) return problem;
    out->value = std::move(*v);
    return S_OK;
  };
  switch (in.rt) {
    case RES_AND: return compile_children(in.res.resAnd.cRes, in.res.resAnd.lpRes);
    case RES_OR: return compile_children(in.res.resOr.cRes, in.res.resOr.lpRes);
    case RES_NOT:
      if (!in.res.resNot.lpRes) return MAPI_E_INVALID_PARAMETER;
      return compile_children(1, in.res.resNot.lpRes);
    case RES_CONTENT: {
      ULONG type = PROP_TYPE(in.res.resContent.ulPropTag);
      if (type != PT_STRING8 && type != PT_BINARY) return MAPI_E_TOO_COMPLEX;
      out->tag = in.res.resContent.ulPropTag;
      out->op = in.res.resContent.ulFuzzyLevel;
      HRESULT hr = take_value(in.res.resContent.lpProp);
      // The literal must have the column's type, so that matches compares texts with texts and
      // binaries with binaries.
      if (SUCCEEDED(hr) && out->value.type != type) return MAPI_E_INVALID_PARAMETER;
      return hr;
    }
    case RES_PROPERTY: {
      // Keeps the default branch of the relop switch in matches for RELOP_NE alone.
      if (in.res.resProperty.relop > RELOP_NE) return MAPI_E_TOO_COMPLEX;
      out->tag = in.res.resProperty.ulPropTag;
      out->op = in.res.resProperty.relop;
      HRESULT hr = take_value(in.res.resProperty.lpProp);
      if (SUCCEEDED(hr) && PROP_TYPE(out->tag) != PT_UNSPECIFIED && out->value.type != PROP_TYPE(out->tag))
        return MAPI_E_INVALID_PARAMETER;
      return hr;
    }
    case RES_BITMASK:
      if (PROP_TYPE(in.res.resBitMask.ulPropTag) != PT_LONG) return MAPI_E_TOO_COMPLEX;
      out->tag = in.res.resBitMask.ulPropTag;
      out->op = in.res.resBitMask.relBMR;
      out->mask = in.res.resBitMask.ulMask;
      return S_OK;
    case RES_EXIST:
      out->tag = in.res.resExist.ulPropTag;
      return S_OK;
    default:
      return MAPI_E_TOO_COMPLEX;
  }
}

bool matches(const Restriction& r, const PropMap& props) {
  switch (r.rt) {
    // With no children, AND holds for any row and OR for none.
    case RES_AND:
      for (const auto& c : r.children)
        if (!matches(c, props)) return false;
      return true;
    case RES_OR:
      for (const auto& c : r.children)
        if (matches(c, props)) return true;
      return false;
    case RES_NOT: return !matches(r.children[0], props);
    case RES_EXIST: return select_prop(props, CHANGE_PROP_TYPE(r.tag, PT_UNSPECIFIED)) != nullptr;
    case RES_BITMASK: {
      const Value* v = select_prop(props, r.tag);
      // A row without the property fails both bitmask relations; under RES_NOT it therefore
      // matches.
      if (!v) return false;
      // For a number 6 and mask 4 the result is 4, so zero is false: BMR_EQZ fails and BMR_NEZ
      // holds.
      bool zero = (static_cast<ULONG>(v->number) & r.mask) == 0;
      return r.op == BMR_EQZ ? zero : !zero;
    }
    case RES_CONTENT: {
      const Value* v = select_prop(props, r.tag);
      if (!v) return false;
      bool nocase = (r.op & FL_IGNORECASE) != 0 && v->type == PT_STRING8;
      std::string hay = nocase ? fold(v->bytes) : v->bytes;
      std::string needle = nocase ? fold(r.value.bytes) : r.value.bytes;
      // The low 16 bits choose the kind of match; flags such as FL_IGNORECASE lie above them.
      switch (r.op & 0xFFFF) {
        case FL_SUBSTRING: return hay.find(needle) != std::string::npos;
        // A value shorter than the needle is compared whole and so differs: "Ann" does not match
        // the prefix "Anna". An empty needle matches.
        case FL_PREFIX: return hay.compare(0, needle.size(), needle) == 0;
        default: return hay == needle;
      }
    }
    case RES_PROPERTY: {
      // Looks up by the literal's type, so compare_values gets two values of one type. A property
      // that is absent or of another type fails even RELOP_NE.
      const Value* v = select_prop(props, PROP_TAG(r.value.type, PROP_ID(r.tag)));
      if (!v) return false;
      int c = compare_values(*v, r.value);
      switch (r.op) {
        case RELOP_LT: return c < 0;
        case RELOP_LE: return c <= 0;
        case RELOP_GT: return c > 0;
        case RELOP_GE: return c >= 0;
        case RELOP_EQ: return c == 0;
        default: return c != 0;
      }
    }
  }
  return false;
}

}  // namespace qv::mapi
