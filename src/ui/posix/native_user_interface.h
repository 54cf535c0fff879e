// native_user_interface.h - the two user interfaces of a Linux desktop or
// terminal, between which CreateNativeUserInterface chooses: the GTK
// dialogs when a display is named (DISPLAY or WAYLAND_DISPLAY) and can be
// opened, the terminal otherwise.
#pragma once

#include <memory>

#include "ui/user_interface.h"

namespace orb::ui {

// The GTK 3 dialogs, driven from the calling thread, which becomes the
// only thread that may use them (the UI thread). Null when no display can
// be opened; GTK is then left as it was.
std::unique_ptr<IUserInterface> CreateGtkUserInterface();

// Messages and the progress line on standard error, questions on the
// controlling terminal.
std::unique_ptr<IUserInterface> CreateTerminalUserInterface();

// Every widget of the GTK dialogs that shows a text of the program, and
// every button, carries the name "orbdl-<id>": the Windows control id of
// the same control in the templates (1003 status, 1004 title, 1002 bar,
// 1012 percentage, 1005 size, 2 Cancel; 1006 message, 1007 link, 1 OK;
// 1010 product line, 1013 copyright) or, in a message box, the button's
// value (kButton...) and kMessageTextId for the text. Tests find them so.
constexpr int kMessageTextId = 0xFFFF;
constexpr const char* kWidgetNamePrefix = "orbdl-";

}  // namespace orb::ui
