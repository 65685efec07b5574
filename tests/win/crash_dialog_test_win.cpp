// The error dialog driven as a user would: made on a thread of its own, its buttons found by
// their texts and clicked. "Show bug report" opens the file through the shell's handler of its
// type and "Send by mail" hands the report to the handler of mailto: links when no Simple MAPI
// client takes it; both handlers are stand-ins that record what they were given. "Close" ends
// the dialog and its thread.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <optional>
#include <thread>
#include <vector>

#include "platform/files_win.h"
#include "platform/handles_win.h"
#include "platform/win_text_win.h"
#include "test_support_win.h"
#include "ui/crash_dialog_win.h"

namespace kovra::win {
namespace {

constexpr wchar_t kClasses[] = L"Software\\Classes";
constexpr wchar_t kExtension[] = L".kovratest";
constexpr wchar_t kType[] = L"KovraTest.BugReport";
constexpr wchar_t kOpen[] = L"\\shell\\open\\command";

// The file's text once it holds `part`, waiting at most `ms`; what it holds then otherwise.
std::string WaitForText(const std::string& path, const std::string& part, int ms) {
  std::string text;
  for (int waited = 0; waited <= ms; waited += 100) {
    text = FileExists(path) ? ReadFileBytes(path) : std::string();
    if (text.find(part) != std::string::npos)
      break;
    ::Sleep(100);
  }
  return text;
}

HWND WaitForDialog(int ms) {
  for (int waited = 0; waited <= ms; waited += 50) {
    if (HWND w = ::FindWindowW(kCrashDialogClass, kCrashDialogCaption))
      return w;
    ::Sleep(50);
  }
  return nullptr;
}

std::wstring WindowText(HWND w) {
  wchar_t text[1024] = {};
  ::GetWindowTextW(w, text, 1023);
  return text;
}

// The command of a class's open verb in one registry view; nothing when it has none.
std::optional<std::wstring> OpenCommand(const std::wstring& cls, REGSAM view) {
  UniqueHkey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kClasses) + L"\\" + cls + kOpen).c_str(), 0,
                      KEY_QUERY_VALUE | view, key.receive()) != ERROR_SUCCESS)
    return std::nullopt;
  wchar_t text[2048] = {};
  DWORD size = sizeof text - sizeof(wchar_t);
  DWORD type = 0;
  if (::RegQueryValueExW(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text),
                         &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return std::nullopt;
  return std::wstring(text);
}

// The stand-in handlers in the machine's classes (which the shell reads), in both registry
// views, put back at the end: files of the test's own type and mailto: links each go to the
// recorder of addresses.
class StandInHandlers {
 public:
  StandInHandlers(const std::string& opened, const std::string& mailed) {
    const std::string recorder = "\"" + FakeProgram() + "\" record-url ";
    for (const REGSAM view : kViews) {
      old_mailto_.push_back(OpenCommand(L"mailto", view));
      SetTextValue(HKEY_LOCAL_MACHINE, std::wstring(kClasses) + L"\\" + kExtension, view, nullptr,
                   kType);
      SetTextValue(HKEY_LOCAL_MACHINE, std::wstring(kClasses) + L"\\" + kType + kOpen, view,
                   nullptr, Widen(recorder + "\"" + opened + "\" \"%1\""));
      SetTextValue(HKEY_LOCAL_MACHINE, std::wstring(kClasses) + L"\\mailto", view, L"URL Protocol",
                   L"");
      SetTextValue(HKEY_LOCAL_MACHINE, std::wstring(kClasses) + L"\\mailto" + kOpen, view, nullptr,
                   Widen(recorder + "\"" + mailed + "\" \"%1\""));
    }
  }
  ~StandInHandlers() {
    for (size_t v = 0; v < 2; ++v) {
      DeleteTestTree(HKEY_LOCAL_MACHINE, kClasses, kExtension, kViews[v]);
      DeleteTestTree(HKEY_LOCAL_MACHINE, kClasses, kType, kViews[v]);
      if (old_mailto_[v]) {
        SetTextValue(HKEY_LOCAL_MACHINE, std::wstring(kClasses) + L"\\mailto" + kOpen, kViews[v],
                     nullptr, *old_mailto_[v]);
      } else {
        DeleteTestTree(HKEY_LOCAL_MACHINE, kClasses, L"mailto", kViews[v]);
      }
    }
  }

 private:
  static constexpr REGSAM kViews[2] = {KEY_WOW64_32KEY, KEY_WOW64_64KEY};
  std::vector<std::optional<std::wstring>> old_mailto_;
};

TEST(CrashDialog, ItsButtonsShowAndMailTheReportAndCloseEndsIt) {
  const std::string dir = ScratchFolder(ScratchState::kEmpty, "crash-dialog");
  const std::string report = dir + "bugreport.kovratest";
  Put(report,
      "=== GetKovraInfo bug report ===\r\nVersion: 3.1.0.12\r\n--- Exception ---\r\n"
      "Code: 0xC0000005 access violation\r\n=== end of bug report ===\r\n");
  const std::string opened = dir + "opened.txt";
  const std::string mailed = dir + "mailed.txt";
  const StandInHandlers handlers(opened, mailed);

  const std::wstring path = Widen(report);
  // The dialog's thread, ended (and joined) on every way out of the test.
  struct DialogThread {
    std::thread thread;
    ~DialogThread() {
      for (int waited = 0; thread.joinable() && waited < 10000; waited += 50) {
        if (HWND w = ::FindWindowW(kCrashDialogClass, kCrashDialogCaption))
          ::PostMessageW(w, WM_CLOSE, 0, 0);
        ::Sleep(50);
        if (::FindWindowW(kCrashDialogClass, kCrashDialogCaption) == nullptr)
          break;
      }
      if (thread.joinable())
        thread.join();
    }
  } dialog{std::thread([&] {
    const CrashDialogFacts facts{path.c_str(), "An access violation ended the program.",
                                 "3.1.0.12"};
    ShowCrashDialog(facts);
  })};
  const HWND window = WaitForDialog(10000);
  ASSERT_NE(window, nullptr);
  // Its controls are made after the window itself.
  for (int waited = 0;
       waited < 5000 && ::FindWindowExW(window, nullptr, L"BUTTON", kCloseDialog) == nullptr;
       waited += 50)
    ::Sleep(50);
  const auto button = [&](const wchar_t* text) {
    return ::FindWindowExW(window, nullptr, L"BUTTON", text);
  };
  for (const wchar_t* text : {kSendByMail, kShowBugReport, kSaveBugReportAs, kCloseDialog})
    EXPECT_NE(button(text), nullptr) << Narrow(text);
  const HWND sentence = ::FindWindowExW(window, nullptr, L"STATIC", nullptr);
  ASSERT_NE(sentence, nullptr);
  EXPECT_EQ(Narrow(WindowText(sentence)),
            "An access violation ended the program. The bug report is in " + report + ".");
  RECT client{};
  ::GetClientRect(window, &client);
  EXPECT_EQ(client.right, 305);
  EXPECT_EQ(client.bottom, 148);

  struct Click {
    const wchar_t* button;
    const std::string& recorded;  // the stand-in's record
    std::string expected;         // part of what it records
  };
  const Click clicks[] = {
      {kShowBugReport, opened, "bugreport.kovratest"},
      // The test program runs without Simple MAPI (CMake sets the DLL off), as on a machine
      // without a MAPI client: the dialog's own link, with the report's first lines.
      {kSendByMail, mailed,
       "mailto:?subject=GetKovraInfo%203.1.0.12%20bug%20report&body=%3D%3D%3D%20GetKovraInfo%20bug%"
       "20report%20%3D%3D%3D%0D%0AVersion%3A%203.1.0.12%0D%0A"},
  };
  for (const Click& c : clicks) {
    SCOPED_TRACE(Narrow(c.button));
    ASSERT_TRUE(::PostMessageW(button(c.button), BM_CLICK, 0, 0));
    const std::string recorded = WaitForText(c.recorded, c.expected, 20000);
    EXPECT_NE(recorded.find(c.expected), std::string::npos) << recorded;
  }
  // Then the dialog says where the file is, to be attached by hand.
  EXPECT_NE(Narrow(WindowText(sentence)).find("attach the bug report " + report), std::string::npos)
      << Narrow(WindowText(sentence));

  ASSERT_TRUE(::PostMessageW(button(kCloseDialog), BM_CLICK, 0, 0));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (::IsWindow(window) && std::chrono::steady_clock::now() < until)
    ::Sleep(50);
  EXPECT_FALSE(::IsWindow(window));
}

}  // namespace
}  // namespace kovra::win
