// device_storage.h - IDeviceStorage, one target storage of a connected
// device: a drive (CMSCStorage) or a portable-device storage.
//
// The order of the virtual operations is fixed; every implementation and
// caller relies on it. Storage paths are relative to the storage's root,
// use backslashes and normally begin with one ("\VIDEO\clip.mp4"). Results
// are status codes; an out pointer that is null gives E_POINTER before
// anything else happens.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/status.h"
#include "device/device_storage_callback.h"
#include "device/device_storage_file.h"

// Open modes of OpenFile (a bit set).
namespace storage_open {
constexpr std::uint32_t kRead = 1;
constexpr std::uint32_t kWrite = 2;
}  // namespace storage_open

// OpenFile's expected size when the size is not known.
constexpr std::uint64_t kStorageSizeUnknown = ~std::uint64_t{0};

// The temporary name under which a file is written in its target folder
// before RenameFile gives it its final name. One fixed name per folder:
// only one operation runs on a machine at a time, so no two writers share
// it, and a run that was killed leaves at most this one file behind, which
// the next write into that folder replaces (or removes) without having to
// look for it. An 8.3 name, so that every file system a card may carry
// takes it as it is (one short directory entry on FAT); the '~' marks it as
// nobody's content.
constexpr wchar_t kStorageTempName[] = L"~ORBDL.TMP";

class IDeviceStorage {
 public:
  virtual ~IDeviceStorage() = default;
  virtual HRESULT IsDriveStorage(bool* result) = 0;
  virtual HRESULT IsPortableDeviceStorage(bool* result) = 0;
  virtual HRESULT IsZelkDevice(bool* result) = 0;
  virtual HRESULT IsStorageFunction(bool* result) = 0;
  // A drive without a medium answers false with success.
  virtual HRESULT IsMediaPresent(bool* present) = 0;
  // Kept for the slot order; refused.
  virtual HRESULT QueryReserved(void* reserved) = 0;
  virtual std::wstring GetDeviceId() = 0;
  virtual std::wstring GetStorageObjectId() = 0;
  // A drive: its letter ("F"). A portable-device storage: device id, "_",
  // storage object id.
  virtual std::wstring GetStorageId() = 0;
  virtual HRESULT IsWriteProtected(bool* writeProtected) = 0;
  virtual HRESULT GetCapacity(std::uint64_t* bytes) = 0;
  // Bytes free for the calling user.
  virtual HRESULT GetFreeSpace(std::uint64_t* bytes) = 0;
  virtual HRESULT CreateDirectory(const std::wstring& path) = 0;
  virtual HRESULT RemoveDirectory(const std::wstring& path, bool recursive) = 0;
  // A missing directory, or one whose parent is missing, answers false with
  // success.
  virtual HRESULT DirectoryExists(const std::wstring& path, bool* exists) = 0;
  virtual HRESULT CopyFileToStorage(const std::wstring& storagePath, const std::wstring& localPath,
                                    IDeviceStorageCallback* callback, void* context) = 0;
  virtual HRESULT CopyFileFromStorage(const std::wstring& storagePath, const std::wstring& localPath,
                                      IDeviceStorageCallback* callback, void* context) = 0;
  virtual HRESULT DeleteFile(const std::wstring& path) = 0;
  // True also for a directory; a file in a missing directory is a failure
  // (path not found), not false.
  virtual HRESULT FileExists(const std::wstring& path, bool* exists) = 0;
  // mode: storage_open bits. expectedSize: the bytes that will be written,
  // or kStorageSizeUnknown.
  virtual HRESULT OpenFile(const std::wstring& path, std::uint32_t mode, std::uint64_t expectedSize,
                           std::unique_ptr<IDeviceStorageFile>* file) = 0;

  // Ours, after the fixed slots: gives the file at storage path `from` the
  // name `to` (same folder), replacing a file of that name. Writers put a
  // file under a temporary name first and give it its final name only once
  // it is complete and closed, so that a run that fails, is cancelled or is
  // killed never leaves a part of a file under the final name and never
  // loses the file that was there before.
  // A drive replaces in one step: `to` names the old file or the new one at
  // every moment, and the new name is on the device when this returns.
  // A portable-device storage cannot rename over an object: it will write
  // under the temporary name, then delete the old object and rename the
  // new one, the closest that MTP allows (between the two steps the old
  // file is gone and the new one still has the temporary name).
  virtual HRESULT RenameFile(const std::wstring& from, const std::wstring& to) = 0;
};
