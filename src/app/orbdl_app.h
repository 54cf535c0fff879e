// orbdl_app.h - the application object of orbdl.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/status.h"
#include "ui/user_interface.h"

class COrbdlApp {
 public:
  // `arguments`: the process's arguments, the program name first.
  explicit COrbdlApp(std::vector<std::wstring> arguments) : arguments_(std::move(arguments)) {}

  // Runs the main dialog with the given user interface (or the process's
  // own when null). Always false: the process ends when the dialog ends.
  // Nothing escapes: an exception (a failed allocation above all) ends the
  // run with the error message and its code (E_OUTOFMEMORY,
  // ORB_E_UNEXPECTED), unless the run had already shown its final message.
  bool InitInstance(orb::ui::IUserInterface* ui = nullptr);

  // The error message with `code` on `ui`, or on the process's own
  // interface when null. Nothing escapes; without memory for it, nothing
  // is shown.
  static void ShowFailure(orb::ui::IUserInterface* ui, HRESULT code) noexcept;

 private:
  std::vector<std::wstring> arguments_;
};
