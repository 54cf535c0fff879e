// file_name.h - the one rule for a name that becomes a single file or folder
// on the handheld or in the temporary folder, wherever the name came from.
#pragma once

#include <string_view>

namespace orb {

// Whether the name may become one file or folder name inside the folder it
// is appended to, on every file system the program writes to: not empty; no
// "/" or "\" and no ":" (which would also be a drive or an NTFS stream); no
// control character and none of < > " | ? *; not made of dots and spaces
// only ("." and ".." lead elsewhere, and Windows drops trailing dots and
// spaces); not a device name (see device_name.h). A trailing dot or space
// after other characters stays inside the folder and is allowed.
bool IsSafeFileName(std::wstring_view name);

// The same rule for a name in bytes of an unknown code page (package entry
// names): bytes of 0x80 and above are ordinary characters, apart from the
// superscript digits that make COM and LPT device names.
bool IsSafeFileName(std::string_view name);

}  // namespace orb
