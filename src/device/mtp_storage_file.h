// mtp_storage_file.h - CMTPStorageFile, one open file on a portable-device
// storage: an object's data being read, or a new object being written.
//
// A new object exists on the device only once its stream is committed, on
// Close. A write that fails, stops short of the announced size or is
// abandoned leaves nothing behind: the stream is reverted and whatever the
// device created anyway is deleted. MTP needs an object's size before its
// first byte, so a file of unknown size is gathered in a local temporary
// file and sent, with its size, on Close.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/device_storage_file.h"
#include "device/mtp_device.h"
#include "platform/file.h"

namespace orb::device {

// The children of parentId whose file name is `name`, in the device's order.
HRESULT FindChildrenNamed(IMtpDevice& device, const std::wstring& parentId, const std::wstring& name,
                          std::vector<std::wstring>* ids);

// Drops a new object whose writing failed or stopped: the stream is
// reverted, and an object that the device made anyway (its identifier from
// the stream, else every child of parentId named `name` but those in
// `keep`) is deleted. The revert's result.
HRESULT DiscardNewObject(IMtpDevice& device, IMtpStream& stream, const std::wstring& parentId,
                         const std::wstring& name, const std::vector<std::wstring>& keep);

// Pauses the calling thread for a number of milliseconds (a test seam).
using MtpSleep = std::function<void(std::uint32_t milliseconds)>;

}  // namespace orb::device

class CMTPStorageFile : public IDeviceStorageFile {
 public:
  // Reading an object's data.
  CMTPStorageFile(std::wstring path, std::unique_ptr<orb::device::IMtpDevice> device,
                  std::unique_ptr<orb::device::IMtpStream> stream);
  // Writing a new object named `name` under parentId: through its stream
  // when the size is known, else gathered in the local file `spool` (at
  // spoolPath, removed when done) and sent on Close.
  struct NewObject {
    std::wstring parentId;
    std::wstring name;
    std::uint64_t size = 0;
    std::unique_ptr<orb::device::IMtpStream> stream;  // null: spooled
    std::wstring spoolPath;
    orb::platform::File spool;
  };
  CMTPStorageFile(std::wstring path, std::unique_ptr<orb::device::IMtpDevice> device, NewObject object,
                  orb::device::MtpSleep sleep);
  // An unfinished write is dropped; a complete one is committed.
  ~CMTPStorageFile() override;

  HRESULT Write(const void* buffer, std::uint32_t count, std::uint32_t* written) override;
  HRESULT Read(void* buffer, std::uint32_t count, std::uint32_t* read) override;
  HRESULT Close() override;
  HRESULT GetPosition(std::int32_t* position) override;
  HRESULT SetPosition(std::uint32_t offset) override;
  HRESULT IsReadOnly(bool* readOnly) override;
  HRESULT GetPath(std::wstring* path) override;
  HRESULT ReservedFileOp(void* reserved) override;

  // How long a spooled file's sending waits for a busy device, per answer,
  // and how many busy answers in a row it takes before it gives up.
  static constexpr std::uint32_t kBusyWaitMilliseconds = 1000;
  static constexpr int kMaxBusyWaits = 60;

 private:
  bool Spooled() const { return !readMode_ && object_.stream == nullptr && object_.spool.IsOpen(); }
  HRESULT CommitWritten();
  HRESULT SendSpool();
  void Discard();
  void DropSpool();

  std::unique_ptr<orb::device::IMtpDevice> device_;  // outlives the stream
  std::unique_ptr<orb::device::IMtpStream> readStream_;
  NewObject object_;
  std::wstring path_;
  std::uint64_t position_ = 0;
  bool readMode_;
  std::uint64_t written_ = 0;
  HRESULT failure_ = S_OK;  // the first write failure; the object is then never committed
  orb::device::MtpSleep sleep_;
};
