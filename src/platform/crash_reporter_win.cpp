#include "platform/crash_reporter_win.h"

#include <windows.h>
#include <dbghelp.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <array>
#include <cstring>
#include <exception>
#include <string_view>

#include "platform/bug_report_text.h"
#include "platform/files_win.h"
#include "platform/handles_win.h"
#include "platform/optional_function_win.h"
#include "platform/planted_names_win.h"
#include "platform/structured_fault_win.h"
#include "platform/win_text_win.h"

namespace kovra::win {
namespace {

// The memory reserved at start-up, about 5.7 MB of address space committed once and touched
// only while a report is written: 1 MB for the report's text, a copy of up to 64 KB of stack
// and the context of each of up to 64 threads (4.2 MB), and up to 512 modules (0.4 MB).
constexpr size_t kTextBytes = 1 << 20;
constexpr size_t kMaxThreads = 64;
constexpr size_t kStackCopyBytes = 64 * 1024;
constexpr size_t kMaxModules = 512;
constexpr size_t kPathBytes = 3 * MAX_PATH + 1;  // a MAX_PATH path in UTF-8
constexpr size_t kMaxSections = 8;
// Frames listed per thread, and of them found by scanning the stack.
constexpr int kMaxFrames = 64;
constexpr int kMaxScannedFrames = 32;
// How long a faulting thread waits for its report.
constexpr DWORD kReportWaitMs = 10000;
// The exit code after std::terminate without an exception.
constexpr DWORD kTerminateExitCode = 3;
// The code Windows compilers give a C++ exception; used as the exit code of one that reached
// no handler.
constexpr DWORD kCxxExceptionCode = 0xE06D7363;
// SetProcessUserModeExceptionPolicy: when set, a fault inside a window procedure called back
// from the kernel is swallowed under WOW64 instead of reaching the unhandled-exception filter.
constexpr DWORD kProcessCallbackFilterEnabled = 0x1;

struct alignas(16) ThreadCopy {
  CONTEXT context;
  DWORD id;
  bool faulting;
  bool has_context;
  uintptr_t stack_low;  // the address the copy starts at (the stack pointer)
  size_t copied;
  BYTE stack[kStackCopyBytes];
};

struct ModuleCopy {
  uintptr_t base;
  uintptr_t size;
  uint32_t stamp;
  char version[48];
  char path[kPathBytes];
  size_t name_at;  // where the base file name starts in `path`
};

struct ReservedMemory {
  char text[kTextBytes];
  ThreadCopy threads[kMaxThreads];
  ModuleCopy modules[kMaxModules];
};
static_assert(sizeof(ReservedMemory) < 6 * 1024 * 1024, "the reserved memory as documented");

enum class ReportKind { kFault, kContained, kCxxException, kTerminate };

// What the faulting thread hands over to the writer.
struct Request {
  ReportKind kind;
  // The fault's record and context, copied (a contained fault's thread may go on before the
  // writer is done); `pointers` points at the copies, or is null after a C++ exception or
  // std::terminate.
  EXCEPTION_RECORD record;
  CONTEXT context;
  EXCEPTION_POINTERS copied;
  EXCEPTION_POINTERS* pointers;
  CONTEXT captured;  // the thread's context there
  DWORD thread_id;
  uintptr_t stack_base, stack_limit;
  char what[256];  // the call of a contained fault; the C++ exception's text; the reason
  DWORD exit_code;
#if !defined(__i386__)
  void* trace[48];
  USHORT trace_count;
#endif
};

struct Section {
  const char* title;
  void (*write)(void*, std::string&);
  void* context;
};

using MiniDumpWriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                          PMINIDUMP_EXCEPTION_INFORMATION,
                                          PMINIDUMP_USER_STREAM_INFORMATION,
                                          PMINIDUMP_CALLBACK_INFORMATION);
using SymInitializeWFn = BOOL(WINAPI*)(HANDLE, PCWSTR, BOOL);
using SymCleanupFn = BOOL(WINAPI*)(HANDLE);

struct State {
  ReservedMemory* memory;
  DWORD writer_id;
  MiniDumpWriteDumpFn minidump;
  SymInitializeWFn sym_initialize;
  SymCleanupFn sym_cleanup;
  bool exe_folder_is_product;
  char exe_path[kPathBytes];
  char version[48];
  char build_id[48];
  char windows[160];
  char processor[160];
  unsigned dpi;
  Section sections[kMaxSections];
  size_t section_count;
  CrashDialogHook dialog;
  volatile LONG busy;  // a report is being written
  Request request;
  volatile LONG threads_resumed;
  size_t thread_count;
  size_t module_count;
  FixedText* text;  // the report being written
  size_t flushed;   // its size after the last whole section
  volatile LONG writer_faulted;
  volatile LONG dialog_showing;
  wchar_t report_path[MAX_PATH + 32];
};

State g{};
UniqueHandle g_request_event, g_done_event, g_writer;
// The executable's folder, settled at start-up: asking the loader again while a report is
// written could wait for a lock the faulting thread holds.
std::string g_exe_folder;
std::array<UniqueHandle, kMaxThreads> g_suspended;

// The calling thread's information block (its TEB begins with it), read from the segment the
// system keeps it in.
const NT_TIB* OwnTib() {
  void* tib;
#if defined(__i386__)
  asm volatile("movl %%fs:0x18, %0" : "=r"(tib));
#else
  asm volatile("movq %%gs:0x30, %0" : "=r"(tib));
#endif
  return static_cast<const NT_TIB*>(tib);
}

// --- The loaded images, read in memory -------------------------------------------------------

const IMAGE_NT_HEADERS* NtHeadersOf(uintptr_t base) {
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (base == 0 || dos->e_magic != IMAGE_DOS_SIGNATURE)
    return nullptr;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  return nt->Signature == IMAGE_NT_SIGNATURE ? nt : nullptr;
}

const IMAGE_DATA_DIRECTORY* DirectoryOf(const IMAGE_NT_HEADERS* nt, unsigned index) {
  if (nt == nullptr || index >= nt->OptionalHeader.NumberOfRvaAndSizes)
    return nullptr;
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[index];
  return directory.VirtualAddress != 0 && directory.Size != 0 ? &directory : nullptr;
}

// The first entry of a resource directory whose id is `id` (any entry when `id` is 0): the
// offset it points to inside the resource section.
bool ResourceEntry(uintptr_t section, uint32_t directory, WORD id, uint32_t& offset) {
  const auto* dir = reinterpret_cast<const IMAGE_RESOURCE_DIRECTORY*>(section + directory);
  const auto* entries = reinterpret_cast<const IMAGE_RESOURCE_DIRECTORY_ENTRY*>(dir + 1);
  const unsigned count = dir->NumberOfNamedEntries + dir->NumberOfIdEntries;
  for (unsigned i = 0; i < count; ++i) {
    if (id == 0 || (!entries[i].NameIsString && entries[i].Id == id)) {
      offset = entries[i].OffsetToData;
      return true;
    }
  }
  return false;
}

// "a.b.c.d" from the fixed file information of the image's version resource, else "unknown".
void AddImageVersion(FixedText& text, uintptr_t base) {
  const IMAGE_DATA_DIRECTORY* resources =
      DirectoryOf(NtHeadersOf(base), IMAGE_DIRECTORY_ENTRY_RESOURCE);
  uint32_t offset = 0;
  if (resources != nullptr) {
    const uintptr_t section = base + resources->VirtualAddress;
    constexpr uint32_t kSubdirectory = 0x80000000u;
    if (ResourceEntry(section, 0, 16 /* RT_VERSION */, offset) && (offset & kSubdirectory) &&
        ResourceEntry(section, offset & ~kSubdirectory, 0, offset) && (offset & kSubdirectory) &&
        ResourceEntry(section, offset & ~kSubdirectory, 0, offset) && !(offset & kSubdirectory)) {
      const auto* data = reinterpret_cast<const IMAGE_RESOURCE_DATA_ENTRY*>(section + offset);
      const auto* blob = reinterpret_cast<const BYTE*>(base + data->OffsetToData);
      for (size_t at = 0; at + sizeof(VS_FIXEDFILEINFO) <= data->Size && at < 512; at += 4) {
        const auto* info = reinterpret_cast<const VS_FIXEDFILEINFO*>(blob + at);
        if (info->dwSignature != 0xFEEF04BD)
          continue;
        text.AddDecimal(HIWORD(info->dwFileVersionMS));
        text.Add('.');
        text.AddDecimal(LOWORD(info->dwFileVersionMS));
        text.Add('.');
        text.AddDecimal(HIWORD(info->dwFileVersionLS));
        text.Add('.');
        text.AddDecimal(LOWORD(info->dwFileVersionLS));
        return;
      }
    }
  }
  text.Add("unknown");
}

// The CodeView record that the linker's build id is: its 16 signature bytes as lowercase hex
// in file order, "-" and its age; "unknown" without one. Read from the loaded image, where the
// linker maps the record.
void AddBuildId(FixedText& text, uintptr_t base) {
  const IMAGE_DATA_DIRECTORY* debug = DirectoryOf(NtHeadersOf(base), IMAGE_DIRECTORY_ENTRY_DEBUG);
  if (debug != nullptr) {
    const auto* entries =
        reinterpret_cast<const IMAGE_DEBUG_DIRECTORY*>(base + debug->VirtualAddress);
    for (size_t i = 0; i < debug->Size / sizeof(IMAGE_DEBUG_DIRECTORY); ++i) {
      if (entries[i].Type != IMAGE_DEBUG_TYPE_CODEVIEW || entries[i].AddressOfRawData == 0 ||
          entries[i].SizeOfData < 24)
        continue;
      const BYTE* record = reinterpret_cast<const BYTE*>(base + entries[i].AddressOfRawData);
      if (std::memcmp(record, "RSDS", 4) != 0)
        continue;
      for (int b = 0; b < 16; ++b) {
        text.Add("0123456789abcdef"[record[4 + b] >> 4]);
        text.Add("0123456789abcdef"[record[4 + b] & 0xF]);
      }
      DWORD age = 0;
      std::memcpy(&age, record + 20, sizeof age);
      text.Add('-');
      text.AddDecimal(age);
      return;
    }
  }
  text.Add("unknown");
}

// The exported name nearest below `rva` in the image; false when it has none there.
bool NearestExport(uintptr_t base, uint32_t rva, const char*& name, uint32_t& distance) {
  const IMAGE_DATA_DIRECTORY* directory =
      DirectoryOf(NtHeadersOf(base), IMAGE_DIRECTORY_ENTRY_EXPORT);
  if (directory == nullptr)
    return false;
  const auto* exports =
      reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory->VirtualAddress);
  const auto* functions = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions);
  const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  const auto* ordinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
  bool found = false;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    if (ordinals[i] >= exports->NumberOfFunctions)
      continue;
    const DWORD function = functions[ordinals[i]];
    // A forwarder points into the export directory itself: no code of this image.
    if (function >= directory->VirtualAddress &&
        function < directory->VirtualAddress + directory->Size)
      continue;
    if (function <= rva && (!found || rva - function < distance)) {
      found = true;
      distance = rva - function;
      name = reinterpret_cast<const char*>(base + names[i]);
    }
  }
  return found;
}

const ModuleCopy* ModuleOf(uintptr_t address) {
  for (size_t i = 0; i < g.module_count; ++i) {
    const ModuleCopy& module = g.memory->modules[i];
    if (address >= module.base && address - module.base < module.size)
      return &module;
  }
  return nullptr;
}

// The modules from the loader's own list, read without the loader lock (which a suspended
// thread may hold).
void CaptureModules() {
  g.module_count = 0;
  const auto* peb = reinterpret_cast<const TEB*>(OwnTib())->ProcessEnvironmentBlock;
  const LIST_ENTRY* head = &peb->Ldr->InMemoryOrderModuleList;
  const LIST_ENTRY* link = head->Flink;
  for (int guard = 0; link != head && guard < 4096 && g.module_count < kMaxModules;
       ++guard, link = link->Flink) {
    const auto* entry = CONTAINING_RECORD(link, LDR_DATA_TABLE_ENTRY, InMemoryOrderLinks);
    const auto base = reinterpret_cast<uintptr_t>(entry->DllBase);
    const IMAGE_NT_HEADERS* nt = NtHeadersOf(base);
    if (nt == nullptr)
      continue;
    ModuleCopy& module = g.memory->modules[g.module_count++];
    module.base = base;
    module.size = nt->OptionalHeader.SizeOfImage;
    module.stamp = nt->FileHeader.TimeDateStamp;
    FixedText version(module.version, sizeof module.version - 1);
    AddImageVersion(version, base);
    module.version[version.Size()] = '\0';
    const int length = ::WideCharToMultiByte(
        CP_UTF8, 0, entry->FullDllName.Buffer, entry->FullDllName.Length / sizeof(wchar_t),
        module.path, static_cast<int>(kPathBytes - 1), nullptr, nullptr);
    module.path[length > 0 ? length : 0] = '\0';
    module.name_at = 0;
    for (int i = 0; i < length; ++i) {
      if (module.path[i] == '\\' || module.path[i] == '/')
        module.name_at = i + 1;
    }
  }
}

// --- Threads ---------------------------------------------------------------------------------

uintptr_t StackPointerOf(const CONTEXT& context) {
#if defined(__i386__)
  return context.Esp;
#else
  return context.Rsp;
#endif
}

uintptr_t InstructionOf(const CONTEXT& context) {
#if defined(__i386__)
  return context.Eip;
#else
  return context.Rip;
#endif
}

void CopyStack(ThreadCopy& copy, uintptr_t base, uintptr_t limit) {
  const uintptr_t sp = StackPointerOf(copy.context);
  copy.stack_low = sp;
  copy.copied = 0;
  if (sp < limit || sp >= base)
    return;
  copy.copied = base - sp < kStackCopyBytes ? base - sp : kStackCopyBytes;
  std::memcpy(copy.stack, reinterpret_cast<const void*>(sp), copy.copied);
}

// The stack limits of another thread, from its thread information block.
bool StackLimitsOf([[maybe_unused]] HANDLE thread, [[maybe_unused]] const CONTEXT& context,
                   [[maybe_unused]] uintptr_t& base, [[maybe_unused]] uintptr_t& limit) {
#if defined(__i386__)
  LDT_ENTRY entry{};
  if (!::GetThreadSelectorEntry(thread, context.SegFs, &entry))
    return false;
  const uintptr_t tib = entry.BaseLow | (uintptr_t{entry.HighWord.Bytes.BaseMid} << 16) |
                        (uintptr_t{entry.HighWord.Bytes.BaseHi} << 24);
  const auto* block = reinterpret_cast<const NT_TIB*>(tib);
  base = reinterpret_cast<uintptr_t>(block->StackBase);
  limit = reinterpret_cast<uintptr_t>(block->StackLimit);
  return true;
#else
  return false;
#endif
}

void ResumeCopiedThreads() {
  if (::InterlockedExchange(&g.threads_resumed, 1) != 0)
    return;
  for (UniqueHandle& thread : g_suspended) {
    if (thread)
      ::ResumeThread(thread.get());
    thread.reset();
  }
}

// Suspends every thread of the process but this one and the faulting one (which waits for its
// report) and copies their contexts and stacks; the faulting thread's comes from its request.
void CaptureThreads() {
  g.thread_count = 0;
  ::InterlockedExchange(&g.threads_resumed, 0);
  ThreadCopy& faulting = g.memory->threads[g.thread_count++];
  faulting.id = g.request.thread_id;
  faulting.faulting = true;
  faulting.has_context = true;
  faulting.context =
      g.request.pointers != nullptr ? *g.request.pointers->ContextRecord : g.request.captured;
  CopyStack(faulting, g.request.stack_base, g.request.stack_limit);

  UniqueSnapshot snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snapshot)
    return;
  const DWORD process = ::GetCurrentProcessId();
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Thread32First(snapshot.get(), &entry); more && g.thread_count < kMaxThreads;
       more = ::Thread32Next(snapshot.get(), &entry)) {
    if (entry.th32OwnerProcessID != process || entry.th32ThreadID == g.writer_id ||
        entry.th32ThreadID == g.request.thread_id)
      continue;
    UniqueHandle& thread = g_suspended[g.thread_count];
    thread.reset(::OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION,
                              FALSE, entry.th32ThreadID));
    if (!thread || ::SuspendThread(thread.get()) == static_cast<DWORD>(-1)) {
      thread.reset();
      continue;
    }
    ThreadCopy& copy = g.memory->threads[g.thread_count++];
    copy.id = entry.th32ThreadID;
    copy.faulting = false;
    copy.copied = 0;
    copy.context.ContextFlags = CONTEXT_FULL;
    copy.has_context = ::GetThreadContext(thread.get(), &copy.context) != FALSE;
    uintptr_t base = 0, limit = 0;
    if (copy.has_context && StackLimitsOf(thread.get(), copy.context, base, limit))
      CopyStack(copy, base, limit);
  }
}

// --- Stacks ----------------------------------------------------------------------------------

void AddFrame(FixedText& text, int index, uintptr_t address, bool scanned) {
  text.Add('#');
  text.AddTwoDigits(static_cast<unsigned>(index));
  text.Add(' ');
  text.AddHex(address, sizeof(void*) * 2);
  text.Add(' ');
  if (const ModuleCopy* module = ModuleOf(address)) {
    text.Add(module->path + module->name_at);
    text.Add('+');
    text.AddHex(address - module->base, 1);
    const char* name = nullptr;
    uint32_t distance = 0;
    if (NearestExport(module->base, static_cast<uint32_t>(address - module->base), name,
                      distance)) {
      text.Add(' ');
      text.Add(std::string_view(name, strnlen(name, 256)));
      text.Add('+');
      text.AddHex(distance, 1);
    }
  } else {
    text.Add('?');
  }
  if (scanned)
    text.Add(" (scanned)");
  text.EndLine();
}

#if defined(__i386__)
// Whether `address` follows a CALL instruction inside an executable section of a module: the
// test that a value on the stack is a return address.
bool FollowsCall(uintptr_t address) {
  const ModuleCopy* module = ModuleOf(address);
  if (module == nullptr)
    return false;
  const IMAGE_NT_HEADERS* nt = NtHeadersOf(module->base);
  if (nt == nullptr)
    return false;
  const uintptr_t rva = address - module->base;
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  bool inside = false;
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    if ((section->Characteristics & IMAGE_SCN_MEM_EXECUTE) && rva >= section->VirtualAddress + 7 &&
        rva < section->VirtualAddress + section->Misc.VirtualSize)
      inside = true;
  }
  if (!inside)
    return false;
  const auto* p = reinterpret_cast<const BYTE*>(address);
  // An indirect call, FF /2, whose ModRM byte sits `length` - 1 bytes before the return.
  const auto indirect = [p](int length) {
    const BYTE modrm = p[-length + 1];
    if (p[-length] != 0xFF || (modrm & 0x38) != 0x10)
      return false;
    const int mod = modrm >> 6, rm = modrm & 7;
    const int sib = mod != 3 && rm == 4 ? 1 : 0;
    const int displacement = mod == 1 ? 1 : mod == 2 || (mod == 0 && rm == 5) ? 4 : 0;
    return length == 2 + sib + displacement;
  };
  return p[-5] == 0xE8 || indirect(2) || indirect(3) || indirect(4) || indirect(6) || indirect(7);
}

uint32_t StackWord(const ThreadCopy& copy, uintptr_t address) {
  uint32_t value = 0;
  std::memcpy(&value, copy.stack + (address - copy.stack_low), sizeof value);
  return value;
}
#endif

void AddStack(FixedText& text, const ThreadCopy& copy) {
  text.Add("--- Stack of thread ");
  text.AddHex(copy.id);
  text.Add(copy.faulting ? " (faulting) ---" : " ---");
  text.EndLine();
  if (!copy.has_context) {
    text.Add("unknown");
    text.EndLine();
    return;
  }
  int index = 0;
  AddFrame(text, index++, InstructionOf(copy.context), false);
#if defined(__i386__)
  const uintptr_t low = copy.stack_low, high = copy.stack_low + copy.copied;
  uintptr_t frame = copy.context.Ebp;
  uintptr_t scan_from = low;
  while (index < kMaxFrames && frame >= low && frame + 8 <= high && (frame & 3) == 0) {
    const uintptr_t next = StackWord(copy, frame);
    const uintptr_t back = StackWord(copy, frame + 4);
    if (back == 0)
      break;
    AddFrame(text, index++, back, false);
    scan_from = frame + 8;
    if (next <= frame)
      break;
    frame = next;
  }
  int scanned = 0;
  for (uintptr_t at = scan_from;
       at + 4 <= high && index < kMaxFrames && scanned < kMaxScannedFrames; at += 4) {
    const uintptr_t value = StackWord(copy, at);
    if (FollowsCall(value)) {
      AddFrame(text, index++, value, true);
      ++scanned;
    }
  }
#else
  if (copy.faulting) {
    for (USHORT i = 0; i < g.request.trace_count && index < kMaxFrames; ++i)
      AddFrame(text, index++, reinterpret_cast<uintptr_t>(g.request.trace[i]), false);
  }
#endif
}

// --- The report ------------------------------------------------------------------------------

void Flush() {
  g.flushed = g.text->Size();
}

void AddLine(FixedText& text, std::string_view label, std::string_view value) {
  text.Add(label);
  text.Add(value);
  text.EndLine();
}

void AddHeader(FixedText& text) {
  text.Add(kBugReportBegin);
  text.EndLine();
  SYSTEMTIME utc{}, local{};
  ::GetSystemTime(&utc);
  ::GetLocalTime(&local);
  text.Add("Time UTC: ");
  text.AddDateTime(utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute, utc.wSecond);
  text.EndLine();
  text.Add("Time local: ");
  text.AddDateTime(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute,
                   local.wSecond);
  text.EndLine();
  AddLine(text, "Version: ", g.version);
  AddLine(text, "Build id: ", g.build_id);
  AddLine(text, "Program: ", g.exe_path);
  text.Add("Outcome: ");
  if (g.request.kind == ReportKind::kContained) {
    text.Add(kOutcomeWentOnPrefix);
    text.Add(g.request.what);
    text.Add(')');
  } else {
    text.Add(kOutcomeEnded);
  }
  text.EndLine();
}

void AddModuleOffset(FixedText& text, uintptr_t address) {
  text.AddHex(address, sizeof(void*) * 2);
  text.Add(' ');
  if (const ModuleCopy* module = ModuleOf(address)) {
    text.Add(module->path + module->name_at);
    text.Add('+');
    text.AddHex(address - module->base, 1);
  } else {
    text.Add('?');
  }
}

void AddException(FixedText& text) {
  text.AddSectionLine(kExceptionSection);
  const Request& r = g.request;
  text.Add("Code: ");
  if (r.kind == ReportKind::kTerminate) {
    text.Add("terminate");
    text.EndLine();
    AddLine(text, "Reason: ", r.what);
  } else if (r.kind == ReportKind::kCxxException) {
    text.AddHex(kCxxExceptionCode);
    text.Add(" C++ exception: ");
    text.Add(r.what);
    text.EndLine();
  } else {
    const EXCEPTION_RECORD& record = *r.pointers->ExceptionRecord;
    text.AddHex(record.ExceptionCode);
    text.Add(' ');
    const std::optional<FaultKind> kind = FaultKindOf(record.ExceptionCode);
    text.Add(kind ? FaultKindName(*kind) : std::string_view("unknown"));
    text.EndLine();
    text.Add("At: ");
    AddModuleOffset(text, reinterpret_cast<uintptr_t>(record.ExceptionAddress));
    text.EndLine();
    if ((record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION ||
         record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR) &&
        record.NumberParameters >= 2) {
      const ULONG_PTR access = record.ExceptionInformation[0];
      text.Add("Access: ");
      text.Add(access == 1 ? "writing" : access == 8 ? "executing" : "reading");
      text.Add(" address ");
      text.AddHex(record.ExceptionInformation[1], sizeof(void*) * 2);
      text.EndLine();
    }
  }
  text.Add("Thread: ");
  text.AddHex(r.thread_id);
  text.EndLine();
}

void AddRegister(FixedText& text, const char* name, uint64_t value, bool last) {
  text.Add(name);
  text.Add('=');
  text.AddHex(value, sizeof(void*) * 2);
  if (!last)
    text.Add(' ');
}

void AddRegisters(FixedText& text) {
  text.AddSectionLine(kRegistersSection);
  const CONTEXT& c = g.memory->threads[0].context;
#if defined(__i386__)
  AddRegister(text, "EAX", c.Eax, false);
  AddRegister(text, "EBX", c.Ebx, false);
  AddRegister(text, "ECX", c.Ecx, false);
  AddRegister(text, "EDX", c.Edx, false);
  AddRegister(text, "ESI", c.Esi, false);
  AddRegister(text, "EDI", c.Edi, true);
  text.EndLine();
  AddRegister(text, "EIP", c.Eip, false);
  AddRegister(text, "ESP", c.Esp, false);
  AddRegister(text, "EBP", c.Ebp, false);
  AddRegister(text, "EFLAGS", c.EFlags, true);
#else
  AddRegister(text, "RAX", c.Rax, false);
  AddRegister(text, "RBX", c.Rbx, false);
  AddRegister(text, "RCX", c.Rcx, false);
  AddRegister(text, "RDX", c.Rdx, false);
  AddRegister(text, "RSI", c.Rsi, false);
  AddRegister(text, "RDI", c.Rdi, true);
  text.EndLine();
  AddRegister(text, "RIP", c.Rip, false);
  AddRegister(text, "RSP", c.Rsp, false);
  AddRegister(text, "RBP", c.Rbp, false);
  AddRegister(text, "EFLAGS", c.EFlags, true);
#endif
  text.EndLine();
}

void AddModules(FixedText& text) {
  text.AddSectionLine(kModulesSection);
  for (size_t i = 0; i < g.module_count; ++i) {
    const ModuleCopy& module = g.memory->modules[i];
    text.AddHex(module.base, sizeof(void*) * 2);
    text.Add(' ');
    text.AddHex(module.size);
    text.Add(' ');
    text.Add(module.version);
    text.Add(' ');
    text.AddUnixTime(module.stamp);
    text.Add(' ');
    text.Add(module.path);
    text.EndLine();
  }
}

void AddSystem(FixedText& text) {
  text.AddSectionLine(kSystemSection);
  AddLine(text, "Windows: ", g.windows);
  AddLine(text, "Processor: ", g.processor);
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof memory;
  text.Add("Memory: ");
  if (::GlobalMemoryStatusEx(&memory)) {
    text.AddDecimal(memory.ullTotalPhys >> 20);
    text.Add(" MB total, ");
    text.AddDecimal(memory.ullAvailPhys >> 20);
    text.Add(" MB free");
  } else {
    text.Add("unknown");
  }
  text.EndLine();
  text.Add("Display: ");
  text.AddDecimal(static_cast<unsigned>(::GetSystemMetrics(SM_CXSCREEN)));
  text.Add('x');
  text.AddDecimal(static_cast<unsigned>(::GetSystemMetrics(SM_CYSCREEN)));
  text.Add(", ");
  if (g.dpi != 0) {
    text.AddDecimal(g.dpi);
    text.Add(" DPI");
  } else {
    text.Add("unknown DPI");
  }
  text.EndLine();
  text.Add("Code pages: ANSI ");
  text.AddDecimal(::GetACP());
  text.Add(", OEM ");
  text.AddDecimal(::GetOEMCP());
  text.EndLine();
}

// --- The files -------------------------------------------------------------------------------

// Whether a file can be made in the folder (a probe file, deleted as its handle closes).
bool FolderTakesFiles(const std::string& folder) {
  const std::wstring probe =
      Widen(folder + "kovra-write-probe-" + std::to_string(::GetCurrentProcessId()) + ".tmp");
  UniqueHandle file(::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  return file.valid();
}

// Beside the executable, unless that folder cannot be written or is one of the maker's
// products' install folders (whose own bugreport.txt is never appended to): then the user's
// temporary folder.
std::string ReportFolder() {
  if (!g.exe_folder_is_product && FolderTakesFiles(g_exe_folder))
    return g_exe_folder;
  return TempFolder();
}

// Appends the report to bugreport.txt and keeps the file under its cap; the file is replaced
// through a new one, and a link at its name is removed first, never written through.
void WriteReportFile(const std::string& folder, std::string_view report) {
  const std::string path = folder + std::string(kBugReportFileName);
  const std::wstring wide = Widen(path);
  static_cast<void>(RemoveLinkAt(wide));
  std::string existing;
  if (InspectName(wide) == NameKind::kFile) {
    try {
      existing = ReadFileBytes(path);
    } catch (const std::exception&) {
      // An earlier report that cannot be read is replaced by this one.
      existing.clear();
    }
  }
  WriteFileBytes(path, AppendBugReport(existing, report));
  const size_t length = wide.size() < MAX_PATH + 31 ? wide.size() : MAX_PATH + 31;
  std::memcpy(g.report_path, wide.c_str(), length * sizeof(wchar_t));
  g.report_path[length] = L'\0';
}

void WriteDump(const std::string& folder) {
  if (g.minidump == nullptr)
    return;
  const std::wstring path = Widen(folder + std::string(kBugReportDumpName));
  static_cast<void>(RemoveLinkAt(path));
  ::DeleteFileW(path.c_str());
  UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file)
    return;
  // The process made known to dbghelp without loading any module's symbols: a dbghelp that
  // does it itself otherwise (Wine's) reads the debug information of every module first, which
  // takes longer than the faulting thread waits. A dump needs no symbols.
  const bool known = g.sym_initialize != nullptr && g.sym_cleanup != nullptr &&
                     g.sym_initialize(::GetCurrentProcess(), nullptr, FALSE);
  MINIDUMP_EXCEPTION_INFORMATION exception{};
  exception.ThreadId = g.request.thread_id;
  exception.ExceptionPointers = g.request.pointers;
  exception.ClientPointers = FALSE;
  g.minidump(::GetCurrentProcess(), ::GetCurrentProcessId(), file.get(), MiniDumpNormal,
             g.request.pointers != nullptr ? &exception : nullptr, nullptr, nullptr);
  if (known)
    g.sym_cleanup(::GetCurrentProcess());
}

bool WindowStationVisible() {
  HWINSTA station = ::GetProcessWindowStation();
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  return station != nullptr &&
         ::GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed) &&
         (flags.dwFlags & WSF_VISIBLE) != 0;
}

std::string WhatHappened() {
  const Request& r = g.request;
  if (r.kind == ReportKind::kTerminate)
    return "GetKovraInfo stopped after an internal error.";
  if (r.kind == ReportKind::kCxxException)
    return std::string("GetKovraInfo stopped after an unhandled error: ") + r.what + ".";
  const EXCEPTION_RECORD& record = *r.pointers->ExceptionRecord;
  const std::optional<FaultKind> kind = FaultKindOf(record.ExceptionCode);
  std::string name(kind ? FaultKindName(*kind) : std::string_view("unknown exception"));
  std::string text = "GetKovraInfo stopped after ";
  text += std::string_view("aeiou").find(name[0]) != std::string_view::npos ? "an " : "a ";
  text += name;
  if (const ModuleCopy* module = ModuleOf(reinterpret_cast<uintptr_t>(record.ExceptionAddress)))
    text += std::string(" in ") + (module->path + module->name_at);
  return text + ".";
}

// Ends the report with what was written so far (whole sections), writes the files, lets the
// threads go on and, for a report that ends the process, shows the dialog and ends it.
void FinishReport() {
  FixedText& text = *g.text;
  text.Truncate(g.flushed);
  text.Add(kBugReportEnd);
  text.EndLine();
  // The text first, then the minidump (while the threads are still held), then the threads go
  // on.
  try {
    const std::string folder = ReportFolder();
    WriteReportFile(folder, text.View());
    WriteDump(folder);
  } catch (const std::exception& e) {
    // Nowhere to write it: the process ends (or goes on) without the report.
    ::OutputDebugStringA(e.what());
  }
  ResumeCopiedThreads();
  if (g.request.kind == ReportKind::kContained) {
    ::InterlockedExchange(&g.busy, 0);
    ::SetEvent(g_done_event.get());
    return;
  }
  if (g.dialog != nullptr && g.report_path[0] != L'\0' && WindowStationVisible()) {
    ::InterlockedExchange(&g.dialog_showing, 1);
    ::SetEvent(g_done_event.get());
    try {
      const std::string what = WhatHappened();
      g.dialog(CrashDialogFacts{g.report_path, what.c_str(), g.version});
    } catch (...) {
      // The process ends whatever the dialog did.
    }
    ::TerminateProcess(::GetCurrentProcess(), g.request.exit_code);
  }
  ::SetEvent(g_done_event.get());
}

void WriteReport() {
  FixedText text(g.memory->text, kTextBytes);
  g.text = &text;
  g.flushed = 0;
  // Before anything else, while no lock of another thread is needed: the copies.
  CaptureThreads();
  CaptureModules();
  AddHeader(text);
  Flush();
  AddException(text);
  Flush();
  AddRegisters(text);
  Flush();
  for (size_t i = 0; i < g.thread_count; ++i) {
    AddStack(text, g.memory->threads[i]);
    Flush();
  }
  AddModules(text);
  Flush();
  AddSystem(text);
  Flush();
  // The application's sections may allocate; each is kept only when it was written whole. A
  // fault inside one (taken by a fault frame on the 32-bit build; on the 64-bit build it reaches
  // the filter, which ends the report the same way) ends the report with the sections before it.
  for (size_t i = 0; i < g.section_count; ++i) {
    const Section& section = g.sections[i];
    std::string body;
    struct SectionCall {
      const Section& section;
      std::string& body;
    } call{section, body};
    FaultFacts facts;
    const bool whole = RunInFaultFrame(
        [](void* raw) {
          SectionCall& c = *static_cast<SectionCall*>(raw);
          try {
            c.section.write(c.section.context, c.body);
          } catch (const std::exception& e) {
            c.body = std::string("error: ") + e.what();
          } catch (...) {
            c.body = "error: an exception of an unknown type";
          }
        },
        &call, facts, section.title);
    if (!whole) {
      if (FaultKindOf(facts.code) == FaultKind::kStackOverflow)
        RestoreStackGuard();
      break;
    }
    if (!body.empty() && !body.ends_with(kLineEnd))
      body += kLineEnd;
    text.AddSectionLine(section.title);
    text.Add(body);
    if (!text.Full())
      Flush();
  }
  FinishReport();
}

DWORD WINAPI WriterMain(void*) {
  for (;;) {
    if (::WaitForSingleObject(g_request_event.get(), INFINITE) != WAIT_OBJECT_0)
      return 1;
    WriteReport();
  }
}

// A fault of the writer itself while it writes a report: the report ends with the sections
// written whole, and the process ends.
[[noreturn]] void WriterFaulted(DWORD code) {
  if (::InterlockedExchange(&g.writer_faulted, 1) == 0 && g.text != nullptr)
    FinishReport();
  ::TerminateProcess(::GetCurrentProcess(), g.request.exit_code != 0 ? g.request.exit_code : code);
  for (;;)
    ::Sleep(INFINITE);
}

void CopyText(char* to, size_t room, const char* from, size_t length) {
  if (length >= room)
    length = room - 1;
  std::memcpy(to, from, length);
  to[length] = '\0';
}

// Fills the request for the calling thread; false when another report is being written.
bool TakeRequest(ReportKind kind, EXCEPTION_POINTERS* pointers, DWORD exit_code) {
  if (::InterlockedCompareExchange(&g.busy, 1, 0) != 0)
    return false;
  Request& r = g.request;
  r.kind = kind;
  r.pointers = nullptr;
  if (pointers != nullptr) {
    r.record = *pointers->ExceptionRecord;
    r.record.ExceptionRecord = nullptr;
    r.context = *pointers->ContextRecord;
    r.copied = EXCEPTION_POINTERS{&r.record, &r.context};
    r.pointers = &r.copied;
  }
  r.thread_id = ::GetCurrentThreadId();
  r.exit_code = exit_code;
  const NT_TIB* tib = OwnTib();
  r.stack_base = reinterpret_cast<uintptr_t>(tib->StackBase);
  r.stack_limit = reinterpret_cast<uintptr_t>(tib->StackLimit);
  r.what[0] = '\0';
#if !defined(__i386__)
  r.trace_count = ::RtlCaptureStackBackTrace(0, 48, r.trace, nullptr);
#endif
  return true;
}

// Hands the filled request to the writer and ends the process: when the report is written,
// or after kReportWaitMs, or when the dialog is closed.
[[noreturn]] void ReportAndEnd(DWORD exit_code) {
  ::ResetEvent(g_done_event.get());
  ::SetEvent(g_request_event.get());
  ::WaitForSingleObject(g_done_event.get(), kReportWaitMs);
  if (g.dialog_showing)
    ::WaitForSingleObject(g_writer.get(), INFINITE);
  ::TerminateProcess(::GetCurrentProcess(), exit_code);
  for (;;)
    ::Sleep(INFINITE);
}

// Another report is being written (a second fault while one is handled): wait for it, then end.
[[noreturn]] void EndAfterTheReportInHand(DWORD exit_code) {
  if (g.request.thread_id != ::GetCurrentThreadId()) {
    ::WaitForSingleObject(g_done_event.get(), kReportWaitMs);
    if (g.dialog_showing)
      ::WaitForSingleObject(g_writer.get(), INFINITE);
  }
  ::TerminateProcess(::GetCurrentProcess(), exit_code);
  for (;;)
    ::Sleep(INFINITE);
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* pointers) {
  const DWORD code = pointers->ExceptionRecord->ExceptionCode;
  if (::GetCurrentThreadId() == g.writer_id)
    WriterFaulted(code);
  if (!TakeRequest(ReportKind::kFault, pointers, code)) {
    // A contained report in hand: once it is written, this fault's own report follows.
    if (g.request.kind != ReportKind::kContained ||
        ::WaitForSingleObject(g_done_event.get(), kReportWaitMs) != WAIT_OBJECT_0 ||
        !TakeRequest(ReportKind::kFault, pointers, code))
      EndAfterTheReportInHand(code);
  }
  ReportAndEnd(code);
}

[[noreturn]] void OnTerminate() {
  DWORD code = kTerminateExitCode;
  ReportKind kind = ReportKind::kTerminate;
  char what[256] = "std::terminate was called";
  if (std::exception_ptr thrown = std::current_exception()) {
    kind = ReportKind::kCxxException;
    code = kCxxExceptionCode;
    try {
      std::rethrow_exception(thrown);
    } catch (const std::exception& e) {
      CopyText(what, sizeof what, e.what(), std::strlen(e.what()));
    } catch (...) {
      CopyText(what, sizeof what, "an exception of an unknown type", 31);
    }
  }
  if (::GetCurrentThreadId() == g.writer_id)
    WriterFaulted(code);
  if (!TakeRequest(kind, nullptr, code))
    EndAfterTheReportInHand(code);
  ::RtlCaptureContext(&g.request.captured);
  CopyText(g.request.what, sizeof g.request.what, what, std::strlen(what));
  ReportAndEnd(code);
}

// --- Facts settled at start-up ---------------------------------------------------------------

void SettleWindowsLine() {
  FixedText text(g.windows, sizeof g.windows - 1);
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof version;
  const auto rtl_get_version = SystemFunction<RtlGetVersionFn>(L"ntdll.dll", "RtlGetVersion");
  const bool known = (rtl_get_version != nullptr && rtl_get_version(&version) == 0) ||
                     ::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version)) != FALSE;
  if (known) {
    text.AddDecimal(version.dwMajorVersion);
    text.Add('.');
    text.AddDecimal(version.dwMinorVersion);
    text.Add('.');
    text.AddDecimal(version.dwBuildNumber);
    if (version.szCSDVersion[0] != L'\0') {
      text.Add(' ');
      text.Add(Narrow(version.szCSDVersion));
    }
  } else {
    text.Add("unknown");
  }
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, BOOL*);
  BOOL wow64 = FALSE;
  const auto is_wow64 = SystemFunction<IsWow64ProcessFn>(L"kernel32.dll", "IsWow64Process");
  if (is_wow64 != nullptr)
    is_wow64(::GetCurrentProcess(), &wow64);
  text.Add(sizeof(void*) == 8 || wow64 ? ", 64-bit Windows" : ", 32-bit Windows");
  text.Add(sizeof(void*) == 8 ? ", 64-bit process" : ", 32-bit process");
  g.windows[text.Size()] = '\0';
}

void SettleProcessorLine() {
  FixedText text(g.processor, sizeof g.processor - 1);
  UniqueHkey key;
  wchar_t name[64] = {};
  DWORD size = sizeof name - sizeof(wchar_t);
  DWORD type = 0;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0,
                      KEY_QUERY_VALUE, key.receive()) == ERROR_SUCCESS &&
      ::RegQueryValueExW(key.get(), L"ProcessorNameString", nullptr, &type,
                         reinterpret_cast<BYTE*>(name), &size) == ERROR_SUCCESS &&
      type == REG_SZ) {
    std::wstring_view value(name, wcsnlen(name, 63));
    while (!value.empty() && value.front() == L' ')
      value.remove_prefix(1);
    while (!value.empty() && value.back() == L' ')
      value.remove_suffix(1);
    text.Add(value.empty() ? std::string("unknown") : Narrow(value));
  } else {
    text.Add("unknown");
  }
  const DWORD count = NativeSystemInfo().dwNumberOfProcessors;
  text.Add(", ");
  text.AddDecimal(count);
  text.Add(count == 1 ? " processor" : " processors");
  g.processor[text.Size()] = '\0';
}

void SettleOwnImage() {
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  const int written = ::WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(length), g.exe_path,
                                            static_cast<int>(kPathBytes - 1), nullptr, nullptr);
  g.exe_path[written > 0 ? written : 0] = '\0';
  const auto base = reinterpret_cast<uintptr_t>(::GetModuleHandleW(nullptr));
  FixedText version(g.version, sizeof g.version - 1);
  AddImageVersion(version, base);
  g.version[version.Size()] = '\0';
  FixedText build_id(g.build_id, sizeof g.build_id - 1);
  AddBuildId(build_id, base);
  g.build_id[build_id.Size()] = '\0';
}

}  // namespace

void InstallCrashReporter(ProductFolderTest is_product_folder) {
  if (g.memory != nullptr)
    return;
  g.memory = static_cast<ReservedMemory*>(
      ::VirtualAlloc(nullptr, sizeof(ReservedMemory), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (g.memory == nullptr)
    return;
  g_request_event.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
  g_done_event.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  g_writer.reset(::CreateThread(nullptr, 0, &WriterMain, nullptr, 0, &g.writer_id));
  if (!g_request_event || !g_done_event || !g_writer) {
    ::VirtualFree(g.memory, 0, MEM_RELEASE);
    g.memory = nullptr;
    return;
  }
  g.minidump = SystemFunction<MiniDumpWriteDumpFn>(L"dbghelp.dll", "MiniDumpWriteDump");
  g.sym_initialize = SystemFunction<SymInitializeWFn>(L"dbghelp.dll", "SymInitializeW");
  g.sym_cleanup = SystemFunction<SymCleanupFn>(L"dbghelp.dll", "SymCleanup");
  SettleOwnImage();
  SettleWindowsLine();
  SettleProcessorLine();
  {
    ScopedGetDC screen(nullptr);
    g.dpi = screen.get() != nullptr
                ? static_cast<unsigned>(::GetDeviceCaps(screen.get(), LOGPIXELSX))
                : 0;
  }
  g_exe_folder = ExeFolder();
  g.exe_folder_is_product = is_product_folder != nullptr && is_product_folder(g_exe_folder);

  ::SetUnhandledExceptionFilter(&OnUnhandledException);
  std::set_terminate(&OnTerminate);
  // Under WOW64 a fault in a window procedure would otherwise be swallowed on its way back
  // through the kernel instead of reaching the filter.
  using GetPolicyFn = BOOL(WINAPI*)(LPDWORD);
  using SetPolicyFn = BOOL(WINAPI*)(DWORD);
  const auto get_policy =
      SystemFunction<GetPolicyFn>(L"kernel32.dll", "GetProcessUserModeExceptionPolicy");
  const auto set_policy =
      SystemFunction<SetPolicyFn>(L"kernel32.dll", "SetProcessUserModeExceptionPolicy");
  DWORD flags = 0;
  if (get_policy != nullptr && set_policy != nullptr && get_policy(&flags))
    set_policy(flags & ~kProcessCallbackFilterEnabled);
}

void RegisterBugReportSection(const char* title, void (*write)(void* context, std::string& out),
                              void* context) {
  if (g.section_count < kMaxSections)
    g.sections[g.section_count++] = Section{title, write, context};
}

void ReportContainedFault(EXCEPTION_POINTERS* pointers, const char* what, size_t what_length) {
  if (g.memory == nullptr || ::GetCurrentThreadId() == g.writer_id ||
      !TakeRequest(ReportKind::kContained, pointers, pointers->ExceptionRecord->ExceptionCode))
    return;
  CopyText(g.request.what, sizeof g.request.what, what, what_length);
  ::ResetEvent(g_done_event.get());
  ::SetEvent(g_request_event.get());
  // A writer that does not finish (a lock held by a thread it suspended): the threads go on,
  // and so does this one.
  if (::WaitForSingleObject(g_done_event.get(), kReportWaitMs) != WAIT_OBJECT_0)
    ResumeCopiedThreads();
}

void SetCrashDialog(CrashDialogHook hook) {
  g.dialog = hook;
}

std::optional<std::wstring> BugReportPath() {
  if (g.memory == nullptr)
    return std::nullopt;
  const std::wstring path = Widen(ReportFolder() + std::string(kBugReportFileName));
  if (InspectName(path) != NameKind::kFile)
    return std::nullopt;
  return path;
}

}  // namespace kovra::win
