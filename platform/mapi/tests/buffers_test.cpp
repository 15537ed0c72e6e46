// MAPI buffers: chains freed with their parent, row sets and address lists freed whole. Leaks and
// double frees show under AddressSanitizer.
#include <gtest/gtest.h>

#include <cstring>

#include "mapi/mapi.h"

namespace {

// Checks who owns what among MAPI buffers. MAPIAllocateBuffer starts a chain, MAPIAllocateMore
// adds to it, and freeing the head releases the whole chain. Row sets and address lists are built
// the way their free functions expect: a block for the set and a separate chain for each row. The
// last test pins constants and interface ids to their numeric values.
TEST(MapiBuffers, AllocateMoreIsFreedWithItsParent) {
  void* parent = nullptr;
  ASSERT_EQ(MAPIAllocateBuffer(64, &parent), S_OK);
  const auto* bytes = static_cast<const unsigned char*>(parent);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(bytes[i], 0) << i;
  // Callers place SPropValue arrays at the start of a buffer, so it must be aligned for them.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(parent) % alignof(SPropValue), 0u);
  void* child = nullptr;
  void* grandchild = nullptr;
  ASSERT_EQ(MAPIAllocateMore(10, parent, &child), S_OK);
  // A buffer chained to a chained buffer still belongs to the parent.
  ASSERT_EQ(MAPIAllocateMore(20, child, &grandchild), S_OK);
  std::memset(child, 'x', 10);
  std::memset(grandchild, 'y', 20);
  EXPECT_EQ(MAPIFreeBuffer(child), 0u);  // ignored: goes with the parent
  EXPECT_EQ(MAPIFreeBuffer(parent), 0u);
}

TEST(MapiBuffers, RejectsMissingArguments) {
  // Starts as a non-null value, so the null below proves that the failing call cleared it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(MAPIAllocateMore(8, nullptr, &out), MAPI_E_INVALID_PARAMETER);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(MAPIAllocateBuffer(8, nullptr), MAPI_E_INVALID_PARAMETER);
  EXPECT_EQ(MAPIFreeBuffer(nullptr), 0u);
  FreeProws(nullptr);
  FreePadrlist(nullptr);
}

TEST(MapiBuffers, FreeProwsFreesEveryRowAndTheSet) {
  void* block = nullptr;
  ASSERT_EQ(MAPIAllocateBuffer(static_cast<ULONG>(CbNewSRowSet(3)), &block), S_OK);
  auto* rows = static_cast<LPSRowSet>(block);
  rows->cRows = 3;
  for (ULONG i = 0; i < 3; ++i) {
    // A block of its own, not chained to the set, because FreeProws frees the rows' properties one
    // by one. The text is chained to this block and goes with it.
    void* props = nullptr;
    ASSERT_EQ(MAPIAllocateBuffer(sizeof(SPropValue), &props), S_OK);
    void* text = nullptr;
    ASSERT_EQ(MAPIAllocateMore(6, props, &text), S_OK);
    // Copies 5 bytes, the four letters and the terminator.
    std::memcpy(text, "name", 5);
    rows->aRow[i].cValues = 1;
    rows->aRow[i].lpProps = static_cast<LPSPropValue>(props);
    rows->aRow[i].lpProps[0].ulPropTag = PR_DISPLAY_NAME;
    rows->aRow[i].lpProps[0].Value.lpszA = static_cast<LPSTR>(text);
  }
  FreeProws(rows);

  ASSERT_EQ(MAPIAllocateBuffer(static_cast<ULONG>(CbNewADRLIST(2)), &block), S_OK);
  auto* list = static_cast<LPADRLIST>(block);
  list->cEntries = 2;
  for (ULONG i = 0; i < 2; ++i) {
    void* props = nullptr;
    ASSERT_EQ(MAPIAllocateBuffer(sizeof(SPropValue), &props), S_OK);
    list->aEntries[i].cValues = 1;
    list->aEntries[i].rgPropVals = static_cast<LPSPropValue>(props);
  }
  FreePadrlist(list);
}

TEST(MapiConstants, HaveTheValuesTheAddressBookUses) {
  // A property tag is the id shifted left by 16 plus the type: 0x3001 and 0x001E give 0x3001001E.
  // The error codes are cast because they are negative as signed numbers.
  const struct {
    ULONG actual, expected;
  } cases[] = {
      {PR_DISPLAY_NAME, 0x3001001E}, {PR_ENTRYID, 0x0FFF0102},     {PR_INSTANCE_KEY, 0x0FF60102},
      {PR_OBJECT_TYPE, 0x0FFE0003},  {PR_DISPLAY_TYPE, 0x39000003}, {fnevTableModified, 0x100},
      {TABLE_CHANGED, 1},            {TABLE_ROW_ADDED, 3},          {TABLE_ROW_DELETED, 4},
      {TABLE_ROW_MODIFIED, 5},       {TABLE_RELOAD, 9},             {MAPI_ABCONT, 4},
      {MAPI_MAILUSER, 6},            {MAPI_DISTLIST, 8},            {DT_REMOTE_MAILUSER, 6},
      {DT_WAN, 0x40000},             {RELOP_EQ, 4},                 {DIALOG_MODAL, 1},
      {static_cast<ULONG>(MAPI_E_USER_CANCEL), 0x80040113},
      {static_cast<ULONG>(E_NOINTERFACE), 0x80004002},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << std::hex << c.expected;
  EXPECT_EQ(IID_IMAPITable.Data1, 0x00020301u);
  EXPECT_EQ(IID_IUnknown.Data4[0], 0xC0);
}

}  // namespace
