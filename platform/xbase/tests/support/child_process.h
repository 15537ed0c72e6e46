// A forked child that runs a body on contexts of its own, talking with the parent through pipes:
// single bytes for steps, numbers for acknowledged writes.
#pragma once

#include <csignal>
#include <cstdint>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qv::xbase::test {

class Child {
 public:
  template <class Body>
  explicit Child(Body body) {
    if (pipe(down_) != 0 || pipe(up_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(down_[1]);
      close(up_[0]);
      body(*this);
      _exit(0);
    }
    // The parent keeps only its own ends, so that a dead child reads as the end of its messages.
    close(down_[0]);
    close(up_[1]);
    down_[0] = up_[1] = -1;
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {down_[0], down_[1], up_[0], up_[1]})
      if (fd >= 0) close(fd);
  }
  // Child side.
  void tell(char c) { (void)!write(up_[1], &c, 1); }
  void acknowledge(std::uint32_t n) { (void)!write(up_[1], &n, sizeof n); }
  char wait() {
    char c = 0;
    (void)!read(down_[0], &c, 1);
    return c;
  }
  // Parent side.
  void go(char c = 'g') { (void)!write(down_[1], &c, 1); }
  char heard() {
    char c = 0;
    (void)!read(up_[0], &c, 1);
    return c;
  }
  // The next number the child sends (false once it ended).
  bool next_number(std::uint32_t& n) { return read(up_[0], &n, sizeof n) == sizeof n; }
  // Everything acknowledged until the child ended (call after exit_status).
  std::vector<std::uint32_t> acknowledged() {
    std::vector<std::uint32_t> out;
    std::uint32_t n = 0;
    while (read(up_[0], &n, sizeof n) == sizeof n) out.push_back(n);
    return out;
  }
  bool started() const { return pid_ > 0; }
  void kill_now() {
    if (pid_ > 0) kill(pid_, SIGKILL);
  }
  int exit_status() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int down_[2] = {-1, -1};
  int up_[2] = {-1, -1};
};

}  // namespace qv::xbase::test
