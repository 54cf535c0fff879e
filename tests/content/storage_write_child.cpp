// storage_write_child.cpp - writes onto a drive storage until it reaches the
// point a test chose, reports it and waits there to be killed.
//
//   storage_write_child download CARD MARKER READ SIZE
//     downloads SIZE bytes into \VIDEO\Big.MP4 on the card directory CARD
//     and stops at the start of read number READ (0 = the first);
//   storage_write_child install CARD MARKER CHUNKS PACKAGE
//     installs the package file onto CARD and stops the installation once
//     it has counted CHUNKS chunks.
// The point is reported by one byte written to MARKER, a file that exists
// (empty) from the start. Exit status 2: bad arguments; 3: the point was
// never reached.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "content/file_downloader.h"
#include "device/msc_storage.h"
#include "kill_point.h"
#include "package/package_installer.h"
#include "platform/drive_root.h"
#include "platform/process.h"
#include "support/fake_transport.h"

namespace {

namespace p = orb::platform;

constexpr wchar_t kLetter = L'K';

[[noreturn]] void WaitToBeKilled() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// Opened before the work starts, so that reporting needs nothing but one
// write: a held thread may hold a lock of the memory allocator.
p::File marker;

void Report() {
  std::uint32_t written = 0;
  marker.Write("!", 1, &written);
  marker.Close();
}

int Download(std::uint64_t size, int stopRead) {
  CMSCStorage storage(kLetter);
  if (FAILED(storage.CreateDirectory(L"\\VIDEO"))) return 3;
  orb::test::FakeResource resource;
  resource.body.resize(size);
  for (std::size_t i = 0; i < size; ++i) resource.body[i] = static_cast<char>('a' + i % 26);
  resource.onRead = [stopRead](int read) {
    if (read != stopRead) return;
    Report();
    WaitToBeKilled();
  };
  orb::test::FakeTransportLog log;
  CNetworkUtil front({orb::test::FakeTransportSlot(L"fake", L"fake://", &resource, &log)});
  if (FAILED(front.Open(L"fake://content/Big.MP4"))) return 3;
  CFileDownloader downloader;
  std::atomic<bool> cancel{false};
  downloader.SetCancelFlag(&cancel);
  downloader.DownloadToStorage(&front, &storage, L"\\VIDEO\\Big.MP4", true);
  return 3;
}

int Install(const std::wstring& package, std::uint32_t stopChunks) {
  CMSCStorage storage(kLetter);
  CPackageInstaller installer;
  std::atomic<bool> cancel{false};
  std::atomic<std::uint32_t> chunks{0};
  installer.SetStorage(&storage);
  installer.SetCancelFlag(&cancel);
  installer.SetChunkCounter(&chunks);
  std::atomic<bool> marked{false};
  std::atomic<bool> ended{false};
  std::thread worker([&] {
    orb::test::MarkThisThread();
    marked = true;
    installer.InstallPackage(package);
    ended = true;
  });
  while (!marked.load()) std::this_thread::yield();
  while (chunks.load() < stopChunks && !ended.load()) std::this_thread::yield();
  if (ended.load()) {
    worker.join();
    return 3;
  }
  orb::test::HoldMarkedThread();
  Report();
  WaitToBeKilled();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::wstring> args = p::CommandLineArguments(argc, argv);
  if (args.size() < 5) return 2;
  p::MapDrive(kLetter, args[2]);
  if (marker.Open(args[3], p::file_access::kWrite, p::file_share::kRead, p::file_disposition::kCreateAlways,
                  p::file_attribute::kNormal) != orb::win32_error::kSuccess) {
    return 2;
  }
  const unsigned long point = std::wcstoul(args[4].c_str(), nullptr, 10);
  if (args[1] == L"download" && args.size() == 6) {
    return Download(std::wcstoull(args[5].c_str(), nullptr, 10), static_cast<int>(point));
  }
  if (args[1] == L"install" && args.size() == 6) return Install(args[5], static_cast<std::uint32_t>(point));
  return 2;
}
