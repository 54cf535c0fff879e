// detector_ids.h - the fixed identifiers of the COM detector control. Store
// pages and the installer rely on every one of them.
#ifndef ORB_DETECTOR_COM_DETECTOR_IDS_H
#define ORB_DETECTOR_COM_DETECTOR_IDS_H

#include <windows.h>

namespace orb::detector {

inline const CLSID kClsidAxOrbdlDetector = {
    0xFA68FE03, 0x0CB1, 0x4FA3, {0x81, 0x6A, 0x04, 0x24, 0x7E, 0x06, 0x86, 0x2A}};
inline const IID kIidIAxOrbdlDetector = {
    0xE69BA426, 0x62C1, 0x4CD0, {0xA3, 0x9D, 0xDE, 0xBB, 0x4A, 0x49, 0x4F, 0xAD}};
inline const GUID kLibidOrbdlCheckObjectsLib = {
    0x58C7CA57, 0xE89A, 0x4D02, {0xA2, 0x6B, 0x11, 0xAD, 0x9C, 0x4B, 0xA6, 0x7B}};

const wchar_t kClsidText[] = L"{FA68FE03-0CB1-4FA3-816A-04247E06862A}";
const wchar_t kIidText[] = L"{E69BA426-62C1-4CD0-A39D-DEBB4A494FAD}";
const wchar_t kLibidText[] = L"{58C7CA57-E89A-4D02-A26B-11AD9C4BA67B}";
const wchar_t kAppIdText[] = L"{D597F73D-9429-4E78-A678-A057F9B8FEBE}";
const wchar_t kCatidSafeForScripting[] = L"{7DD95801-9882-11CF-9FA9-00AA006C42C4}";
const wchar_t kCatidSafeForInitializing[] = L"{7DD95802-9882-11CF-9FA9-00AA006C42C4}";
// The standard marshaller of dual interfaces (the automation proxy).
const wchar_t kPsOaInterfaceText[] = L"{00020424-0000-0000-C000-000000000046}";

const wchar_t kProgId[] = L"OrbdlCheckObjects.AxOrbdlDetector.1";
const wchar_t kVersionIndependentProgId[] = L"OrbdlCheckObjects.AxOrbdlDetector";
const wchar_t kClassName[] = L"AxOrbdlDetector Class";
const wchar_t kLibraryHelpString[] = L"OrbdlCheckObjects 1.0 タイプ ライブラリ";

// Recompose on resize, cannot link inside, inside-out, activate when
// visible, invisible at run time, set client site first.
const DWORD kOleMisc = 132497;  // 0x20591
const int kToolboxBitmapId = 102;

}  // namespace orb::detector

#endif
