// mtp_storage.h - CMTPStorage, one storage object of a portable device
// (MTP), reached through the device seam (orb::device::ActiveMtpBackend).
//
// Storage paths are walked object by object from the storage object down,
// matching each part exactly against the objects' file names; folders are
// directories. The device is opened anew for every operation and nothing
// is kept between operations, so a device that goes away only makes later
// calls fail. Files are written as new objects that exist only once
// complete (mtp_storage_file.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/device_storage.h"
#include "device/mtp_device.h"
#include "device/mtp_storage_file.h"
#include "platform/com_apartment.h"

class CMTPStorage : public IDeviceStorage {
 public:
  // Joins COM on the constructing thread for the storage's life; every
  // other thread that calls the storage must have COM itself.
  CMTPStorage(std::wstring deviceId, std::wstring objectId);
  ~CMTPStorage() override;
  CMTPStorage(const CMTPStorage&) = delete;
  CMTPStorage& operator=(const CMTPStorage&) = delete;

  HRESULT IsDriveStorage(bool* result) override;
  HRESULT IsPortableDeviceStorage(bool* result) override;
  HRESULT IsZelkDevice(bool* result) override;
  HRESULT IsStorageFunction(bool* result) override;
  HRESULT IsMediaPresent(bool* present) override;
  HRESULT QueryReserved(void* reserved) override;
  std::wstring GetDeviceId() override;
  std::wstring GetStorageObjectId() override;
  std::wstring GetStorageId() override;
  HRESULT IsWriteProtected(bool* writeProtected) override;
  HRESULT GetCapacity(std::uint64_t* bytes) override;
  HRESULT GetFreeSpace(std::uint64_t* bytes) override;
  // Only the last part is created; its parent must exist.
  HRESULT CreateDirectory(const std::wstring& path) override;
  HRESULT RemoveDirectory(const std::wstring& path, bool recursive) override;
  HRESULT DirectoryExists(const std::wstring& path, bool* exists) override;
  HRESULT CopyFileToStorage(const std::wstring& storagePath, const std::wstring& localPath,
                            IDeviceStorageCallback* callback, void* context) override;
  HRESULT CopyFileFromStorage(const std::wstring& storagePath, const std::wstring& localPath,
                              IDeviceStorageCallback* callback, void* context) override;
  HRESULT DeleteFile(const std::wstring& path) override;
  // False for a folder or the storage itself.
  HRESULT FileExists(const std::wstring& path, bool* exists) override;
  // Mode 1 reads; mode 2 creates a new object of expectedSize bytes
  // (kStorageSizeUnknown: gathered locally and sent on Close); any other
  // mode is refused.
  HRESULT OpenFile(const std::wstring& path, std::uint32_t mode, std::uint64_t expectedSize,
                   std::unique_ptr<IDeviceStorageFile>* file) override;
  // MTP cannot rename over an object. A device that can rename: the old
  // `to` goes, then `from` takes the name (read back, since a device may
  // store another). One that cannot, or did not take the name as asked:
  // `from`'s data is copied into a new object named `to` on the device, and
  // only once that is complete do an old `to` and then `from` go.
  HRESULT RenameFile(const std::wstring& from, const std::wstring& to) override;

  // Ours after the interface's slots; refused like QueryReserved.
  virtual HRESULT QueryReserved2(void* reserved);

  // How the copies wait while the callback answers "not now" (a test seam;
  // the system's sleep by default).
  void SetSleep(orb::device::MtpSleep sleep) { sleep_ = std::move(sleep); }

  // Longest path DirectoryExists takes; RemoveDirectory takes one less.
  static constexpr std::size_t kMaxDirectoryPath = 256;
  // A copy's wait while the callback answers "not now".
  static constexpr std::uint32_t kWaitMilliseconds = 1000;

 private:
  HRESULT Open(orb::device::MtpAccess access, std::unique_ptr<orb::device::IMtpDevice>* device) const;
  HRESULT FindObjectByPath(orb::device::IMtpDevice& device, const std::vector<std::wstring>& parts,
                           std::wstring* id) const;
  HRESULT ReadKind(orb::device::IMtpDevice& device, const std::wstring& id, bool* folder, bool* storage) const;
  HRESULT FindContainer(orb::device::IMtpDevice& device, const std::vector<std::wstring>& parts,
                        std::wstring* parentId) const;
  HRESULT Exists(const std::wstring& path, bool directory, bool* exists);
  HRESULT ReadNumber(const std::wstring& id, orb::device::MtpNumberProperty key, std::uint64_t* value) const;
  HRESULT DeleteObject(const std::wstring& path, bool directory, bool recursive);
  HRESULT OpenForWriting(const std::wstring& path, std::uint64_t expectedSize,
                         std::unique_ptr<IDeviceStorageFile>* file);
  HRESULT CopyStream(orb::device::IMtpStream& target, orb::device::IMtpStream& source, std::uint32_t bufferSize,
                     std::uint64_t* done);
  HRESULT CopyOnDevice(orb::device::IMtpDevice& device, const std::wstring& fromId, const std::wstring& parentId,
                       const std::wstring& name, const std::vector<std::wstring>& keep, std::wstring* newId);

  orb::platform::ComApartment com_;
  std::wstring deviceId_;
  std::wstring objectId_;
  IDeviceStorageCallback* callback_ = nullptr;
  void* context_ = nullptr;
  int lastPercent_ = 0;
  std::uint64_t totalSize_ = 0;
  bool waiting_ = false;
  orb::device::MtpSleep sleep_;
};
