// scsi_sense_fuzz.cpp - sense data is what a device chose to send: any bytes
// of any length must give fields read only from those bytes, and nothing for
// a response code that is neither format.
#include <cstdlib>

#include "device/exec_scsi_interface.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const orb::device::SenseFields fields = orb::device::ReadSenseFields(data, size);
  const unsigned code = size > 0 ? (data[0] & 0x7Fu) : 0u;
  if ((code < 0x70 || code > 0x73) && (fields.key | fields.asc | fields.ascq) != 0) std::abort();
  if (code >= 0x72 && code <= 0x73 && fields.key > 0x0F) std::abort();
  return 0;
}
