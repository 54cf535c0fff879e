// message_box_thread.cpp
#include "ui/win32/message_box_thread.h"

#include <process.h>

#include "base/exception_edge.h"
#include "ui/win32/progress_window.h"

namespace orb::ui {

// MB_SETFOREGROUND is always set, and unknown button sets fall back to MB_OK. For example, kYesNo,
// kWarning and secondIsDefault give MB_SETFOREGROUND | MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2.
UINT MessageBoxStyle(const MessageBoxSpec& box) {
  UINT style = MB_SETFOREGROUND;
  switch (box.buttons) {
    case Buttons::kRetryCancel: style |= MB_RETRYCANCEL; break;
    case Buttons::kYesNo: style |= MB_YESNO; break;
    default: style |= MB_OK; break;
  }
  switch (box.icon) {
    case Icon::kInformation: style |= MB_ICONINFORMATION; break;
    case Icon::kWarning: style |= MB_ICONWARNING; break;
    default: break;
  }
  if (box.secondIsDefault) style |= MB_DEFBUTTON2;
  return style;
}

HWND MessageBoxOwner(const MessageBoxSpec& box) {
  // Only a ProgressWindow owner yields a handle; a null owner or another IProgressWindow gives a
  // box without an owner.
  const auto* window = dynamic_cast<const ProgressWindow*>(box.owner);
  return window != nullptr ? window->Handle() : nullptr;
}

}  // namespace orb::ui

CMessageBoxThread::~CMessageBoxThread() { Close(); }

bool CMessageBoxThread::Show(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style) {
  // A null text, or a box still running, refuses the call without changing anything.
  if (text == nullptr || running_.load()) return false;
  if (thread_ != nullptr) {
    // The earlier thread has already cleared running_, so its box has returned and this wait only
    // joins the thread.
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  owner_ = owner;
  text_ = text;
  caption_ = caption != nullptr ? caption : L"";
  style_ = style;
  // The result is reset so that it reads 0 until the new box is answered.
  result_.store(0);
  // This is set before the thread starts, so the thread's own final store of false always comes
  // after it.
  running_.store(true);
  thread_ = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &CMessageBoxThread::ThreadMain, this, 0, &threadId_));
  if (thread_ == nullptr) {
    running_.store(false);
    return false;
  }
  return true;
}

bool CMessageBoxThread::Show(const orb::ui::MessageBoxSpec& box) {
  return Show(orb::ui::MessageBoxOwner(box), box.text.c_str(), box.caption.c_str(), orb::ui::MessageBoxStyle(box));
}

void CMessageBoxThread::Close() {
  if (thread_ != nullptr) {
    // The quit message ends the box's own message loop.
    do {
      // The post is repeated every 100 ms until the thread ends, because the thread may not yet
      // have a queue or an open box when the first post is made.
      PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    } while (WaitForSingleObject(thread_, 100) == WAIT_TIMEOUT);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  result_.store(0);
  threadId_ = 0;
  running_.store(false);
}

unsigned __stdcall CMessageBoxThread::ThreadMain(void* self) {
  auto* me = static_cast<CMessageBoxThread*>(self);
  int button = orb::ui::kButtonNone;
  // Nothing leaves the thread; a question that could not be asked takes
  // its safe answer (No, Cancel), so the run goes on.
  if (FAILED(orb::RunCatching(
          [me, &button] { button = MessageBoxW(me->owner_, me->text_.c_str(), me->caption_.c_str(), me->style_); }))) {
    // A Yes/No box takes IDNO, and every other style, OK included, takes IDCANCEL.
    button = (me->style_ & MB_TYPEMASK) == MB_YESNO ? IDNO : IDCANCEL;
  }
  // The result is stored before running_ is cleared, so the answer is in place once running_ reads
  // false.
  me->result_.store(button);
  me->running_.store(false);
  return 0;
}
