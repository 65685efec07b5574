#include "ui/crash_dialog_win.h"

#include <commdlg.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/console_text.h"
#include "platform/errors_win.h"
#include "platform/files_win.h"
#include "platform/handles_win.h"
#include "platform/mail_win.h"
#include "platform/optional_function_win.h"
#include "platform/planted_names_win.h"
#include "platform/structured_fault_win.h"
#include "platform/user_shell_win.h"
#include "platform/win_text_win.h"

namespace kovra::win {

namespace {

// The main window's layout: a tool window of 305 x 148 client pixels, centred, in Tahoma
// 11 pixels high on the button face; the text where the main window has its label, the buttons
// in two rows below it.
constexpr int kClientWidth = 305;
constexpr int kClientHeight = 148;
constexpr int kFontPixels = 11;
constexpr RECT kTextBox = {25, 10, 25 + 255, 10 + 68};
constexpr int kButtonWidth = 125;
constexpr int kButtonHeight = 25;
constexpr int kLeftColumn = 25;
constexpr int kRightColumn = 25 + 255 - kButtonWidth;
constexpr int kFirstRow = 84;
constexpr int kSecondRow = 114;

enum ControlId : int {
  kTextId = 100,
  kMailId = 101,
  kShowId = 102,
  kSaveId = 103,
  kCloseId = IDCANCEL,  // Escape closes too
};

// The largest bug report the copy takes (the reporter keeps the file far below it).
constexpr size_t kMaxCopiedBytes = 4 << 20;

using GetSaveFileNameFn = BOOL(WINAPI*)(OPENFILENAMEW*);

class CrashDialog {
 public:
  explicit CrashDialog(const CrashDialogFacts& facts)
      : path_(facts.bug_report_path != nullptr ? facts.bug_report_path : L""),
        what_(facts.what_happened != nullptr ? facts.what_happened : "The program failed."),
        version_(facts.tool_version != nullptr ? facts.tool_version : "unknown") {}

  void Run() {
    if (!Create())
      return;
    MSG msg;
    while (!closed_ && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (::IsDialogMessageW(window_, &msg))
        continue;
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }

 private:
  bool Create() {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &WindowProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kCrashDialogClass;
    if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      return false;
    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    // On top and in the taskbar: it comes from a thread of its own while the program's other
    // windows may no longer answer.
    const DWORD ex_style = WS_EX_TOOLWINDOW | WS_EX_APPWINDOW | WS_EX_TOPMOST;
    RECT r = {0, 0, kClientWidth, kClientHeight};
    ::AdjustWindowRectEx(&r, style, FALSE, ex_style);
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    const int x = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int y = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    window_ = ::CreateWindowExW(ex_style, kCrashDialogClass, kCrashDialogCaption, style, x, y,
                                width, height, nullptr, nullptr, instance, this);
    if (window_ == nullptr)
      return false;
    font_.reset(::CreateFontW(-kFontPixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                              DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                              DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma"));
    text_ = Child(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kTextBox.left, kTextBox.top,
                  kTextBox.right - kTextBox.left, kTextBox.bottom - kTextBox.top, kTextId);
    SetText(Widen(what_) + L" The bug report is in " + path_ + L".");
    const HWND mail = Child(L"BUTTON", kSendByMail, WS_TABSTOP | BS_DEFPUSHBUTTON, kLeftColumn,
                            kFirstRow, kButtonWidth, kButtonHeight, kMailId);
    Child(L"BUTTON", kShowBugReport, WS_TABSTOP | BS_PUSHBUTTON, kRightColumn, kFirstRow,
          kButtonWidth, kButtonHeight, kShowId);
    Child(L"BUTTON", kSaveBugReportAs, WS_TABSTOP | BS_PUSHBUTTON, kLeftColumn, kSecondRow,
          kButtonWidth, kButtonHeight, kSaveId);
    Child(L"BUTTON", kCloseDialog, WS_TABSTOP | BS_PUSHBUTTON, kRightColumn, kSecondRow,
          kButtonWidth, kButtonHeight, kCloseId);
    ::ShowWindow(window_, SW_SHOWNORMAL);
    ::UpdateWindow(window_);
    ::SetForegroundWindow(window_);
    ::SetFocus(mail);
    return true;
  }

  HWND Child(const wchar_t* kind, const wchar_t* text, DWORD style, int x, int y, int w, int h,
             int id) {
    const HWND child = ::CreateWindowExW(0, kind, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h,
                                         window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                         ::GetModuleHandleW(nullptr), nullptr);
    if (child != nullptr)
      ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    return child;
  }

  void SetText(const std::wstring& text) { ::SetWindowTextW(text_, text.c_str()); }

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<CrashDialog*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr)
      return ::DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
      case WM_COMMAND:
        if (HIWORD(wp) == BN_CLICKED)
          self->OnButton(LOWORD(wp));
        return 0;
      case WM_CTLCOLORSTATIC:
        ::SetBkColor(reinterpret_cast<HDC>(wp), ::GetSysColor(COLOR_BTNFACE));
        ::SetTextColor(reinterpret_cast<HDC>(wp), ::GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
      case WM_CLOSE:
        ::DestroyWindow(hwnd);
        return 0;
      case WM_DESTROY:
        self->closed_ = true;
        return 0;
      default:
        return ::DefWindowProcW(hwnd, msg, wp, lp);
    }
  }

  void OnButton(int id) {
    switch (id) {
      case kMailId:
        Mail();
        break;
      case kShowId:
        Show();
        break;
      case kSaveId:
        SaveAs();
        break;
      case kCloseId:
        ::DestroyWindow(window_);
        break;
      default:
        break;
    }
  }

  void Mail() {
    const std::string subject = "GetKovraInfo " + version_ + " bug report";
    switch (MailFile(window_, path_, subject)) {
      case MailHandOver::kAttached:
        break;
      case MailHandOver::kMailtoLink:
        SetText(L"Your mail program was opened without the file. Please attach the bug report " +
                path_ + L" to the message.");
        break;
      case MailHandOver::kFailed:
        SetText(L"No mail program could be opened. Please send the bug report " + path_ +
                L" by mail yourself.");
        break;
    }
  }

  void Show() {
    const std::string path = Narrow(path_);
    if (OpenWithUserShell(path, "", QuoteArgument(path)) == UserShellOpen::kFailed)
      SetText(L"The bug report could not be opened. It is in " + path_ + L".");
  }

  void SaveAs() {
    const auto get_save_file_name =
        SystemFunction<GetSaveFileNameFn>(L"comdlg32.dll", "GetSaveFileNameW");
    if (get_save_file_name == nullptr) {
      SetText(L"No save dialog is available. The bug report is in " + path_ + L".");
      return;
    }
    wchar_t chosen[MAX_PATH + 1] = L"bugreport.txt";
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = window_;
    ofn.lpstrFilter = L"Text files (*.txt)\0*.txt\0All files (*.*)\0*.*\0";
    ofn.lpstrFile = chosen;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrDefExt = L"txt";
    ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    // The dialog loads the user's shell extensions into this process: a fault in one ends
    // the dialog, not the program.
    bool chosen_ok = false;
    try {
      chosen_ok = CallForeign("the save dialog", [&] { return get_save_file_name(&ofn) != FALSE; });
    } catch (const StructuredFault& e) {
      SetText(L"The save dialog failed (" + Widen(e.what()) + L"). The bug report is in " + path_ +
              L".");
      return;
    }
    if (!chosen_ok)
      return;  // cancelled
    try {
      WriteFileBytes(Narrow(chosen), ReadReport());
      SetText(L"A copy of the bug report was saved to " + std::wstring(chosen) + L".");
    } catch (const std::exception& e) {
      SetText(L"The copy could not be saved (" + Widen(e.what()) + L"). The bug report is in " +
              path_ + L".");
    }
  }

  // The bug report's bytes; throws with the reason when it cannot be read.
  std::string ReadReport() const {
    const UniqueHandle file = OpenPlainFileForReading(
        path_, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_FLAG_SEQUENTIAL_SCAN);
    if (!file)
      ThrowLastError("cannot open the bug report", Narrow(path_));
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size))
      ThrowLastError("cannot read the bug report's size", Narrow(path_));
    std::string bytes(static_cast<size_t>(std::min<LONGLONG>(
                          size.QuadPart, static_cast<LONGLONG>(kMaxCopiedBytes))),
                      '\0');
    if (!bytes.empty() && !ReadFileAt(file.get(), 0, bytes.data(), bytes.size()))
      throw std::runtime_error(Narrow(path_) + ": cannot be read");
    return bytes;
  }

  const std::wstring path_;
  const std::string what_;
  const std::string version_;
  HWND window_ = nullptr;
  HWND text_ = nullptr;
  UniqueGdiObject font_;
  bool closed_ = false;
};

}  // namespace

void ShowCrashDialog(const CrashDialogFacts& facts) {
  CrashDialog(facts).Run();
}

}  // namespace kovra::win
