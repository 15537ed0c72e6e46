// Property values between the provider's book and MAPI's structures, and restrictions.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "book.h"

namespace qv::mapi {

using PropMap = std::map<ULONG, Value>;  // by property id

// The value that a column tag selects from props: the property with the tag's id, when the tag's
// type is PT_UNSPECIFIED or the property's own type. nullopt when there is none.
const Value* select_prop(const PropMap& props, ULONG tag);

// Writes one value into *out for `tag`, its variable part allocated "more" on `base`; a missing
// property becomes PT_ERROR with MAPI_E_NOT_FOUND.
HRESULT put_value(const PropMap& props, ULONG tag, SPropValue* out, void* base);

// A fresh MAPIAllocateBuffer array of the values for `tags` (every property, in id order, when
// tags is null). *missing tells whether some tag found no property.
HRESULT props_out(const PropMap& props, const SPropTagArray* tags, ULONG* count, LPSPropValue* out,
                  bool* missing);

// A value a caller passed in: PT_LONG, PT_STRING8 or PT_BINARY within the limits; else the
// problem's SCODE.
std::optional<Value> value_in(const SPropValue& pv, SCODE* problem);

// A restriction, copied out of the caller's structure.
struct Restriction {
  ULONG rt = RES_AND;
  ULONG op = 0;  // relop, fuzzy level or bitmask relation
  ULONG tag = 0;
  ULONG mask = 0;
  Value value;
  std::vector<Restriction> children;
};

// MAPI_E_TOO_COMPLEX for kinds the provider does not evaluate (and deeper than 64 levels),
// MAPI_E_INVALID_PARAMETER for malformed ones.
HRESULT compile_restriction(const SRestriction& in, Restriction* out, int depth = 0);
bool matches(const Restriction& r, const PropMap& props);

}  // namespace qv::mapi
