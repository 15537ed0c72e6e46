// Exceptions: heap objects deleted by their handler, the macro forms, causes and messages.
#include "mfc/exceptions.h"

#include <gtest/gtest.h>

#include "kernel/errors.h"
#include "mfc/app.h"

namespace {

// Counts live instances, to show who deletes a caught exception.
class CCountedException : public CUserException {
 public:
  // Goes up in the constructor and down in the destructor. Every test that throws this class has
  // to bring it back to 0, or the next one starts from a wrong count.
  static int s_live;
  CCountedException() { ++s_live; }
  ~CCountedException() override { --s_live; }
};
int CCountedException::s_live = 0;

}  // namespace

TEST(Exceptions, CatchMacrosDeleteTheExceptionAtTheEndOfTheBlock) {
  bool caught = false;
  // Exceptions are thrown as pointers to heap objects, so leaving the handler does not free them
  // by itself; the macros have to.
  TRY { throw new CCountedException; }
  CATCH(CUserException, e) {
    caught = e->IsKindOf(RUNTIME_CLASS(CUserException));
    // Inside the block the object must still be alive. Results needed later are copied out, as
    // caught is, because e is gone after END_CATCH.
    EXPECT_EQ(CCountedException::s_live, 1);
  }
  END_CATCH
  EXPECT_TRUE(caught);
  EXPECT_EQ(CCountedException::s_live, 0);
}

TEST(Exceptions, ThrowLastPassesTheSameObjectOnUndeleted) {
  CException* outer = nullptr;
  try {
    TRY { throw new CCountedException; }
    // THROW_LAST leaves the block with the exception still in flight, so the deletion at the end
    // of CATCH_ALL must be skipped. Otherwise the outer handler would receive a dangling pointer.
    CATCH_ALL(e) { THROW_LAST(); }
    END_CATCH_ALL
  } catch (CException* e) {
    outer = e;
  }
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(CCountedException::s_live, 1);
  // The plain C++ handler has no macro to clean up, so the test deletes the object itself.
  outer->Delete();
  EXPECT_EQ(CCountedException::s_live, 0);
}

TEST(Exceptions, AndCatchPicksTheMatchingHandler) {
  // The value tells the outcomes apart: 0 means no handler ran, 1 the file handler, 2 the archive
  // handler with the right cause, and 3 the archive handler with another cause.
  int which = 0;
  TRY { AfxThrowArchiveException(CArchiveException::badSchema, "CALL.LOG"); }
  CATCH(CFileException, e) { which = 1; }
  AND_CATCH(CArchiveException, e) {
    which = e->m_cause == CArchiveException::badSchema ? 2 : 3;
    EXPECT_EQ(e->m_strFileName, "CALL.LOG");
  }
  END_CATCH
  EXPECT_EQ(which, 2);
}

TEST(Exceptions, MemoryExceptionIsPreallocatedAndSurvivesDelete) {
  CException* first = nullptr;
  CException* second = nullptr;
  try { AfxThrowMemoryException(); } catch (CMemoryException* e) { first = e; e->Delete(); }
  try { AfxThrowMemoryException(); } catch (CMemoryException* e) { second = e; e->Delete(); }
  // Both throws hand out one shared object, so no memory has to be allocated when it has run out.
  // Delete must leave that object intact, which is why its message can still be read below.
  EXPECT_EQ(first, second);
  char text[64];
  EXPECT_TRUE(second->GetErrorMessage(text, sizeof text));
}

TEST(Exceptions, OsErrorsMapToFileCauses) {
  struct Case { LONG os; int cause; };
  // The last row stands for codes without a cause of their own: they become generic, while
  // NO_ERROR becomes none.
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, CFileException::fileNotFound},
      {ERROR_PATH_NOT_FOUND, CFileException::badPath},
      {ERROR_TOO_MANY_OPEN_FILES, CFileException::tooManyOpenFiles},
      {ERROR_ACCESS_DENIED, CFileException::accessDenied},
      {ERROR_SHARING_VIOLATION, CFileException::sharingViolation},
      {ERROR_LOCK_VIOLATION, CFileException::lockViolation},
      {ERROR_DISK_FULL, CFileException::diskFull},
      {ERROR_HANDLE_EOF, CFileException::endOfFile},
      {ERROR_NEGATIVE_SEEK, CFileException::badSeek},
      {NO_ERROR, CFileException::none},
      {ERROR_BROKEN_PIPE, CFileException::generic},
  };
  for (const Case& c : cases) EXPECT_EQ(CFileException::OsErrorToException(c.os), c.cause) << c.os;
  try {
    // Translates the code for m_cause and also keeps the original in m_lOsError, so a handler can
    // use either.
    CFileException::ThrowOsError(ERROR_SHARING_VIOLATION, "C:\\LOG\\CALL.LOG");
  } catch (CFileException* e) {
    EXPECT_EQ(e->m_cause, CFileException::sharingViolation);
    EXPECT_EQ(e->m_lOsError, ERROR_SHARING_VIOLATION);
    e->Delete();
  }
}

TEST(Exceptions, ErrorMessagesNameTheFileAndFitTheBuffer) {
  // Lives on the stack, so it is not passed to Delete.
  CFileException e(CFileException::fileNotFound, ERROR_FILE_NOT_FOUND, "A.DBF");
  char text[64];
  ASSERT_TRUE(e.GetErrorMessage(text, sizeof text));
  EXPECT_STREQ(text, "A.DBF was not found.");
  // Room for five characters and the NUL: the message is cut to fit, stays terminated, and the
  // call still reports success.
  char small[6];
  ASSERT_TRUE(e.GetErrorMessage(small, sizeof small));
  EXPECT_STREQ(small, "A.DBF");
  CUserException user;
  // A user exception has no text of its own, and FALSE tells the caller not to use the buffer.
  EXPECT_FALSE(user.GetErrorMessage(text, sizeof text));
}

TEST(Exceptions, ReportErrorGoesToTheMessageBoxHandler) {
  std::string shown;
  // Stands in for the message box. It returns IDRETRY for any type but MB_OK, so the result also
  // shows that ReportError passed its type on.
  auto previous = qv::mfc::set_message_box_handler([&](LPCTSTR text, LPCTSTR, UINT type, UINT) {
    shown = text;
    return type == MB_OK ? IDOK : IDRETRY;
  });
  CArchiveException e(CArchiveException::endOfFile, "COVER.QVP");
  EXPECT_EQ(e.ReportError(MB_RETRYCANCEL), IDRETRY);
  EXPECT_EQ(shown, "An attempt was made to access COVER.QVP past its end.");
  // The handler refers to the local variable shown, so the previous one must be back before the
  // test returns.
  qv::mfc::set_message_box_handler(previous);
}
