// Last-error values are per thread.
#include <gtest/gtest.h>

#include <thread>

#include "kernel/errors.h"

// A new thread starts at ERROR_SUCCESS, and the error it sets leaves the first thread's value
// alone; join orders the checks after both.
TEST(LastError, IsPerThread) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  DWORD seen_in_other = 1234;
  std::thread t([&] {
    seen_in_other = GetLastError();
    SetLastError(ERROR_ACCESS_DENIED);
  });
  t.join();
  EXPECT_EQ(seen_in_other, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}
