// The demo host as its users run it: the binary started as a child process on a temporary root,
// its output and exit code checked, and the files it leaves read back.
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <ctime>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <spawn.h>
#include <sstream>
#include <string>
#include <set>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "pdf_tools.h"
#include "temp_root.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A normal run takes well under a second (a few under the sanitizers); this only catches a hang.
constexpr auto kRunLimit = std::chrono::seconds(120);

struct Outcome {
  int exit_code = -1;  // -1 when killed
  bool timed_out = false;
  std::string out, err;
};

// One qvhost process with its output in files; `env` entries are added to the environment.
class Host {
 public:
  Host(const fs::path& logs, const std::vector<std::string>& args, const std::vector<std::string>& env = {},
       const fs::path& cwd = {}, int* stdout_pipe = nullptr)
      : out_(logs / ("out-" + std::to_string(++count_))), err_(logs / ("err-" + std::to_string(count_))) {
    std::vector<std::string> argv_text = {QVHOST_PATH};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("QUORVANE_ROOT=", 0) != 0) env_text.push_back(entry);
    }
    env_text.insert(env_text.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipe_fds[2] = {-1, -1};
    if (stdout_pipe && ::pipe(pipe_fds) == 0) {
      posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
      posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
      posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    if (posix_spawn(&pid_, QVHOST_PATH, &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pipe_fds[1] >= 0) ::close(pipe_fds[1]);
    if (stdout_pipe) *stdout_pipe = pipe_fds[0];
  }

  void kill_now() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
  }

  // Waits until `deadline`, then kills the host.
  Outcome wait(Clock::time_point deadline) {
    Outcome outcome;
    int status = 0;
    while (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() >= deadline) {
        outcome.timed_out = true;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (pid_ > 0 && WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
    pid_ = -1;
    outcome.out = qv::test::read_file(out_);
    outcome.err = qv::test::read_file(err_);
    return outcome;
  }

 private:
  static inline int count_ = 0;
  fs::path out_, err_;
  pid_t pid_ = -1;
};

Outcome run(const fs::path& logs, const std::vector<std::string>& args, const std::vector<std::string>& env = {},
            const fs::path& cwd = {}) {
  return Host(logs, args, env, cwd).wait(Clock::now() + kRunLimit);
}

std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(part) != std::string::npos) found.push_back(line);
  return found;
}

std::string failures(const Outcome& o) {
  std::string text;
  for (const auto& line : lines_with(o.out, "FAILED")) text += line + "\n";
  return text;
}

std::vector<fs::path> spooled(const fs::path& root) {
  std::vector<fs::path> jobs;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(root / "spool" / "PDF Printer", ec))
    if (entry.path().extension() == ".pdf") jobs.push_back(entry.path());
  return jobs;
}

class Qvhost : public ::testing::Test {
 protected:
  fs::path root() const { return temp_.path() / "root"; }
  fs::path install() const { return root() / "drive_c" / "QUORVANE"; }
  fs::path logs() const { return temp_.path(); }
  qv::test::TempRoot temp_;
};

TEST_F(Qvhost, DemoRunsEveryRoadOnAFreshRootAndTheSecondRunFindsTheFirst) {
  const Outcome first = run(logs(), {"demo", root().string()});
  ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
  EXPECT_EQ(failures(first), "") << first.err;
  EXPECT_NE(first.out.find("roads run: setup, qvhelp, telclass, contactbook, contactbook service, contactbook property dialog, contactbook import and export, phonelog, incoming calls, faxutil, faxutil driver, phonelog window, contactbook phone list\n"), std::string::npos);
  EXPECT_NE(first.out.find("every step succeeded"), std::string::npos);
  EXPECT_NE(first.out.find("1-800-FLOWERS dials as 18003569377 (11 characters)"), std::string::npos);
  EXPECT_NE(first.out.find("CALL.LOG read back: 2 call(s)"), std::string::npos);
  // The main road: a known caller named, an unknown one added, each call logged under the name.
  for (const char* line : {"  FindPersonByPhone: the caller is Ada Lovelace (PERSON_ID 1)\n",
                           "  read back from CALL.LOG: call 3 from 8003569377, \"Ada Lovelace\"\n",
                           "  nobody had the number: added to the address book, now Ann Example (PERSON_ID 5)\n",
                           "  read back from CALL.LOG: call 4 from +1 (206) 555-0199, \"Ann Example\"\n",
                           "  CanWeDialThisNumber: Ada Lovelace's default number (800) FLOWERS: dialable\n",
                           "    command 100: Babbage, Charles (PERSON_ID 2)\n    command 101: Lovelace, Ada (PERSON_ID 1)\n"})
    EXPECT_NE(first.out.find(line), std::string::npos) << line;
  EXPECT_TRUE(fs::exists(install() / "COVER.TIF"));
  // The window the road opened has its picture, and the line names it.
  const fs::path picture = root() / "screens" / "dialing-properties.png";
  EXPECT_GT(fs::exists(picture) ? fs::file_size(picture) : 0u, 1000u);
  EXPECT_NE(first.out.find("picture of the window: " + picture.string()), std::string::npos);
  // The log window listed the calls of the simulator's line (the two of the call log's road and
  // the two identified on the main road), as its rows show them.
  EXPECT_NE(first.out.find("the window lists 4 of the log's 4 call(s)"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("    Grace Hopper | 5550199 | "), std::string::npos) << first.out;
  const fs::path log_picture = root() / "screens" / "call-log.png";
  EXPECT_GT(fs::exists(log_picture) ? fs::file_size(log_picture) : 0u, 1000u);
  // The property dialog's picture, and the number typed into its masked edit stored in the row.
  const fs::path dialog = root() / "screens" / "property-dialog-person.png";
  EXPECT_GT(fs::exists(dialog) ? fs::file_size(dialog) : 0u, 1000u);
  EXPECT_NE(first.out.find("after: NUM_CTRY1 \"1\", NUM_AREA1 \"503\", NUM_1 \"555-0142\", HNUM_ARA1 \"503\", "
                           "HNUM_1 \"5550142\""),
            std::string::npos)
      << first.out;

  // The persons as a user entered them: one number each, its country code in its own slot, the
  // other slots empty; their names as the printed book gives them.
  EXPECT_NE(first.out.find("  person 2, Charles Babbage of Difference Works: number +44 (20) 7946 0000; notes "
                           "\"Met at the demo\"\n    printed as \"Babbage, Charles\" by last name and company; "
                           "\"Charles Babbage\" by first name\n"),
            std::string::npos)
      << first.out;
  {
    const std::string book_file = qv::test::read_file(install() / "EXPORT" / "BOOK.TXT");
    EXPECT_NE(book_file.find("\"Charles\",\"Babbage\",\"\",\"Difference Works\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"44\",\"20\","
                             "\"7946 0000\",\"\",\"\",\"\""),
              std::string::npos)
        << book_file;
    EXPECT_EQ(book_file.find("\"1\",\"\",\"\",\"1\""), std::string::npos) << "a country code in an empty slot: " << book_file;
  }
  // The call log's calls in words, and its callback's lines.
  EXPECT_NE(first.out.find("  call 1, incoming, 1 activity icon: Name \"Ada Lovelace\", Number \"5550100\", "),
            std::string::npos)
      << first.out;
  EXPECT_EQ(first.out.find("[image"), std::string::npos) << first.out;
  // The service's trees name the kinds of entry in words, not by their icons' numbers.
  EXPECT_NE(first.out.find("    Pioneers (group)\n      Hopper, Grace\n"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("    Difference Works (company)\n"), std::string::npos) << first.out;
  EXPECT_EQ(first.out.find("(image "), std::string::npos) << first.out;
  // The fax images the driver handed over are deleted once looked at; the summary names the files
  // the run made.
  EXPECT_NE(first.out.find("    done with them: both deleted again\n"), std::string::npos) << first.out;
  for (const char* made : {"the faxed document (text) ", "the fax registration record "})
    EXPECT_NE(first.out.find(std::string("    ") + made), std::string::npos) << made;

  // The book went out to a delimited file and came back into a fresh table, every person of it.
  EXPECT_NE(first.out.find("  4 persons went out to C:\\QUORVANE\\EXPORT\\BOOK.TXT\n"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("  4 persons came back into C:\\QUORVANE\\EXPORT\\FRESH\\ADDRESS.DBF\n"),
            std::string::npos);
  // Both wizards' steps with their delimiter frames, and the print dialog, have their pictures.
  for (const char* name : {"export-wizard-file.png", "export-wizard-columns.png", "import-wizard-delimiters.png",
                           "import-wizard-columns.png", "entry-print-dialog.png"}) {
    const fs::path step = root() / "screens" / name;
    EXPECT_GT(fs::exists(step) ? fs::file_size(step) : 0u, 1000u) << name;
  }

  // The cover page's fax image was printed: the line names the job's file and its pages.
  // The call list and the address book printed as jobs of their own.
  auto jobs = spooled(root());
  ASSERT_EQ(jobs.size(), 3u);
  std::sort(jobs.begin(), jobs.end(), [](const fs::path& a, const fs::path& b) {
    return qv::test::pdf_info(a)["Title"] < qv::test::pdf_info(b)["Title"];
  });
  // The phone list: a person chosen, another dialled; the whole book printed, one person a page.
  for (const char* line : {"  chosen: PERSON_ID 4, Alan Turing of Difference Works\n",
                           "  the simulator placed the call to +1 (503) 555-0142 (dialled 15035550142); hanging up\n",
                           "  the address book printed: 5 page(s), one person a page\n"})
    EXPECT_NE(first.out.find(line), std::string::npos) << line;
  auto book = qv::test::pdf_info(jobs[0]);
  EXPECT_EQ(book["Title"], "Address Book");
  EXPECT_EQ(book["Pages"], "5");
  EXPECT_NE(first.out.find(jobs[0].string()), std::string::npos);
  EXPECT_GT(fs::exists(root() / "screens" / "phone-list.png") ? fs::file_size(root() / "screens" / "phone-list.png") : 0u,
            1000u);
  EXPECT_NE(first.out.find("printed on \"PDF Printer\": " + jobs[1].string() + ", 1 page(s)"), std::string::npos);
  auto info = qv::test::pdf_info(jobs[1]);
  EXPECT_EQ(info["Pages"], "1");
  EXPECT_EQ(info["Title"], "C:\\QUORVANE\\COVER.TIF");
  EXPECT_NE(first.out.find("call list printed on \"PDF Printer\": " + jobs[2].string() + ", 1 page(s)"),
            std::string::npos);
  const std::string list = qv::test::pdf_text(jobs[2]);
  EXPECT_NE(list.find("Grace Hopper"), std::string::npos) << list;
  EXPECT_NE(list.find("Page 1"), std::string::npos) << list;

  // A host killed inside the import road leaves the address table switched to the fresh one; the
  // next host sets it back before any road reads the book.
  {
    const fs::path hive = root() / "system.reg";
    std::string text = qv::test::read_file(hive);
    const std::string section = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnex Corporation\\Quorvane\\Contactbook]\n";
    const size_t at = text.find(section);
    ASSERT_NE(at, std::string::npos) << text;
    text.insert(at + section.size(), "\"Address Database\"=\"C:\\\\QUORVANE\\\\EXPORT\\\\FRESH\\\\ADDRESS.DBF\"\n");
    std::ofstream(hive, std::ios::binary | std::ios::trunc) << text;
  }
  const Outcome second = run(logs(), {"demo", root().string()});
  ASSERT_EQ(second.exit_code, 0) << second.out << second.err;
  EXPECT_NE(second.out.find("the address table switched by a host killed in the import road set back"),
            std::string::npos)
      << second.out;
  EXPECT_EQ(qv::test::read_file(root() / "system.reg").find("Address Database"), std::string::npos);
  EXPECT_NE(second.out.find("the platform root was set up by an earlier run; setup skipped"), std::string::npos);
  EXPECT_EQ(second.out.find("\n== setup"), std::string::npos);
  EXPECT_NE(second.out.find("roads run: qvhelp, telclass, contactbook, contactbook service, contactbook property dialog, contactbook import and export, phonelog, incoming calls, faxutil, faxutil driver, phonelog window, contactbook phone list\n"), std::string::npos);
  EXPECT_NE(second.out.find("found from an earlier run: a set-up root; 5 person(s) in ADDRESS; 4 call(s) in "
                            "CALL.LOG (cleared); 3 printed job(s) in spool/\n"),
            std::string::npos)
      << second.out;
  // The persons are written once (two by the tables' road, two more by the service's, the unknown
  // caller by the main road); the call log starts again from its three calls.
  EXPECT_EQ(lines_with(second.out, "  person ").size(), 5u);
  EXPECT_NE(second.out.find("  FindPersonByPhone: the caller is Ann Example (PERSON_ID 5)\n"), std::string::npos);
  EXPECT_NE(second.out.find("CALL.LOG read back: 2 call(s)"), std::string::npos);
  EXPECT_EQ(spooled(root()).size(), 6u);
  // Two runs leave no fax image of the driver's behind.
  std::vector<std::string> images;
  for (const auto& entry : fs::directory_iterator(install() / "DATA"))
    if (entry.path().filename().string().rfind("DRV", 0) == 0) images.push_back(entry.path().filename().string());
  EXPECT_TRUE(images.empty()) << images.front();
}

TEST_F(Qvhost, ArgumentErrorsGetOneLineAndExitTwo) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* out;  // "" when nothing is printed there
    const char* err;
  } cases[] = {
      {{"--help"}, 0, "usage: qvhost setup [--repair] [ROOT]", ""},
      {{"-h"}, 0, "usage: qvhost setup [--repair] [ROOT]", ""},
      {{"demo", "--help"}, 0, "usage: qvhost setup [--repair] [ROOT]", ""},
      {{}, 2, "", "usage: qvhost setup [--repair] [ROOT]"},
      {{"demo", ""}, 2, "", "qvhost: the platform root is an empty path (qvhost --help shows the usage)\n"},
      {{"frobnicate"}, 2, "", "qvhost: unknown command \"frobnicate\" (qvhost --help shows the usage)\n"},
      {{"demo", "--fast", "x"}, 2, "", "qvhost: unknown option \"--fast\" for demo (qvhost --help shows the usage)\n"},
      {{"demo", "--repair", "x"}, 2, "", "qvhost: unknown option \"--repair\" for demo"},
      {{"demo", "a", "b"}, 2, "", "qvhost: one platform root at most, 2 given (qvhost --help shows the usage)\n"},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& a : c.args) label += "[" + a + "]";
    const Outcome o = run(logs(), c.args, {}, temp_.path());
    EXPECT_EQ(o.exit_code, c.exit_code) << label << o.err;
    EXPECT_EQ(o.out.rfind(c.out, 0), 0u) << label << o.out;
    EXPECT_EQ(o.err.rfind(c.err, 0), 0u) << label << o.err;
    if (c.exit_code == 2 && !c.args.empty()) {
      EXPECT_EQ(lines_with(o.err, "").size(), 1u) << label << o.err;
    }
  }
  // No argument error made a root.
  EXPECT_FALSE(fs::exists(temp_.path() / "demo"));
  EXPECT_FALSE(fs::exists(temp_.path() / "x"));
}

TEST_F(Qvhost, RootIsTheArgumentElseQuorvaneRootElseDemoInTheCurrentDirectory) {
  const fs::path cwd = temp_.path() / "cwd";
  fs::create_directories(cwd);
  const fs::path from_env = temp_.path() / "env-root";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    fs::path root;
  } cases[] = {
      {{"setup", "relative"}, {"QUORVANE_ROOT=" + from_env.string()}, cwd / "relative"},
      {{"setup"}, {"QUORVANE_ROOT=" + from_env.string()}, from_env},
      {{"setup"}, {"QUORVANE_ROOT="}, cwd / "demo"},
      {{"setup"}, {}, cwd / "demo"},
  };
  for (const auto& c : cases) {
    fs::remove_all(c.root);
    const Outcome o = run(logs(), c.args, c.env, cwd);
    EXPECT_EQ(o.exit_code, 0) << c.root << o.out << o.err;
    EXPECT_EQ(o.out.rfind("platform root: " + c.root.string() + "\n", 0), 0u) << o.out;
    EXPECT_TRUE(fs::exists(c.root / "system.reg")) << c.root;
  }
}

TEST_F(Qvhost, FailuresNameTheFileAndTheReasonAndNothingIsClaimedThatDidNotHappen) {
  struct Case {
    const char* name;
    void (*damage)(const fs::path& install);
    std::string failure;        // the FAILED line begins so (%I the install directory, %R the root)
    std::vector<std::string> absent;  // lines that must not be printed
    std::string kept = "";            // a damaged file, relative to the root, that must stay as it was
  } cases[] = {
      {"install directory is a file",
       [](const fs::path& install) { qv::test::write_file(install, "not a directory"); },
       "FAILED: create the directory %I: The file or object already exists. (error 183)",
       {"installed "}},
      {"address table damaged",
       [](const fs::path& install) { qv::test::write_file(install / "DATA" / "ADDRESS.DBF", std::string(600, 'x')); },
       "FAILED: open or create the table %I/DATA/ADDRESS.DBF: the table, its memo file or its index is cut short, "
       "inconsistent or not a dBASE file (dBASE code -20)",
       {"  person "}},
      {"skin library damaged",
       [](const fs::path& install) { qv::test::write_file(install / "CORVELA.DLL", "not a module"); },
       "FAILED: translate 1-800-FLOWERS with the skin \"Corvel Advanced\" (%I/CORVELA.DLL): The file is not a valid program or library for this system. (error 193)",
       {"1-800-FLOWERS dials as"}},
      {"call log cannot be replaced",
       [](const fs::path& install) {
         fs::remove(install / "DATA" / "CALL.LOG");
         fs::create_directories(install / "DATA" / "CALL.LOG");
       },
       "FAILED: record the incoming call and save %I/DATA/CALL.LOG: Access was denied. (error 5)",
       {"CALL.LOG read back", "    callback: added"}},
      {"MAPI address book empty",
       [](const fs::path& install) { qv::test::write_file(install.parent_path().parent_path() / "mapiab.txt", ""); },
       "FAILED: a MAPI session on the provider: %R/mapiab.txt: empty (0 bytes): the entries it held are lost",
       {"the MAPI address book from"},
       "mapiab.txt"},
      {"product resource library cut short",
       [](const fs::path& install) {
         const std::string bytes = qv::test::read_file(install / "QVRES.DLL");
         qv::test::write_file(install / "QVRES.DLL", bytes.substr(0, bytes.size() / 2));
       },
       "FAILED: format the date and time: the product resource library %I/QVRES.DLL: resource ",
       {"now: "}},
      {"call log resource library cut short",
       [](const fs::path& install) {
         const std::string bytes = qv::test::read_file(install / "CALLLOG.DLL");
         qv::test::write_file(install / "CALLLOG.DLL", bytes.substr(0, 500));
       },
       "FAILED: open the log window (View): the call log's resource library %I/CALLLOG.DLL: resource ",
       {"call list exported"}},
      {"fax installer library damaged",
       [](const fs::path& install) { qv::test::write_file(install / "DATA" / "QVINST32.DLL", "garbage"); },
       "FAILED: InstallFaxApplication: the fax installer library %I/DATA/QVINST32.DLL: ",
       {"client id \"Quorvane Demo\" installed"}},
      {"no program prints text files",
       [](const fs::path& install) {
         // A hand edit (or a flipped bit) renames the text files' print verb.
         const fs::path machine = install.parent_path().parent_path() / "system.reg";
         std::string hive = qv::test::read_file(machine);
         const std::string verb = "\\txtfile\\shell\\print]";
         ASSERT_NE(hive.find(verb), std::string::npos);
         hive.replace(hive.find(verb), verb.size(), "\\txtfile\\shell\\psint]");
         qv::test::write_file(machine, hive);
       },
       "FAILED: GenerateFaxImages: no program is registered to print C:\\QUORVANE\\DATA\\FAXMEMO.TXT: "
       "HKEY_CLASSES_ROOT\\txtfile\\shell\\print has neither a \"Handler\" nor a command (the machine's settings, "
       "%R/system.reg)",
       {"on the fax printer: fax image"}},
      {"telephony settings empty",
       [](const fs::path& install) {
         qv::test::write_file(install.parent_path().parent_path() / "tapi" / "simulator.ini", "");
       },
       "FAILED: write the telephony simulator's settings: %R/tapi/simulator.ini: empty (0 bytes): the devices, "
       "locations and cards it held are lost; it is kept",
       {"telephony simulator: line"},
       "tapi/simulator.ini"},
      {"telephony card numbers empty",
       [](const fs::path& install) {
         qv::test::write_file(install.parent_path().parent_path() / "tapi" / "cardnumbers.ini", "");
       },
       "FAILED: read the telephony simulator's settings: %R/tapi/cardnumbers.ini: empty (0 bytes): the calling "
       "cards' numbers it held are lost; it is kept",
       {"telephony simulator: line"},
       "tapi/cardnumbers.ini"},
  };
  for (const auto& c : cases) {
    fs::remove_all(root());
    if (std::string(c.name) != "install directory is a file") {
      ASSERT_EQ(run(logs(), {"demo", root().string()}).exit_code, 0) << c.name;
    }
    c.damage(install());
    const std::string kept = c.kept.empty() ? "" : qv::test::read_file(root() / c.kept);
    const Outcome o = run(logs(), {"demo", root().string()});
    EXPECT_EQ(o.exit_code, 1) << c.name << o.out;
    std::string expected = c.failure;
    if (const size_t at = expected.find("%I"); at != std::string::npos) expected.replace(at, 2, install().string());
    if (const size_t at = expected.find("%R"); at != std::string::npos) expected.replace(at, 2, root().string());
    if (!c.kept.empty()) { EXPECT_EQ(qv::test::read_file(root() / c.kept), kept) << c.name; }
    const auto failed = lines_with(o.out, "FAILED");
    ASSERT_FALSE(failed.empty()) << c.name << o.out;
    EXPECT_EQ(failed[0].rfind("  " + expected, 0), 0u) << c.name << ": " << failed[0];
    EXPECT_NE(o.out.find("step(s) failed:"), std::string::npos) << c.name;
    for (const auto& line : c.absent) EXPECT_EQ(o.out.find(line), std::string::npos) << c.name << ": " << line;
  }
}

TEST_F(Qvhost, ADamagedCallLogIsKeptAndTheDemoSaysWhereAndWhy) {
  ASSERT_EQ(run(logs(), {"demo", root().string()}).exit_code, 0);
  const fs::path log = install() / "DATA" / "CALL.LOG";
  const std::string damaged = qv::test::read_file(log).substr(0, 40);  // cut inside its first call
  qv::test::write_file(log, damaged);
  const Outcome o = run(logs(), {"demo", root().string()});
  EXPECT_EQ(o.exit_code, 0) << o.out;
  EXPECT_NE(o.out.find("the log: C:\\QUORVANE\\DATA\\CALL.LOG could not be read whole (it ends inside its call 1; "
                       "0 calls read): kept as C:\\QUORVANE\\DATA\\CALL.LOG.unread-1"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(qv::test::read_file(install() / "DATA" / "CALL.LOG.unread-1"), damaged);
}

TEST_F(Qvhost, OutputReachesAPipeLineByLineWhileTheHostWaitsForTheRootLock) {
  fs::create_directories(root());
  const int lock = ::open((root() / "qvhost.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  int pipe_fd = -1;
  Host host(logs(), {"demo", root().string()}, {}, {}, &pipe_fd);
  ASSERT_GE(pipe_fd, 0);
  // The host prints that it waits; the line reaches the pipe while the host keeps waiting.
  std::string seen;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  ::fcntl(pipe_fd, F_SETFL, O_NONBLOCK);
  while (seen.find("waiting for another qvhost on this root") == std::string::npos && Clock::now() < deadline) {
    char buffer[512];
    const ssize_t n = ::read(pipe_fd, buffer, sizeof buffer);
    if (n > 0) seen.append(buffer, static_cast<size_t>(n));
    else std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(seen.rfind("platform root: " + root().string() + "\n", 0), 0u) << seen;
  EXPECT_NE(seen.find("waiting for another qvhost on this root (" + (root() / "qvhost.lock").string() + ")\n"),
            std::string::npos)
      << seen;
  // Once the lock is free the host goes on and finishes.
  ::close(lock);
  ::fcntl(pipe_fd, F_SETFL, 0);
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fd, buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<size_t>(n));
  ::close(pipe_fd);
  const Outcome o = host.wait(Clock::now() + kRunLimit);
  EXPECT_EQ(o.exit_code, 0) << seen << o.err;
  EXPECT_NE(seen.find("every step succeeded"), std::string::npos) << seen;
}

// Several hosts started at once on one fresh root, many times: each finishes in time without a
// failed step, and what they leave is what one host alone leaves.
TEST_F(Qvhost, HostsStartedTogetherOnAFreshRootAllFinishAndAgree) {
  constexpr int kHosts = 4;
  // QV_CRASH_RUNS sets how many hosts run in all, for longer runs.
  const char* runs_setting = std::getenv("QV_CRASH_RUNS");
  const int runs = runs_setting && std::atoi(runs_setting) > 0 ? std::atoi(runs_setting) : 3 * kHosts;
  const int rounds = std::max(1, runs / kHosts);

  const fs::path alone = temp_.path() / "alone";
  ASSERT_EQ(run(logs(), {"demo", alone.string()}).exit_code, 0);
  const fs::path data[] = {"DATA/CALL.LOG", "COVERS/SAMPLE.QVP", "COVER.TIF", "COVER.BMP", "DATA/ADDRESS.DBF",
                           "DATA/ADDRESS.DBT", "DATA/GROUPINF.DBF", "DATA/GROUPDAT.DBF"};
  // A table's header carries the date of its last change (bytes 1 to 3).
  auto contents = [](const fs::path& file) {
    std::string bytes = qv::test::read_file(file);
    if (file.extension() == ".DBF" && bytes.size() > 4) bytes.replace(1, 3, "   ");
    return bytes;
  };

  for (int round = 0; round < rounds; ++round) {
    const fs::path shared = temp_.path() / ("shared-" + std::to_string(round));
    std::vector<std::unique_ptr<Host>> hosts;
    for (int i = 0; i < kHosts; ++i)
      hosts.push_back(std::make_unique<Host>(logs(), std::vector<std::string>{"demo", shared.string()}));
    const auto deadline = Clock::now() + kRunLimit;
    for (int i = 0; i < kHosts; ++i) {
      const Outcome o = hosts[i]->wait(deadline);
      ASSERT_FALSE(o.timed_out) << "round " << round << ", host " << i << " still running after "
                                << kRunLimit.count() << " s\n" << o.out;
      EXPECT_EQ(o.exit_code, 0) << "round " << round << ", host " << i << "\n" << failures(o) << o.err;
      // Two persons, or four (five) when another host's service road (main road) ran first.
      const size_t persons = lines_with(o.out, "  person ").size();
      EXPECT_TRUE(persons == 2u || persons == 4u || persons == 5u) << "round " << round << ", host " << i << ": " << persons;
      EXPECT_NE(o.out.find("CALL.LOG read back: 2 call(s)"), std::string::npos) << "round " << round << ", host " << i;
    }
    for (const fs::path& file : data)
      EXPECT_EQ(contents(shared / "drive_c" / "QUORVANE" / file), contents(alone / "drive_c" / "QUORVANE" / file))
          << "round " << round << ": " << file;
    // Each host prints the call list, the cover page and the address book.
    EXPECT_EQ(spooled(shared).size(), static_cast<size_t>(3 * kHosts)) << "round " << round;
    if (HasFailure()) break;
  }
}

// A host killed anywhere while it seeds the address book (the tables' two persons, the service's
// two and its group) leaves nothing that keeps a demo person out: the next run writes what is
// missing, and every demo person is there whole, once.
TEST_F(Qvhost, AHostKilledWhileSeedingLeavesEveryDemoPersonWholeAtTheNextRun) {
  ASSERT_EQ(run(logs(), {"demo", root().string()}).exit_code, 0);
  const char* runs_setting = std::getenv("QV_CRASH_RUNS");
  const int runs = runs_setting && std::atoi(runs_setting) > 0 ? std::atoi(runs_setting) : 10;
  const fs::path data = install() / "DATA";
  for (int i = 0; i < runs; ++i) {
    SCOPED_TRACE("kill " + std::to_string(i));
    for (const char* table : {"ADDRESS", "GROUPINF", "GROUPDAT"})
      for (const char* ext : {".DBF", ".DBT", ".MDX"}) fs::remove(data / (std::string(table) + ext));
    // The kill comes from 0 to about 40 ms after the tables are open: across both seedings.
    int pipe_fd = -1;
    Host host(logs(), {"demo", root().string()}, {}, {}, &pipe_fd);
    ASSERT_GE(pipe_fd, 0);
    std::string seen;
    char buffer[4096];
    for (ssize_t n; seen.find("ADDRESS (") == std::string::npos && (n = ::read(pipe_fd, buffer, sizeof buffer)) > 0;)
      seen.append(buffer, static_cast<size_t>(n));
    ASSERT_NE(seen.find("ADDRESS ("), std::string::npos) << seen;
    std::this_thread::sleep_for(std::chrono::microseconds(i * i * 160));
    host.kill_now();
    ::close(pipe_fd);
    host.wait(Clock::now() + kRunLimit);

    // The next run succeeds; the tables' road lists the persons before the service road adds
    // its own, so the run after it shows them all.
    const Outcome after = run(logs(), {"demo", root().string()});
    ASSERT_EQ(after.exit_code, 0) << failures(after) << after.err;
    const Outcome next = run(logs(), {"demo", root().string()});
    ASSERT_EQ(next.exit_code, 0) << failures(next) << next.err;
    EXPECT_EQ(lines_with(next.out, "  person 1, Ada Lovelace of Analytical Engines: number +1 (800) FLOWERS; notes "
                                   "\"Met at the demo\"").size(),
              1u)
        << next.out;
    EXPECT_EQ(lines_with(next.out, "  person 2, Charles Babbage of Difference Works: number +44 (20) 7946 0000; notes "
                                   "\"Met at the demo\"").size(),
              1u)
        << next.out;
    EXPECT_EQ(lines_with(next.out, "  person 3, Grace Hopper of Analytical Engines: number +1 (503) 555-0142").size(), 1u)
        << next.out;
    EXPECT_EQ(lines_with(next.out, "  person 4, Alan Turing of Difference Works: no number").size(), 1u) << next.out;
    EXPECT_EQ(lines_with(next.out, "  person ").size(), 5u) << next.out;
    EXPECT_NE(next.out.find("  group \"Pioneers\":\n    member 1: Ada Lovelace\n    member 3: Grace Hopper\n"),
              std::string::npos)
        << next.out;
    if (HasFailure()) break;
  }
}

// What only a write in progress leaves: temporary files, spool parts, a fax job's empty reservation.
std::vector<std::string> leftovers(const fs::path& root) {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const bool reservation = name.rfind("DRV", 0) == 0 && it->path().extension() == ".TIF" &&
                             it->is_regular_file() && fs::file_size(it->path()) == 0;
    if (name.find(".tmp") != std::string::npos || it->path().extension() == ".part" || reservation)
      found.push_back(fs::relative(it->path(), root).string());
  }
  return found;
}

TEST_F(Qvhost, DemoKilledAnywhereLeavesARootTheNextDemoRunsWhole) {
  // One whole run first: how long a run takes here (the sanitizers are slower).
  const auto start = Clock::now();
  ASSERT_EQ(run(logs(), {"demo", root().string()}).exit_code, 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  std::mt19937 random(20261224);
  const char* runs_setting = std::getenv("QV_CRASH_RUNS");
  const int kills = runs_setting && std::atoi(runs_setting) > 0 ? std::atoi(runs_setting) : 6;
  for (int kill = 0; kill < kills; ++kill) {
    const auto delay = std::chrono::microseconds(
        std::uniform_int_distribution<long>(0, static_cast<long>(whole.count()))(random));
    const Outcome killed = Host(logs(), {"demo", root().string()}).wait(Clock::now() + delay);
    const Outcome next = run(logs(), {"demo", root().string()});
    ASSERT_EQ(next.exit_code, 0) << "after a kill at " << delay.count() << " us\n"
                                 << failures(next) << next.err << "\nthe killed run:\n" << killed.out;
    EXPECT_NE(next.out.find("every step succeeded"), std::string::npos);
    EXPECT_EQ(leftovers(root()), std::vector<std::string>{}) << "after a kill at " << delay.count() << " us";
    EXPECT_NE(next.out.find("default printer afterwards: \"PDF Printer\""), std::string::npos) << next.out;
  }
}

// Telephony settings cut at a line end (their end mark gone) are named and kept, never taken as
// "not set up" and written over; "setup --repair" keeps them as a numbered copy, and the set-up
// after it writes fresh ones.
TEST_F(Qvhost, DamagedTelephonySettingsAreNamedKeptAndMovedAsideByRepair) {
  const struct {
    const char* file;
    const char* end_mark;
    const char* step;  // a root without devices is set up anew; one with them goes on to read them
  } files[] = {{"simulator.ini", "; end of settings", "write"}, {"cardnumbers.ini", "; end of numbers", "read"}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    fs::remove_all(root());
    ASSERT_EQ(run(logs(), {"demo", root().string()}).exit_code, 0);
    const fs::path settings = root() / "tapi" / f.file;
    const std::string whole = qv::test::read_file(settings);
    const size_t last_line = whole.rfind('\n', whole.size() - 2);
    ASSERT_NE(last_line, std::string::npos);
    const std::string cut = whole.substr(0, last_line + 1);
    const std::string problem =
        std::string("cut short: the end mark \"") + f.end_mark + "\" that its head promises is missing";
    qv::test::write_file(settings, cut);
    for (int pass = 1; pass <= 2; ++pass) {
      const Outcome o = run(logs(), {"demo", root().string()});
      EXPECT_EQ(o.exit_code, 1) << o.out;
      const auto failed = lines_with(o.out, "FAILED");
      ASSERT_FALSE(failed.empty()) << o.out;
      EXPECT_EQ(failed[0], std::string("  FAILED: ") + f.step + " the telephony simulator's settings: " + settings.string() + ": " + problem +
                               "; it is kept: \"qvhost setup --repair\" moves it aside for fresh settings")
          << "pass " << pass;
      EXPECT_EQ(qv::test::read_file(settings), cut) << "pass " << pass;
    }
    const Outcome repair = run(logs(), {"setup", "--repair", root().string()});
    EXPECT_EQ(repair.exit_code, 0) << failures(repair) << repair.out;
    EXPECT_NE(repair.out.find(settings.string() + " was damaged (" + problem + "): moved to " + settings.string() +
                              ".damaged-1"),
              std::string::npos)
        << repair.out;
    EXPECT_EQ(repair.out.find("40000000000000"), std::string::npos) << "a card's number shown";
    EXPECT_EQ(qv::test::read_file(settings.string() + ".damaged-1"), cut);
    EXPECT_EQ(fs::status(settings.string() + ".damaged-1").permissions(), fs::status(settings).permissions())
        << "the kept copy has the file's mode";
    EXPECT_EQ(qv::test::read_file(settings), whole) << "set-up wrote the settings afresh";
    const Outcome demo = run(logs(), {"demo", root().string()});
    EXPECT_EQ(demo.exit_code, 0) << failures(demo);
  }
}

// The import road points the service at a fresh table through the registry; where that write
// fails (the hive's lock cannot be taken), the road stops there, naming what failed, and never
// imports into the book itself, which would hold every person twice after it.
TEST_F(Qvhost, AFailedTableSwitchStopsTheImportBeforeItWritesIntoTheBook) {
  ASSERT_EQ(run(logs(), {"demo", root().string()}).exit_code, 0);
  const std::string dbf = (install() / "DATA" / "ADDRESS.DBF").string();
  const std::uintmax_t size = fs::file_size(dbf);
  fs::remove(root() / "system.reg.lock");
  fs::create_directories(root() / "system.reg.lock");
  for (int pass = 1; pass <= 2; ++pass) {
    const Outcome o = run(logs(), {"demo", root().string()});
    EXPECT_EQ(o.exit_code, 1) << o.out;
    EXPECT_EQ(o.out.find("came back"), std::string::npos) << "pass " << pass << ": the import ran\n" << o.out;
    EXPECT_NE(o.out.find("FAILED: point the address table at C:\\QUORVANE\\EXPORT\\FRESH\\ADDRESS.DBF"),
              std::string::npos)
        << "pass " << pass << "\n" << failures(o);
    EXPECT_EQ(fs::file_size(dbf), size) << "pass " << pass << ": the book itself took the import";
  }
  fs::remove(root() / "system.reg.lock");
  const Outcome o = run(logs(), {"demo", root().string()});
  EXPECT_EQ(o.exit_code, 0) << failures(o);
  EXPECT_NE(o.out.find("persons came back into"), std::string::npos) << o.out;
}

TEST_F(Qvhost, SetupRepairsARootWithoutADefaultPrinter) {
  ASSERT_EQ(run(logs(), {"setup", root().string()}).exit_code, 0);
  const fs::path hive = root() / "system.reg";
  auto edit = [&](const std::string& from, const std::string& to) {
    std::string text = qv::test::read_file(hive);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, from.size(), to);
    std::ofstream(hive, std::ios::binary | std::ios::trunc) << text;
  };
  // The PDF printer without the default attribute: it becomes the default again.
  edit("\"Attributes\"=dword:00000044", "\"Attributes\"=dword:00000040");
  const Outcome demo = run(logs(), {"demo", root().string()});
  ASSERT_EQ(demo.exit_code, 0) << failures(demo) << demo.err;
  EXPECT_NE(demo.out.find("printer \"PDF Printer\" (default)"), std::string::npos) << demo.out;
  // No printer at all: the PDF printer is made anew.
  const std::string text = qv::test::read_file(hive);
  const std::string section = "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Print\\Printers\\PDF Printer]";
  const size_t at = text.find(section);
  ASSERT_NE(at, std::string::npos) << text;
  // The section ends at the next one, or at the hive's end mark when it is the last.
  size_t end = text.find("\n[", at + 1);
  if (end == std::string::npos) end = text.find("\n; end of hive", at + 1);
  ASSERT_NE(end, std::string::npos) << text;
  edit(text.substr(at, end + 1 - at), "");
  const Outcome setup = run(logs(), {"setup", root().string()});
  ASSERT_EQ(setup.exit_code, 0) << failures(setup) << setup.err;
  EXPECT_NE(setup.out.find("printer \"PDF Printer\" (default)"), std::string::npos) << setup.out;
}

}  // namespace

namespace {

// A cut or garbled index of each table is made anew from its table (nothing lost), its bytes kept
// as "<index>.unread-1", and the host says so: the summary counts it and never reads "every step
// succeeded" after it; the next run is clean.
TEST_F(Qvhost, ADamagedIndexIsKeptMadeAnewAndCountedInTheSummary) {
  ASSERT_EQ(run(logs(), {"demo", root().string()}).exit_code, 0);
  for (const char* index : {"ADDRESS.MDX", "GROUPDAT.MDX", "GROUPINF.MDX"}) {
    const fs::path file = install() / "DATA" / index;
    std::string bytes = qv::test::read_file(file);
    ASSERT_GT(bytes.size(), 1024u) << index;
    for (std::size_t i = 0; i < 64; ++i) bytes[i] = static_cast<char>(0xA5 ^ i);  // its header garbled
    qv::test::write_file(file, bytes);
    const Outcome o = run(logs(), {"demo", root().string()});
    EXPECT_EQ(o.exit_code, 0) << index << o.out;
    EXPECT_EQ(failures(o), "") << index;
    EXPECT_NE(o.out.find("1 problem(s) reported with the files they concern:"), std::string::npos) << index << o.out;
    EXPECT_EQ(o.out.find("every step succeeded"), std::string::npos) << index;
    EXPECT_NE(o.out.find(file.string() + ": not an index this engine reads"), std::string::npos) << index << o.out;
    EXPECT_NE(o.out.find("kept as " + file.string() + ".unread-1"), std::string::npos) << index << o.out;
    EXPECT_EQ(qv::test::read_file(file.string() + ".unread-1"), bytes) << index;
    const Outcome next = run(logs(), {"demo", root().string()});
    EXPECT_EQ(next.exit_code, 0) << index << next.out;
    EXPECT_NE(next.out.find("every step succeeded"), std::string::npos) << index << next.out;
  }
}

// The bytes of a text as a string table holds it (UTF-16, little-endian).
std::string utf16le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

// A bit flipped inside a resource text that the product fills as a query keeps the module whole
// and parsing: the query made from it (a lost '%', a lost parenthesis, a function name changed)
// once matched the wrong persons or none, and the run failed naming nothing. The text is checked
// against what the code passes before use, the query against the table, and the module is named
// with the string and what is wrong, in both runs.
TEST_F(Qvhost, AResourceTextThatNoLongerFitsItsUseIsNamedWithItsModuleAndId) {
  ASSERT_EQ(run(logs(), {"demo", root().string()}).exit_code, 0);
  const fs::path module = install() / "QVRES.DLL";
  const std::string whole = qv::test::read_file(module);
  struct Case {
    const char* name;
    const char* text;   // where in the module: a text of the string table
    std::size_t at;     // which character of it
    bool high;          // its high byte, else its low
    unsigned char mask;
    const char* said;
  } cases[] = {
      {"a number query's '%' lost", "(TRIM(HNUM_%d) = '%s')", 18, true, 0x10,
       "the string 31008 (\"(TRIM(HNUM_%d) = '?s')\"), which the code fills as a format, is damaged: it reads an "
       "integer where the code gives an integer and a text"},
      {"an area query's ')' lost", "(TRIM(NUM_AREA%d) = '%s')", 16, true, 0x80,
       "the string 31011 makes the query \"(TRIM(NUM_AREA1? = '206')\", which does not parse"},
      {"a number query's TRIM misspelt", "(TRIM(HNUM_%d) = '%s')", 3, false, 0x04,
       "the string 31008 makes the query \"(TRMM(HNUM_1) = '"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t found = whole.find(utf16le(c.text));
    ASSERT_NE(found, std::string::npos);
    std::string bytes = whole;
    bytes[found + 2 * c.at + (c.high ? 1 : 0)] ^= static_cast<char>(c.mask);
    qv::test::write_file(module, bytes);
    for (int pass = 1; pass <= 2; ++pass) {
      const Outcome o = run(logs(), {"demo", root().string()});
      EXPECT_TRUE(o.exit_code == 0 || o.exit_code == 1) << o.err;
      EXPECT_NE(o.err.find("resources: " + module.string() + ": " + c.said), std::string::npos)
          << "pass " << pass << "\n" << o.err << failures(o);
      EXPECT_EQ(qv::test::read_file(module), bytes) << "pass " << pass;
    }
    qv::test::write_file(module, whole);
  }
}

// A page the property dialog makes from a copy of its template (the notes page, 110) whose title
// runs on past the template's end (a bit flipped in its end mark) fails the dialog; the copy's
// fault names the module and the template, as a template read in place would.
TEST_F(Qvhost, APageMadeFromACopyOfADamagedTemplateNamesItsModuleAndTemplate) {
  ASSERT_EQ(run(logs(), {"demo", root().string()}).exit_code, 0);
  const fs::path module = install() / "QVRES.DLL";
  std::string bytes = qv::test::read_file(module);
  // The notes page's template: a plain one without menu, class or title (its 18 fixed bytes, then
  // three empty strings), one edit control, in "MS Sans Serif".
  const std::string fixed_end = std::string("\x00\x00\x00\x00\x00\x00", 6) + utf16le("\x08MS Sans Serif");
  std::size_t at = std::string::npos;
  for (std::size_t from = 0; (from = bytes.find(fixed_end, from)) != std::string::npos; ++from) {
    // Its 18 fixed bytes: WS_CHILD | DS_SETFONT, no extended style, one item, 252 by 68 units.
    if (from >= 18 && bytes.compare(from - 18, 18, std::string("\x40\x00\x00\x40\x00\x00\x00\x00\x01\x00"
                                                              "\x00\x00\x00\x00\xfc\x00\x44\x00", 18)) == 0) {
      at = from + 5;  // the high byte of the title's end mark
      break;
    }
  }
  ASSERT_NE(at, std::string::npos) << "the notes page's template";
  bytes[at] ^= static_cast<char>(0x80);
  qv::test::write_file(module, bytes);
  for (int pass = 1; pass <= 2; ++pass) {
    const Outcome o = run(logs(), {"demo", root().string()});
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_NE(o.out.find("FAILED: CAddressBook::CreatePropertiesDlg"), std::string::npos) << failures(o);
    EXPECT_NE(o.err.find("resources: " + module.string() + ": the dialog template (type 5, name 110, "),
              std::string::npos)
        << "pass " << pass << "\n" << o.err;
    EXPECT_EQ(qv::test::read_file(module), bytes) << "pass " << pass;
  }
}

}  // namespace

// ---- the damage corpus -----------------------------------------------------------------------
//
// A filled root is walked for the files it holds; for each file kind (its path with the digits
// of a name taken out, so the spooled jobs are one kind) and each damage kind, a copy of the root
// with that one file damaged runs `qvhost demo` twice. Every run takes each file kind and each
// damage kind at least once, and a share of the other pairs that rotates with the seed
// (QV_CORPUS_SEED replays one; QV_CORPUS_ALL=1 takes every pair; QV_CORPUS_KIND=<part of a
// path> only the kinds whose path holds it; QV_CORPUS_DAMAGE=<part of a damage's name> only the
// damage kinds whose name holds it).

namespace {

enum class Damage { CutAtRandom, CutAtLineEnd, Empty, FlippedBits, RandomBytes, FirstHalfTwice,
                    FirstHalfTwiceOnPages, HugeHeader, Directory, Immutable };
constexpr Damage kDamages[] = {Damage::CutAtRandom, Damage::CutAtLineEnd, Damage::Empty, Damage::FlippedBits,
                               Damage::RandomBytes, Damage::FirstHalfTwice, Damage::FirstHalfTwiceOnPages,
                               Damage::HugeHeader, Damage::Directory, Damage::Immutable};
// The index files' page: a first half repeated whole pages long leaves every page one that parses.
constexpr std::size_t kIndexPage = 4096;
const char* damage_name(Damage d) {
  switch (d) {
    case Damage::CutAtRandom: return "cut at random";
    case Damage::CutAtLineEnd: return "cut at a line end";
    case Damage::Empty: return "zero length";
    case Damage::FlippedBits: return "flipped bits";
    case Damage::RandomBytes: return "random bytes";
    case Damage::FirstHalfTwice: return "first half repeated";
    case Damage::FirstHalfTwiceOnPages: return "first half repeated on page boundaries";
    case Damage::HugeHeader: return "header fields set huge";
    case Damage::Directory: return "a directory in its place";
    case Damage::Immutable: return "immutable";
  }
  return "?";
}

// FS_IOC_SETFLAGS with FS_IMMUTABLE_FL, as chattr +i does; false where the file system or the
// process's rights do not allow it.
bool set_immutable(const fs::path& file, bool on) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

void clear_immutable(const fs::path& dir) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); ++it)
    if (it->is_regular_file(ec)) set_immutable(it->path(), false);
}

// The damaged bytes of a file (empty optional: this damage does not apply to it).
std::optional<std::string> damaged(const std::string& bytes, Damage d, std::mt19937& rng) {
  auto pick = [&](std::size_t n) { return n ? std::uniform_int_distribution<std::size_t>(0, n - 1)(rng) : 0; };
  switch (d) {
    case Damage::CutAtRandom:
      if (bytes.size() < 2) return std::nullopt;
      return bytes.substr(0, 1 + pick(bytes.size() - 1));
    case Damage::CutAtLineEnd: {
      std::vector<std::size_t> ends;
      for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == '\n') ends.push_back(i + 1);
      if (ends.empty()) return std::nullopt;
      return bytes.substr(0, ends[pick(ends.size())]);
    }
    case Damage::Empty:
      if (bytes.empty()) return std::nullopt;
      return std::string();
    case Damage::FlippedBits: {
      if (bytes.empty()) return std::nullopt;
      std::string out = bytes;
      for (int i = 0; i < 4; ++i) out[pick(out.size())] ^= static_cast<char>(1u << pick(8));
      return out;
    }
    case Damage::RandomBytes: {
      if (bytes.empty()) return std::nullopt;
      std::string out(bytes.size(), '\0');
      for (char& c : out) c = static_cast<char>(pick(256));
      return out;
    }
    case Damage::FirstHalfTwice: {
      if (bytes.size() < 2) return std::nullopt;
      const std::string half = bytes.substr(0, bytes.size() / 2);
      return half + half;
    }
    case Damage::FirstHalfTwiceOnPages: {
      // The other side of the boundary: the half ends where a page ends.
      const std::size_t pages = bytes.size() / 2 / kIndexPage;
      if (pages == 0) return std::nullopt;
      const std::string half = bytes.substr(0, pages * kIndexPage);
      return half + half;
    }
    case Damage::HugeHeader: {
      if (bytes.size() < 8) return std::nullopt;
      // Every 32-bit field of the first 64 bytes but the first (a signature, where a file has one).
      std::string out = bytes;
      for (std::size_t at = 4; at + 4 <= std::min<std::size_t>(out.size(), 64); at += 4) out.replace(at, 4, "\xff\xff\xff\x7f");
      return out;
    }
    case Damage::Directory:
    case Damage::Immutable:
      return bytes;
  }
  return std::nullopt;
}

// Where the damage lies, for a failure's message: the first few bytes that differ from the file
// as it was, each with the damaged bytes around it (printable ASCII as it is, the rest escaped).
std::string where_damaged(const std::string& was, const std::string& now) {
  std::string out;
  int told = 0;
  for (std::size_t i = 0; i < now.size() && told < 4; ++i) {
    if (i < was.size() && was[i] == now[i]) continue;
    const std::size_t from = i < 16 ? 0 : i - 16;
    out += "  at byte " + std::to_string(i) + ": \"";
    for (std::size_t j = from; j < std::min(now.size(), i + 16); ++j) {
      const unsigned char c = static_cast<unsigned char>(now[j]);
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += c >= 0x20 && c < 0x7f && c != '\\' ? std::string(1, static_cast<char>(c)) : std::string(hex);
    }
    out += "\"\n";
    ++told;
    if (i >= was.size()) break;  // the rest is past the file's old end
  }
  if (now.size() != was.size()) out += "  " + std::to_string(was.size()) + " bytes became " + std::to_string(now.size()) + "\n";
  return out;
}

std::string kind_of(const std::string& relative) {
  std::string kind;
  for (char c : relative) {
    const bool digit = c >= '0' && c <= '9';
    if (!digit) kind += c;
    else if (kind.empty() || kind.back() != '#') kind += '#';
  }
  return kind;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct Listing {
  std::map<std::string, std::string> files;  // relative path -> bytes
};

Listing list_root(const fs::path& root) {
  Listing l;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); ++it)
    if (it->is_regular_file(ec)) l.files[fs::relative(it->path(), root).string()] = qv::test::read_file(it->path());
  return l;
}

bool sanitizer_report(const std::string& err) {
  return err.find("ERROR: AddressSanitizer") != std::string::npos || err.find("runtime error:") != std::string::npos ||
         err.find("ERROR: LeakSanitizer") != std::string::npos;
}

// Pairs the corpus found that are not mended yet, each with what goes wrong; they are left out
// (and said so) until they are, so that the rest holds in every run.
struct OpenPair {
  const char* kind;
  Damage damage;
  const char* why;
};
constexpr std::array<OpenPair, 0> kOpenPairs{};  // none now

const OpenPair* open_pair(const std::string& kind, Damage d) {
  for (const OpenPair& p : kOpenPairs)
    if (kind == p.kind && d == p.damage) return &p;
  return nullptr;
}

// Pairs whose damage can read as data, each with why. They run with every check but one: after a
// run that reported no damage, the damaged bytes need not be kept. A flip that hits a file's
// structure and is found is checked as every other pair is.
// - The dBASE files carry no checksum: a bit flipped inside a row's, a memo's or an index key's
//   bytes is other data, which a later change, updated in place, may write over, as it would a
//   user's edit. (Their structure: header, field descriptors, memo block header, index page header.)
// - The call log's calls carry no checksum either; it is written whole again when it closes.
// - The registry hives are text, editable by hand, with no checksum: a flip that still parses is a
//   hand edit. A key's name matches in any case, the comment above a text value is written anew
//   from the value, and a value the program sets is written over when the hive is written whole.
//   A value that now names another folder fails where it leads, and that failure names the folder,
//   not the hive.
struct DataPair {
  const char* kind;
  Damage damage;
  const char* why;
  bool setting = false;  // the data is settings: a run may fail over them without naming the file
};
constexpr const char* kTableData =
    "a flipped bit inside a row's, a memo's or an index key's data reads as other data (the dBASE files carry no "
    "checksum) and may be written over by a change in place, as a user's edit would be";
constexpr const char* kHiveData =
    "a flipped bit that still parses reads as a hand edit (the hives are text with no checksum): a key's name "
    "matches in any case, a text value's comment is written anew from the value, and a value the program sets is "
    "written over when the hive is written whole";
constexpr const char* kCallData =
    "a flipped bit inside a call's fields reads as other data (the call log carries no checksum), and the log is "
    "written whole again when it closes";
constexpr DataPair kDataPairs[] = {
    {"drive_c/QUORVANE/DATA/CALL.LOG", Damage::FlippedBits, kCallData},
    {"drive_c/QUORVANE/DATA/ADDRESS.DBF", Damage::FlippedBits, kTableData},
    {"drive_c/QUORVANE/DATA/GROUPDAT.DBF", Damage::FlippedBits, kTableData},
    {"drive_c/QUORVANE/DATA/GROUPINF.DBF", Damage::FlippedBits, kTableData},
    {"drive_c/QUORVANE/DATA/ADDRESS.DBT", Damage::FlippedBits, kTableData},
    {"drive_c/QUORVANE/DATA/ADDRESS.MDX", Damage::FlippedBits, kTableData},
    {"drive_c/QUORVANE/DATA/GROUPDAT.MDX", Damage::FlippedBits, kTableData},
    {"drive_c/QUORVANE/DATA/GROUPINF.MDX", Damage::FlippedBits, kTableData},
    {"system.reg", Damage::FlippedBits, kHiveData, true},
    {"user.reg", Damage::FlippedBits, kHiveData, true},
};

const DataPair* data_pair(const std::string& kind, Damage d) {
  for (const DataPair& p : kDataPairs)
    if (kind == p.kind && d == p.damage) return &p;
  return nullptr;
}

}  // namespace

TEST_F(Qvhost, DamageCorpusEveryFileKindTimesEveryDamageKind) {
  const fs::path filled = temp_.path() / "filled";
  ASSERT_EQ(run(logs(), {"demo", filled.string()}).exit_code, 0);
  // A second clean run: the files it writes (their time of change moves) are the demo's own
  // output, made anew on every run, which it may replace whole.
  const Listing before = list_root(filled);
  std::map<std::string, fs::file_time_type> written_at;
  for (const auto& [path, bytes] : before.files) written_at[path] = fs::last_write_time(filled / path);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const Outcome clean = run(logs(), {"demo", filled.string()});
  ASSERT_EQ(clean.exit_code, 0) << clean.out;
  const Listing after = list_root(filled);
  // The user's own data that every run changes is no output: the call log, written whole after a
  // merge, keeps its damage as a copy. (The address table, changed in place, is not yet asked.)
  const std::set<std::string> users_data = {"drive_c/QUORVANE/DATA/CALL.LOG"};
  std::set<std::string> rewritten;
  for (const auto& [path, bytes] : after.files) {
    auto it = before.files.find(path);
    if ((it == before.files.end() || it->second != bytes || fs::last_write_time(filled / path) != written_at[path]) &&
        !users_data.contains(kind_of(path)))
      rewritten.insert(kind_of(path));
  }
  // The output's damaged bytes are not looked for after a run: their own tests sweep them.
  std::string anew;
  for (const std::string& kind : rewritten) anew += " " + kind;
  std::printf("damage corpus: a clean run writes these anew, so a run is not asked to keep their damage:%s\n",
              anew.c_str());

  std::map<std::string, std::vector<std::string>> kinds;  // kind -> its files
  for (const auto& [path, bytes] : after.files) kinds[kind_of(path)].push_back(path);
  ASSERT_GT(kinds.size(), 20u);
  std::set<std::string> every_kind;  // what a clean run leaves, whichever kinds are damaged
  for (const auto& [kind, files] : kinds) every_kind.insert(kind);
  // QV_CORPUS_KIND=<part of a path> takes the kinds whose path holds it, to replay one file's pairs.
  if (const char* only = std::getenv("QV_CORPUS_KIND"))
    std::erase_if(kinds, [&](const auto& k) { return k.first.find(only) == std::string::npos; });
  ASSERT_FALSE(kinds.empty());

  // Whether this file system lets a file be made immutable here.
  bool immutable_works = false;
  {
    const fs::path probe = temp_.path() / "immutable-probe";
    qv::test::write_file(probe, "x");
    immutable_works = set_immutable(probe, true);
    set_immutable(probe, false);
  }
  if (!immutable_works)
    std::printf("damage corpus: \"immutable\" is left out: this file system or process cannot set the immutable flag\n");

  unsigned seed = static_cast<unsigned>(std::time(nullptr) / 3600);
  if (const char* s = std::getenv("QV_CORPUS_SEED")) seed = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
  const bool all = std::getenv("QV_CORPUS_ALL") != nullptr;
  std::printf("damage corpus: seed %u (QV_CORPUS_SEED=%u replays it)\n", seed, seed);
  std::mt19937 rng(seed);

  std::vector<Damage> damages;
  const char* only_damage = std::getenv("QV_CORPUS_DAMAGE");
  for (Damage d : kDamages)
    if ((d != Damage::Immutable || immutable_works) &&
        (!only_damage || std::string(damage_name(d)).find(only_damage) != std::string::npos))
      damages.push_back(d);
  ASSERT_FALSE(damages.empty());
  // Each kind with the damage kind its turn gives it, and each damage kind on the kind its turn
  // gives it; then one more pair of every few, as the seed picks.
  std::vector<std::pair<std::string, Damage>> pairs;
  std::vector<std::string> kind_names;
  for (const auto& [kind, files] : kinds) kind_names.push_back(kind);
  std::set<std::pair<std::string, int>> chosen;
  auto add = [&](const std::string& kind, Damage d) {
    if (chosen.insert({kind, static_cast<int>(d)}).second) pairs.emplace_back(kind, d);
  };
  for (std::size_t i = 0; i < std::max(kind_names.size(), damages.size()); ++i)
    add(kind_names[(i + seed) % kind_names.size()], damages[(i + seed / 7) % damages.size()]);
  const std::size_t covering = pairs.size();
  for (const std::string& kind : kind_names)
    for (Damage d : damages)
      if (all || rng() % 8 == 0) add(kind, d);
  // The pairs past those that cover every kind run while the budget lasts (QV_CORPUS_SECONDS,
  // 30 by default), so a slower build takes fewer of them.
  int budget = 30;
  if (const char* s = std::getenv("QV_CORPUS_SECONDS")) budget = std::atoi(s);
  const auto started = Clock::now();

  int index = 0;
  for (std::size_t n = 0; n < pairs.size(); ++n) {
    const auto& [kind, d] = pairs[n];
    if (!all && n >= covering && Clock::now() - started > std::chrono::seconds(budget)) break;
    if (const OpenPair* open = open_pair(kind, d)) {
      std::printf("damage corpus: %s (%s) is left out, not mended yet: %s\n", kind.c_str(), damage_name(d), open->why);
      continue;
    }
    const auto& files = kinds[kind];
    const std::string relative = files[rng() % files.size()];
    const std::string original = after.files.at(relative);
    const auto bytes = damaged(original, d, rng);
    if (!bytes) continue;
    const std::string what = relative + " (" + damage_name(d) + ", seed " + std::to_string(seed) + ")";
    SCOPED_TRACE(what);
    const fs::path root = temp_.path() / ("case-" + std::to_string(++index));
    fs::copy(filled, root, fs::copy_options::recursive);
    const fs::path file = root / relative;
    if (d == Damage::Directory) {
      fs::remove(file);
      fs::create_directories(file);
    } else {
      qv::test::write_file(file, *bytes);
      if (d == Damage::Immutable) {
        ASSERT_TRUE(set_immutable(file, true));
      }
    }
    const Listing start = list_root(root);
    std::string first_failures;
    for (int pass = 1; pass <= 2; ++pass) {
      const Outcome o = run(logs(), {"demo", root.string()});
      EXPECT_FALSE(o.timed_out) << "pass " << pass << " hung";
      EXPECT_TRUE(o.exit_code == 0 || o.exit_code == 1) << "pass " << pass << " ended by a signal\n" << o.err;
      EXPECT_FALSE(sanitizer_report(o.err)) << "pass " << pass << "\n" << o.err;
      const std::string said = lower(o.out + o.err);
      // A run that reported no problem found no damage: where damage can read as data, a change
      // may have written over it, as over any data. A table's data that a run failed over is
      // named with its table; a setting that a run failed over is named by where it led (the
      // folder or file it names), not by its hive.
      const bool found_nothing = o.out.find("problem(s) reported") == std::string::npos;
      const DataPair* data = data_pair(kind, d);
      const bool as_data = data && found_nothing && (o.exit_code == 0 || data->setting);
      if (o.exit_code != 0 && !(as_data && data->setting)) {
        EXPECT_NE(said.find(lower(fs::path(relative).filename().string())), std::string::npos)
            << "pass " << pass << " failed without naming the file; the damage was\n"
            << where_damaged(original, *bytes) << failures(o) << o.err;
      }
      // The second run says the same of the damage (its first failure) or succeeds.
      const std::string first_failure = failures(o).substr(0, failures(o).find('\n'));
      if (pass == 1) first_failures = first_failure;
      if (pass == 2 && o.exit_code != 0) {
        EXPECT_EQ(first_failure, first_failures) << "the second run says otherwise";
      }
      const Listing now = list_root(root);
      if (as_data && pass == 1)
        std::printf("damage corpus: %s (%s, seed %u): the run found no damage, so its bytes are not checked as kept: "
                    "%s\n", relative.c_str(), damage_name(d), seed, data->why);
      // The damaged bytes are somewhere in the root still: in place, or in a kept copy. A table,
      // memo or index file is changed in place, row by row: there the flipped bytes themselves
      // stay as they were damaged, whatever else the run wrote.
      if (d != Damage::Directory && !rewritten.contains(kind) && !as_data) {
        bool kept = false;
        for (const auto& [path, content] : now.files) kept = kept || content == *bytes;
        if (!kept && data_pair(kind, d) && now.files.contains(relative)) {
          const std::string& in_place = now.files.at(relative);
          kept = in_place.size() >= bytes->size();
          for (std::size_t i = 0; kept && i < bytes->size(); ++i)
            kept = (*bytes)[i] == original[i] || in_place[i] == (*bytes)[i];
        }
        EXPECT_TRUE(kept) << "pass " << pass << ": the damaged bytes are gone; the damage was\n"
                          << where_damaged(original, *bytes) << o.out;
      }
      for (const auto& [path, content] : now.files) {
        auto was = start.files.find(path);
        const std::size_t limit = (was != start.files.end() ? was->second.size() : 0) +
                                  (after.files.contains(path) ? after.files.at(path).size() : 0) + (256u << 10);
        EXPECT_LE(content.size(), limit) << path << " grew";
        // Nothing is left that neither a clean run leaves nor names itself a kept copy.
        const bool known = after.files.contains(path) || every_kind.contains(kind_of(path)) ||
                           path.find(".unread-") != std::string::npos || path.find(".damaged-") != std::string::npos;
        EXPECT_TRUE(known) << path << " is left behind";
      }
    }
    if (d == Damage::Immutable) clear_immutable(root);
    if (!all && ::testing::Test::HasFailure()) break;  // the first case that fails is the one to read
    std::error_code ec;
    fs::remove_all(root, ec);
  }
}

namespace {

// The import road starts from an empty folder for its fresh table; a file of the last one that
// cannot be removed (here an immutable index) stops it there, naming that file, instead of
// leaving a table whose memo file went and whose index stayed, which then failed naming the memo.
TEST_F(Qvhost, AFileOfTheLastFreshTableThatCannotGoStopsTheImportNamingIt) {
  ASSERT_EQ(run(logs(), {"demo", root().string()}).exit_code, 0);
  const fs::path index = install() / "EXPORT" / "FRESH" / "ADDRESS.MDX";
  if (!set_immutable(index, true)) GTEST_SKIP() << "this file system or process cannot set the immutable flag";
  const std::string before = qv::test::read_file(index);
  for (int pass = 1; pass <= 2; ++pass) {
    const Outcome o = run(logs(), {"demo", root().string()});
    EXPECT_EQ(o.exit_code, 1);
    const auto failed = lines_with(o.out, "FAILED");
    ASSERT_FALSE(failed.empty()) << o.out;
    EXPECT_EQ(failed[0], "  FAILED: empty C:\\QUORVANE\\EXPORT\\FRESH for a fresh table: " + index.string() +
                             " cannot be removed (Operation not permitted)")
        << "pass " << pass;
    EXPECT_EQ(o.out.find("came back"), std::string::npos) << "pass " << pass;
  }
  set_immutable(index, false);
  EXPECT_EQ(qv::test::read_file(index), before);
  const Outcome o = run(logs(), {"demo", root().string()});
  EXPECT_EQ(o.exit_code, 0) << failures(o);
}

}  // namespace
