// The import and export wizards against every host action inside every loop they open: every
// push button of every step, read from the wizard as it shows each step, runs once per host
// action and per loop; the loop hook fires the action on entry to the k-th loop (the wizard
// itself is the first), and the loops end as a user ends them (the file dialog chooses the
// file, a question takes Yes, a report OK; the wizard is cancelled after the button).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "export_dialog.h"
#include "import_dialog.h"
#include "kernel/files.h"
#include "kernel/paths.h"
#include "kernel/threads.h"
#include "mapi/provider.h"
#include "host_actions.h"
#include "service_fixture.h"
#include "user/automation.h"
#include "user/commctrl.h"

namespace contactbook::test {
namespace {

using qv::user::automation::Dialog;
using qv::user::automation::FileDialog;
using qv::user::automation::LoopEntry;
using qv::user::automation::LoopHook;
using qv::user::automation::Prompt;
using qv::user::automation::Script;
using qv::user::automation::Window;

// A wizard: how the host opens it, its template, the edit its first step names the file in and
// the file typed or chosen there.
struct Wizard {
  const char* name;
  int templateId;
  int fileEdit;
  const char* path;
  std::function<LONG(CAddressBook&, HWND)> open;
  std::size_t steps;  // the steps the file lets the walk reach
};

std::string Slurp(const std::string& windows_path) {
  std::ifstream in(qv::kernel::to_native(windows_path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A push button of a step.
struct WizardCommand {
  int step;
  int button;
  std::string text;
  // A button of a window the wizard shows while it waits (the import's progress dialog), pressed
  // in the first wait it shows in; 0 for none.
  int waitButton = 0;
};

// The visible windows the window owns (a modeless dialog it shows).
std::vector<Window> OwnedWindows(HWND owner) {
  struct Search {
    HWND owner;
    std::vector<Window> found;
  } search{owner, {}};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND h, LPARAM l) -> BOOL {
        auto* s = reinterpret_cast<Search*>(l);
        if (GetWindow(h, GW_OWNER) == s->owner && IsWindowVisible(h)) s->found.emplace_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The push buttons a dialog shows now.
std::vector<Window> PushButtons(const Dialog& d) {
  std::vector<Window> out;
  for (const Window& child : d.children()) {
    if (child.class_name() != "Button" || !child.visible() || (child.style() & 0x0F) > BS_DEFPUSHBUTTON) continue;
    out.push_back(child);
  }
  return out;
}

// The ids of the visible controls, in order: what tells one step from another.
std::string Controls(const Dialog& d) {
  std::string ids;
  for (const Window& child : d.children())
    if (child.visible()) ids += std::to_string(child.id()) + " ";
  return ids;
}

// The wizard taken to the step: the file named in the first step, then Next. False when the
// wizard went or did not get there.
bool Reach(const Dialog& d, const Wizard& w, int step) {
  if (!d || d.ended()) return false;
  d.type(w.fileEdit, w.path);
  for (int s = 0; s < step; ++s) {
    if (!d || d.ended() || !d.item(IDC_WIZARD_NEXT).enabled()) return false;
    d.click(IDC_WIZARD_NEXT);
  }
  return d && !d.ended();
}

class WizardLoops : public ServiceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    AddPeople({{{1, "Ann", "Lee"}}, {{2, "Bob", "Ray"}}});
    ::CreateDirectoryA("C:\\IN", nullptr);
    ::CreateDirectoryA("C:\\OUT", nullptr);
    std::ofstream(qv::kernel::to_native("C:\\IN\\PEOPLE.TXT"), std::ios::binary)
        << "Cy,Zed\r\nDi,Orr\r\nEd,Fox\r\nFay,Gil\r\n";
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "WizardLoopsHost";
    RegisterClassA(&wc);  // fails harmlessly when a test before registered it
  }

  // The host: a window with a tree of the book, registered, filled, and the MAPI session open.
  void OpenHost() {
    host_.window = CreateWindowExA(0, "WizardLoopsHost", "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300,
                                   nullptr, nullptr, nullptr, nullptr);
    host_.tree = CreateWindowExA(0, WC_TREEVIEWA, "", WS_CHILD | WS_VISIBLE | TVS_HASLINES, 0, 0, 300, 300,
                                 host_.window, nullptr, nullptr, nullptr);
    host_.key = book_.Register(host_.tree, TREEVIEW_TYPE, nullptr, nullptr);
    PlaceMAPISession("QVMAPIAB\t1\ncontainer\t1\t0\tContacts\nmailuser\t3\t1\tCid Cole\n");
    book_.RefillWithRestoredQVRoot(0, host_.key, 0, FALSE);
  }
  void CloseHost() {
    EndTreeRegistration(book_, host_.key);
    if (host_.window && IsWindow(host_.window)) DestroyWindow(host_.window);
    host_ = HostWindow{};
    book_.MAPILogoff(nullptr);
    qv::mapi::deliver_notifications();
  }

  // Live rows of the address table.
  int LiveRows() {
    ADDRESS& t = *book_.GetAddressTable(Tables());
    int n = 0;
    for (int rc = t.data.top(); rc == 0; rc = t.data.skip(1))
      if (!t.data.deleted()) ++n;
    return n;
  }
  // The book as the test began: the two persons, nothing imported, the export's file there (so
  // that its question is asked).
  void ResetBook() {
    ADDRESS& t = *book_.GetAddressTable(Tables());
    for (int rc = t.data.top(); rc == 0; rc = t.data.skip(1)) {
      const long id = t.PERSON_ID.as_long();
      if (id == 1 || id == 2) {
        if (t.data.deleted()) t.data.recall();
      } else if (!t.data.deleted()) {
        t.data.mark_deleted();
      }
    }
    t.data.flush();
    t.data.unlock();
    std::ofstream(qv::kernel::to_native("C:\\OUT\\PEOPLE.TXT"), std::ios::binary) << "old";
  }

  HostWindow host_;
};

TEST_F(WizardLoops, EveryButtonOfEveryStepSurvivesEveryHostActionInEveryLoop) {
  const auto import = [](CAddressBook& b, HWND owner) { return b.ImportDelimitedFile(owner); };
  const auto exporting = [](CAddressBook& b, HWND owner) { return b.ExportDelimitedFile(owner); };
  // Each wizard on a file it takes, and on one it refuses with a message (a file that is not
  // there, a folder that is not there).
  const Wizard wizards[] = {
      {"import", IDD_IMPORT, IDC_IMPORT_FILE_NAME, "C:\\IN\\PEOPLE.TXT", import, 3},
      {"import of a missing file", IDD_IMPORT, IDC_IMPORT_FILE_NAME, "C:\\IN\\MISSING.TXT", import, 1},
      {"export", IDD_EXPORT, IDC_EXPORT_FILE_NAME, "C:\\OUT\\PEOPLE.TXT", exporting, 2},
      {"export into a missing folder", IDD_EXPORT, IDC_EXPORT_FILE_NAME, "C:\\NOWHERE\\PEOPLE.TXT", exporting, 1},
  };
  int runs = 0;
  for (const Wizard& w : wizards) {
    // The commands, read from the wizard step by step.
    std::vector<WizardCommand> commands;
    ResetBook();
    OpenHost();
    {
      Script script;
      script.on_message_box([](Prompt& p) {
        if (!p.press(IDYES)) p.press(IDOK);
      });
      script.on_dialog(w.templateId, [&](Dialog& d) {
        d.type(w.fileEdit, w.path);
        // Next until it is disabled or leaves the step as it was (the file refused).
        for (int step = 0; d && !d.ended(); ++step) {
          for (const Window& b : PushButtons(d)) commands.push_back({step, b.id(), b.text()});
          if (!d.item(IDC_WIZARD_NEXT).enabled()) break;
          const std::string before = Controls(d);
          d.click(IDC_WIZARD_NEXT);
          if (d && Controls(d) == before) break;
        }
        if (d && !d.ended()) d.click(IDCANCEL);
      });
      w.open(book_, host_.window);
    }
    CloseHost();
    ASSERT_FALSE(commands.empty()) << w.name;

    // One run of a command, the hook called on entry to each loop: the wizard it ran in.
    auto run = [&](const WizardCommand& c, const LoopHook& hook) {
      HWND wizard = nullptr;
      bool waitPressed = false;
      LoopHook previous = qv::user::automation::set_loop_hook([&](const LoopEntry& e) {
        hook(e);
        if (!c.waitButton || waitPressed || e.kind != qv::user::automation::LoopKind::Wait || !IsWindow(wizard)) return;
        for (const Window& owned : OwnedWindows(wizard))
          if (owned.item(c.waitButton)) waitPressed = owned.item(c.waitButton).click();
      });
      {
        Script script;
        script.on_dialog(w.templateId, [&](Dialog& d) {
          wizard = d.hwnd();
          if (!Reach(d, w, c.step)) return;
          d.click(c.button);
          qv::user::deliver_queued_messages();
          if (d && !d.ended()) d.click(IDCANCEL);
        });
        script.on_any_dialog([](Dialog& d) {
          if (d && d.item(IDOK)) d.click(IDOK);
        });
        script.on_message_box([](Prompt& p) {
          if (!p.press(IDYES)) p.press(IDOK);
        });
        script.on_file_dialog([&](FileDialog& f) {
          if (f) f.choose(w.path);
        });
        w.open(book_, host_.window);
        qv::mapi::deliver_notifications();
      }
      qv::user::automation::set_loop_hook(previous);
      return wizard;
    };
    // The buttons of the windows each command shows while it waits.
    for (std::size_t i = 0, n = commands.size(); i < n; ++i) {
      const WizardCommand c = commands[i];
      ResetBook();
      OpenHost();
      HWND wizard = nullptr;
      std::set<int> seen;
      run(c, [&](const LoopEntry& e) {
        if (e.kind == qv::user::automation::LoopKind::Dialog && !wizard) wizard = e.window;
        if (e.kind != qv::user::automation::LoopKind::Wait || !wizard) return;
        for (const Window& owned : OwnedWindows(wizard))
          for (const Window& b : PushButtons(Dialog(owned.hwnd())))
            if (seen.insert(b.id()).second)
              commands.push_back({c.step, c.button, c.text + " | " + owned.text() + " | " + b.text(), b.id()});
      });
      CloseHost();
    }

    std::set<int> buttons, steps, waitButtons;
    for (const WizardCommand& c : commands) {
      std::cout << "walked: " << w.name << " | step " << c.step << " | " << c.text << " (" << c.button << ")\n";
      buttons.insert(c.button);
      steps.insert(c.step);
      if (c.waitButton) waitButtons.insert(c.waitButton);
      for (HostAction action : kHostActions) {
        for (int k = 0; k < 16; ++k) {
          SCOPED_TRACE(std::string(w.name) + " | step " + std::to_string(c.step) + " | " + c.text + " | " +
                       HostActionName(action) + " in loop " + std::to_string(k));
          ResetBook();
          OpenHost();
          int loops = 0;
          bool fired = false;
          int rowsAtClose = -1;
          std::string fileAtClose;
          std::vector<std::string> after;  // loops that opened after the owner had gone
          HWND wizard = run(c, [&](const LoopEntry& e) {
            if (fired && action == HostAction::CloseOwner) after.push_back(e.what);
            if (loops++ != k) return;
            fired = true;
            ActAsHost(book_, action, host_, 1);
            if (action == HostAction::CloseOwner) {
              rowsAtClose = LiveRows();
              fileAtClose = Slurp(w.path);
            }
          });
          EXPECT_TRUE(after.empty()) << "a loop opened after the owner had gone: " << after.front();
          EXPECT_FALSE(wizard && IsWindow(wizard)) << "the wizard stays open";
          if (rowsAtClose >= 0) {
            EXPECT_EQ(LiveRows(), rowsAtClose) << "persons were added after the owner had gone";
            EXPECT_EQ(Slurp(w.path), fileAtClose) << "the file was written after the owner had gone";
          }
          CloseHost();
          ++runs;
          if (!fired) break;  // the button opens no k-th loop
        }
      }
    }
    // The import's progress dialog offers its Cancel while the import waits.
    if (w.templateId == IDD_IMPORT && w.steps == 3) {
      EXPECT_TRUE(waitButtons.count(IDCANCEL));
    }
    // Both wizards show these on their first step; the import has three steps, the export two.
    for (int id : {IDC_WIZARD_BACK, IDC_WIZARD_NEXT, IDC_WIZARD_FINISH, IDCANCEL, IDC_BROWSE})
      EXPECT_TRUE(buttons.count(id)) << w.name << " " << id;
    EXPECT_EQ(steps.size(), w.steps) << w.name;
  }
  std::cout << "runs: " << runs << "\n";
}

}  // namespace
}  // namespace contactbook::test
