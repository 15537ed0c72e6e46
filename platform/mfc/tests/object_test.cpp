// Run-time classes: type tests, base chains, creation by name, schemas.
#include "mfc/object.h"

#include <gtest/gtest.h>

#include "mfc/core.h"

// Exercises the run-time class records that the DECLARE and IMPLEMENT macros attach to four small
// classes. CSquare derives from CShape to give a chain of three, while CPlain and CMade cover the
// dynamic and dynamic-create macros. The tests read the records, walk the base chain, then look
// classes up and create objects by name. CMade must stay unregistered until the last test
// registers it explicitly.
class CShape : public CObject {
  DECLARE_SERIAL(CShape)
 public:
  int m_nSides = 0;
};
IMPLEMENT_SERIAL(CShape, CObject, 1)

class CSquare : public CShape {
  DECLARE_SERIAL(CSquare)
};
// The flag is stored in the same word as the schema number, so m_wSchema reads back as 2 with the
// flag bit, not as plain 2.
IMPLEMENT_SERIAL(CSquare, CShape, 2 | VERSIONABLE_SCHEMA)

class CPlain : public CObject {
  DECLARE_DYNAMIC(CPlain)
};
// Without a serial macro the schema is 0xFFFF, which is how IsSerializable tells such a class
// apart.
IMPLEMENT_DYNAMIC(CPlain, CObject)

class CMade : public CObject {
  DECLARE_DYNCREATE(CMade)
};
IMPLEMENT_DYNCREATE(CMade, CObject)

TEST(RuntimeClass, RecordsNameSizeSchemaAndBaseChain) {
  const CRuntimeClass* c = RUNTIME_CLASS(CSquare);
  EXPECT_STREQ(c->m_lpszClassName, "CSquare");
  EXPECT_EQ(c->m_nObjectSize, static_cast<int>(sizeof(CSquare)));
  EXPECT_EQ(c->m_wSchema, 2u | VERSIONABLE_SCHEMA);
  EXPECT_EQ(c->GetBaseClass(), RUNTIME_CLASS(CShape));
  EXPECT_EQ(RUNTIME_CLASS(CShape)->GetBaseClass(), RUNTIME_CLASS(CObject));
  EXPECT_EQ(RUNTIME_CLASS(CObject)->GetBaseClass(), nullptr);
  EXPECT_EQ(RUNTIME_CLASS(CPlain)->m_wSchema, 0xFFFFu);
}

TEST(RuntimeClass, IsKindOfFollowsTheBaseChainOnly) {
  CSquare square;
  CShape shape;
  EXPECT_TRUE(square.IsKindOf(RUNTIME_CLASS(CSquare)));
  EXPECT_TRUE(square.IsKindOf(RUNTIME_CLASS(CShape)));
  EXPECT_TRUE(square.IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(shape.IsKindOf(RUNTIME_CLASS(CSquare)));
  EXPECT_FALSE(square.IsKindOf(RUNTIME_CLASS(CPlain)));
  // The object is only a CShape, so the checked cast gives null instead of a wrongly typed
  // pointer.
  EXPECT_EQ(DYNAMIC_DOWNCAST(CSquare, static_cast<CObject*>(&shape)), nullptr);
  EXPECT_EQ(DYNAMIC_DOWNCAST(CShape, static_cast<CObject*>(&square)), &square);
  EXPECT_TRUE(square.IsSerializable());
  CPlain plain;
  EXPECT_FALSE(plain.IsSerializable());
}

TEST(RuntimeClass, CreatesSerialClassesByNameOnly) {
  EXPECT_EQ(CRuntimeClass::FromName("CSquare"), RUNTIME_CLASS(CSquare));
  EXPECT_EQ(CRuntimeClass::FromName("csquare"), nullptr);  // names are case-sensitive
  EXPECT_EQ(CRuntimeClass::FromName("CPlain"), nullptr);   // only serializable classes register
  EXPECT_EQ(CRuntimeClass::FromName(nullptr), nullptr);

  // The caller owns the created object, hence the unique_ptr.
  std::unique_ptr<CObject> made(CRuntimeClass::CreateObject("CShape"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetRuntimeClass(), RUNTIME_CLASS(CShape));
  EXPECT_EQ(CRuntimeClass::CreateObject("NoSuchClass"), nullptr);

  // CPlain's macro supplies no way to construct it, so creation gives null; CMade's does, even
  // though its name is not registered.
  EXPECT_EQ(RUNTIME_CLASS(CPlain)->CreateObject(), nullptr);
  std::unique_ptr<CObject> dyn(RUNTIME_CLASS(CMade)->CreateObject());
  ASSERT_NE(dyn, nullptr);
  EXPECT_TRUE(dyn->IsKindOf(RUNTIME_CLASS(CMade)));
}

TEST(RuntimeClass, ExplicitRegistrationMakesAClassFindable) {
  EXPECT_EQ(CRuntimeClass::FromName("CMade"), nullptr);
  AfxClassInit(RUNTIME_CLASS(CMade));
  AfxClassInit(RUNTIME_CLASS(CMade));  // twice is harmless
  EXPECT_EQ(CRuntimeClass::FromName("CMade"), RUNTIME_CLASS(CMade));
}
