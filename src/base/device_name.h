// device_name.h - file names that Windows opens as devices wherever they
// stand in a path: bytes written there go to a port, a console or nowhere,
// not into a file.
#pragma once

#include <string_view>

namespace orb {

// Whether one path element names a device: the part before its first dot,
// without trailing spaces, is CON, PRN, AUX, NUL, CONIN$, CONOUT$, or COM or
// LPT followed by a digit 1-9 or a superscript 1, 2 or 3, in any case
// ("nul.txt.MP3" is the device NUL; COM0 and LPT0 are ordinary names). Narrow names are bytes of an unknown
// code page: a superscript digit counts both as its Latin-1 byte and as its
// UTF-8 pair.
bool IsWindowsDeviceName(std::string_view element);
bool IsWindowsDeviceName(std::wstring_view element);

}  // namespace orb
