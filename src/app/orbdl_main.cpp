// orbdl_main.cpp - process entry of orbdl.
//
// The exit status carries no result: the user learns the outcome from the
// one final message.
#include <string>

#include "app/orbdl_app.h"
#include "base/exception_edge.h"
#include "device/exec_scsi_vxd.h"
#include "device/virtual/install.h"
#include "platform/process.h"
#include "platform/termination.h"

namespace {

int Run(int argc, char** argv) {
  // Tests and demonstrations put a virtual handheld in place of the real
  // devices before anything asks about them; a broken description must not
  // quietly fall back to the real devices.
  std::string handheldError;
  if (orb::virtual_handheld::InstallFromEnvironment(&handheldError) == orb::virtual_handheld::InstallResult::kFailed) {
    orb::platform::WriteStderr("orbdl: virtual handheld: " + handheldError + "\n");
    return 2;
  }
  ScsiPassThroughDriver::Load();
  COrbdlApp app(orb::platform::CommandLineArguments(argc, argv));
  app.InitInstance();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // SIGTERM and its kind end a run as a confirmed cancel; the handlers go in
  // before any thread starts.
  orb::platform::InstallTerminationHandlers();
  int status = 0;
  // InitInstance reports what escapes a run itself; what escapes before it
  // (the arguments, the virtual handheld) comes before any message.
  const HRESULT failure = orb::RunCatching([&] { status = Run(argc, argv); });
  if (FAILED(failure)) COrbdlApp::ShowFailure(nullptr, failure);
  ScsiPassThroughDriver::Unload();
  return status;
}
