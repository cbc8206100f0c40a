#include "platform/windows/task_dialog.hpp"

#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <process.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/windows/utf16.hpp"
#include "shell/diagnostics.hpp"

namespace zelvor::windows {
namespace {

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// TaskDialogIndirect exists only in Common Controls 6, which the process's
// manifest selects. Looked up rather than imported: without that library an
// import would stop the program from starting at all (with the loader's own
// message box); looked up, only the box fails, and says why.
TaskDialogIndirectFunction taskDialogIndirect() {
  static const TaskDialogIndirectFunction function = []() -> TaskDialogIndirectFunction {
    HMODULE library = LoadLibraryW(L"comctl32.dll");
    if (library == nullptr) return nullptr;
    FARPROC found = GetProcAddress(library, "TaskDialogIndirect");
    return reinterpret_cast<TaskDialogIndirectFunction>(reinterpret_cast<void (*)()>(found));
  }();
  return function;
}

PCWSTR iconFor(QuestionBoxRequest::Icon icon) {
  switch (icon) {
    case QuestionBoxRequest::Icon::Warning: return TD_WARNING_ICON;
    case QuestionBoxRequest::Icon::Error: return TD_ERROR_ICON;
    case QuestionBoxRequest::Icon::Info: return TD_INFORMATION_ICON;
  }
  return TD_INFORMATION_ICON;
}

// The box's own copy of what it shows, in the system's UTF-16.
struct BoxTexts {
  HWND owner = nullptr;
  std::wstring title;
  std::wstring message;
  PCWSTR icon = TD_INFORMATION_ICON;
  bool customButtons = false;
  std::wstring acceptLabel;
  std::wstring rejectLabel;
};

// On the box's thread, about every 200 ms while it is open. The owner lives
// on the UI thread, and the system does not destroy another thread's owned
// windows with their owner: a box whose owner is gone closes itself, as a
// refusal.
HRESULT CALLBACK watchOwner(HWND box, UINT notification, WPARAM, LPARAM, LONG_PTR owner) {
  if (notification == TDN_TIMER && !IsWindow(reinterpret_cast<HWND>(owner)))
    PostMessageW(box, TDM_CLICK_BUTTON, IDCANCEL, 0);
  return S_OK;
}

// Open boxes per owner. A box enables its owner again when it closes, even
// while another box of the same owner is still open; the last one to close
// leaves it enabled, the others disable it again.
class OpenBoxes {
 public:
  void opened(HWND owner) {
    std::lock_guard lock(mutex_);
    ++counts_[owner];
  }
  // After the box is gone; on its thread.
  void closed(HWND owner) {
    std::unique_lock lock(mutex_);
    const int left = --counts_[owner];
    if (left == 0) counts_.erase(owner);
    lock.unlock();
    if (left > 0) EnableWindow(owner, FALSE);
  }

 private:
  std::mutex mutex_;
  std::map<HWND, int> counts_;
};

OpenBoxes& openBoxes() {
  static OpenBoxes boxes;
  return boxes;
}

// Runs on the box's thread; blocks until the box is gone.
bool runBox(const BoxTexts& texts) {
  const TaskDialogIndirectFunction show = taskDialogIndirect();
  if (show == nullptr) {
    writeDiagnostic("the question box cannot be shown: Common Controls 6 has no TaskDialogIndirect");
    return false;
  }
  const TASKDIALOG_BUTTON buttons[] = {
      {kAcceptButtonId, texts.acceptLabel.c_str()},
      {kRejectButtonId, texts.rejectLabel.c_str()},
  };
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.hwndParent = texts.owner;
  // Esc and the close button dismiss the box (as a refusal).
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
  config.pszWindowTitle = texts.title.c_str();
  config.pszContent = texts.message.c_str();
  config.pszMainIcon = texts.icon;
  if (texts.owner != nullptr) {
    config.dwFlags |= TDF_CALLBACK_TIMER;
    config.pfCallback = &watchOwner;
    config.lpCallbackData = reinterpret_cast<LONG_PTR>(texts.owner);
  }
  if (texts.customButtons) {
    config.pButtons = buttons;
    config.cButtons = 2;
    config.nDefaultButton = kAcceptButtonId;
  } else {
    config.dwCommonButtons = TDCBF_YES_BUTTON | TDCBF_NO_BUTTON;
    config.nDefaultButton = IDYES;
  }
  int pressed = 0;
  if (texts.owner != nullptr) openBoxes().opened(texts.owner);
  const HRESULT result = show(&config, &pressed, nullptr, nullptr);
  if (texts.owner != nullptr) openBoxes().closed(texts.owner);
  if (FAILED(result)) {
    writeDiagnostic("the question box could not be shown: " + systemMessage(static_cast<DWORD>(result)));
    return false;
  }
  return isAcceptingButton(pressed);
}

// What the box's thread owns: the texts, and the answer it gives once.
struct PendingBox {
  BoxTexts texts;
  std::move_only_function<void(bool)> answer;
};

unsigned __stdcall boxThread(void* parameter) {
  std::unique_ptr<PendingBox> box(static_cast<PendingBox*>(parameter));
  box->answer(runBox(box->texts));
  return 0;
}

}  // namespace

bool isAcceptingButton(int button) { return button == IDOK || button == IDYES || button == kAcceptButtonId; }

void showTaskDialog(const QuestionBoxRequest& request, std::move_only_function<void(bool)> answerOnBoxThread) {
  BoxTexts texts;
  texts.owner = static_cast<HWND>(request.owner);
  texts.title = wideFromUtf8(request.title);
  texts.message = wideFromUtf8(request.message);
  texts.icon = iconFor(request.icon);
  if (request.buttonLabels) {
    texts.customButtons = true;
    texts.acceptLabel = wideFromUtf8(request.buttonLabels->first);
    texts.rejectLabel = wideFromUtf8(request.buttonLabels->second);
  }
  // Detached: nothing waits for the box but its answer, and a process that
  // ends while a box is open takes the box with it.
  auto box = std::make_unique<PendingBox>(PendingBox{std::move(texts), std::move(answerOnBoxThread)});
  // The C runtime's own thread start, as the box's thread uses the runtime.
  const auto thread = _beginthreadex(nullptr, 0, &boxThread, box.get(), 0, nullptr);
  if (thread == 0) {
    writeDiagnostic("the question box could not be shown: " + systemMessage(GetLastError()));
    box->answer(false);
    return;
  }
  (void)box.release();  // the thread owns it now
  CloseHandle(reinterpret_cast<HANDLE>(thread));
}

}  // namespace zelvor::windows
