// dialog.cpp
#include "ui/win32/dialog.h"

#include <vector>

#include "base/exception_edge.h"
#include "ui/resource_ids.h"

namespace orb::ui::win32 {

// Destroy only acts on a modeless window, so for a modal dialog this does nothing; DoModal has
// already cleared hwnd_ by then.
Dialog::~Dialog() { Destroy(); }

INT_PTR Dialog::DoModal(int templateId, HWND parent) {
  // The flag is set before DialogBoxParamW because WM_INITDIALOG and any EndDialog call arrive
  // inside that call, and EndDialog picks ::EndDialog or Destroy by this flag.
  modal_ = true;
  const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId), parent,
                                         &Dialog::DialogProc, reinterpret_cast<LPARAM>(this));
  // The window is gone once DialogBoxParamW returns, so the handle is cleared and later item calls
  // do not reach a stale window.
  hwnd_ = nullptr;
  return result;
}

bool Dialog::Create(int templateId, HWND parent) {
  modal_ = false;
  // The this pointer travels as WM_INITDIALOG's lParam, and Dispatch stores it and sets hwnd_
  // before CreateDialogParamW returns.
  return CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId), parent, &Dialog::DialogProc,
                            reinterpret_cast<LPARAM>(this)) != nullptr;
}

void Dialog::Destroy() {
  if (hwnd_ != nullptr && !modal_) {
    // hwnd_ and the DWLP_USER slot are cleared before DestroyWindow, so the messages sent while
    // the window is destroyed find no object in Dispatch and no virtual handler runs, even when
    // the destructor is the caller.
    const HWND hwnd = hwnd_;
    hwnd_ = nullptr;
    SetWindowLongPtrW(hwnd, DWLP_USER, 0);
    DestroyWindow(hwnd);
  }
}

void Dialog::SetItemText(int id, const std::wstring& text) const { SetDlgItemTextW(hwnd_, id, text.c_str()); }

std::wstring Dialog::GetItemText(int id) const {
  const HWND item = GetDlgItem(hwnd_, id);
  if (item == nullptr) return std::wstring();
  // GetWindowTextLengthW excludes the terminator, hence the +1; an empty control gives a
  // one-element buffer and an empty result.
  std::vector<wchar_t> text(static_cast<std::size_t>(GetWindowTextLengthW(item)) + 1);
  GetWindowTextW(item, text.data(), static_cast<int>(text.size()));
  return text.data();
}

void Dialog::SetCaption(const std::wstring& text) const { SetWindowTextW(hwnd_, text.c_str()); }

void Dialog::CenterOnScreen() const {
  RECT window{};
  GetWindowRect(hwnd_, &window);
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // Centres in the work area. For example, a work area 1920 wide from 0 and a window 400 wide
  // gives x = (1920 - 400) / 2 = 760; size and z-order are kept and the window is not activated.
  SetWindowPos(hwnd_, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Dialog::SetProgramIcon() const {
  const HINSTANCE module = GetModuleHandleW(nullptr);
  // The icon is loaded at both the large and the small system size; a load that fails leaves that
  // icon slot unchanged.
  const auto big = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                                 GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  const auto smallIcon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  if (big != nullptr) SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  if (smallIcon != nullptr) SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
}

void Dialog::OnCommand(int id, int /*code*/) {
  // Enter sends IDOK, and Esc or the close box send IDCANCEL; each ends the dialog with its own
  // id, and any other command is ignored.
  if (id == IDOK || id == IDCANCEL) EndDialog(id);
}

void Dialog::EndDialog(INT_PTR result) {
  if (modal_) {
    ::EndDialog(hwnd_, result);
  } else {
    // A modeless dialog has no loop to hand a result to, so it is destroyed and result is dropped.
    Destroy();
  }
}

INT_PTR CALLBACK Dialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // An exception must not unwind through the system's message dispatch
  // (the 32-bit program would end there without a word): a handler that
  // throws counts as not having handled the message, and the run goes on.
  INT_PTR result = FALSE;
  orb::RunCatching([&] { result = Dispatch(hwnd, message, wParam, lParam); });
  return result;
}

INT_PTR Dialog::Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<Dialog*>(lParam);
    // The pointer is kept in DWLP_USER so that every later message finds the object, and hwnd_ is
    // set before OnInitDialog so handlers can use the handle.
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    self->hwnd_ = hwnd;
    return self->OnInitDialog();
  }
  auto* self = reinterpret_cast<Dialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  // Messages before WM_INITDIALOG, or after Destroy cleared the slot, get the default handling.
  if (self == nullptr) return FALSE;
  switch (message) {
    case WM_COMMAND:
      self->OnCommand(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_NOTIFY: {
      const BOOL handled = self->OnNotify(reinterpret_cast<NMHDR*>(lParam));
      // A notification's result is read from DWLP_MSGRESULT, so a handled one stores 1 there as
      // well as returning TRUE.
      if (handled) SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 1);
      return handled;
    }
    default:
      return self->OnMessage(message, wParam, lParam);
  }
}

}  // namespace orb::ui::win32
