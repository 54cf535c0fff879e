// scsi_command.h - one data-in command to a drive through a fresh SCSI
// front, as every handheld question sends it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orb::device {

// Alignment of the data buffers handed to a command: some adapters refuse
// a buffer that is not aligned to their requirement, and 16 bytes meets
// the usual ones.
constexpr std::size_t kScsiBufferAlignment = 16;

// A zeroed data buffer of N bytes for one command, aligned wherever it
// lies. A declared alignment is not enough: 32-bit Windows enters the
// program (window procedures, thread starts) with the stack aligned to 4
// bytes only, while the compiler takes 16 for granted and places an
// alignas(16) local without realigning. So the buffer finds its aligned
// start inside itself.
template <std::size_t N>
class ScsiBuffer {
 public:
  ScsiBuffer() = default;
  // The aligned start depends on where the object lies.
  ScsiBuffer(const ScsiBuffer&) = delete;
  ScsiBuffer& operator=(const ScsiBuffer&) = delete;

  std::uint8_t* data() {
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(raw_);
    return raw_ + (kScsiBufferAlignment - address % kScsiBufferAlignment) % kScsiBufferAlignment;
  }
  static constexpr std::uint32_t size() { return static_cast<std::uint32_t>(N); }

 private:
  std::uint8_t raw_[N + kScsiBufferAlignment - 1] = {};
};

// True when the drive could be opened and the command succeeded. When it
// failed, *accessRefused (if given) tells whether the system refused the
// command for lack of a right.
bool ScsiDataIn(wchar_t letter, const std::uint8_t* cdb, std::uint32_t cdbLength, void* data,
                std::uint32_t dataLength, bool* accessRefused = nullptr);

// 'A'..'Z' only: the handheld questions take upper-case letters.
inline bool IsUpperDriveLetter(wchar_t letter) { return letter >= L'A' && letter <= L'Z'; }

}  // namespace orb::device
