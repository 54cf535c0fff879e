// native_user_interface.cpp - the choice between the GTK dialogs and the
// terminal.
#include "ui/posix/native_user_interface.h"

#include <string>

#include "platform/process.h"
#include "ui/create_user_interface.h"

namespace orb::ui {
namespace {

bool Named(const wchar_t* variable) {
  std::wstring value;
  return platform::ReadEnvironmentVariable(variable, &value) && !value.empty();
}

}  // namespace

// A browser starts orbdl without a terminal: with a display the person
// sees dialogs. A display that is named but cannot be reached (a stale
// DISPLAY over ssh) leaves the terminal.
std::unique_ptr<IUserInterface> CreateNativeUserInterface() {
  if (Named(L"DISPLAY") || Named(L"WAYLAND_DISPLAY")) {
    if (auto gtk = CreateGtkUserInterface()) return gtk;
  }
  return CreateTerminalUserInterface();
}

}  // namespace orb::ui
