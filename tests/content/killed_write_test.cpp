// A download or a package installation killed in the middle of writing
// (SIGKILL / TerminateProcess, so nothing of the program runs afterwards)
// leaves the file that was on the card before as it was, and never a part
// of a file under a final name. The writing runs in storage_write_child,
// which reports the chosen point and is held there until killed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "content/file_downloader.h"
#include "device/msc_storage.h"
#include "kill_point.h"
#include "package/package_installer.h"
#include "package_builder/package_builder.h"
#include "support/fake_transport.h"
#include "support/scoped_drive.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace pb = orb::package_builder;
using Files = std::map<std::string, std::string>;

constexpr wchar_t kLetter = L'K';

std::string Body(std::size_t size, char first) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(first + i % 26);
  return s;
}

// The files of a folder by name; the temporary file of a killed run apart.
Files FinalNames(const fs::path& folder) {
  Files files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().u8string();
    if (entry.is_regular_file() && entry.path().filename() != fs::path(kStorageTempName)) {
      files[name] = orb::test::ReadFileBytes(entry.path());
    }
  }
  return files;
}

// Runs the child until it reports the chosen point, then kills it.
void RunAndKill(const std::vector<std::string>& arguments, const fs::path& marker) {
  orb::test::KillableChild child;
  ASSERT_TRUE(child.Start(STORAGE_WRITE_CHILD, arguments));
  // Only a bound against a child that hangs; the point comes at once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::error_code ec;
  while (fs::file_size(marker, ec) == 0 || ec) {
    int code = 0;
    ASSERT_FALSE(child.HasEnded(&code)) << "the child ended by itself, status " << code;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the child never reached the point";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(child.Kill());
}

TEST(KilledWrite, DownloadKilledAtAChosenPoint) {
  constexpr std::size_t kSize = 3 * CFileDownloader::kChunkSize + 1000;  // reads 0 to 3 carry data, 4 is empty
  const struct {
    const char* what;
    int read;  // the read at whose start the run is killed
    bool previous;
  } cases[] = {
      {"after the first chunk, replacing a file", 1, true},
      {"every byte written, not yet closed, replacing a file", 4, true},
      {"after the first chunk, a new file", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    orb::test::TempDir tmp;
    const fs::path card = tmp.path() / "card";
    const fs::path video = card / "VIDEO";
    fs::create_directories(video);
    const std::string previous = Body(100000, 'A');
    if (c.previous) orb::test::WriteFileBytes(video / "Big.MP4", previous);
    const fs::path marker = tmp.path() / "marker";
    ASSERT_NO_FATAL_FAILURE(RunAndKill(
        {"download", card.u8string(), marker.u8string(), std::to_string(c.read), std::to_string(kSize)}, marker));
    EXPECT_EQ(FinalNames(video), (c.previous ? Files{{"Big.MP4", previous}} : Files{}));
    // The kill found the bytes read so far written, under the temporary name.
    std::error_code ec;
    EXPECT_EQ(fs::file_size(video / kStorageTempName, ec),
              std::min<std::uintmax_t>(std::uintmax_t{CFileDownloader::kChunkSize} * c.read, kSize));

    // The next download into the folder replaces the file and takes the
    // temporary file of the killed run with it.
    orb::test::ScopedDrive drive(kLetter, card);
    CMSCStorage storage(kLetter);
    orb::test::FakeResource resource;
    resource.body = Body(1000, 'a');
    orb::test::FakeTransportLog log;
    CNetworkUtil front({orb::test::FakeTransportSlot(L"fake", L"fake://", &resource, &log)});
    ASSERT_EQ(front.Open(L"fake://content/Big.MP4"), S_OK);
    CFileDownloader downloader;
    EXPECT_EQ(downloader.DownloadToStorage(&front, &storage, L"\\VIDEO\\Big.MP4", true), S_OK);
    EXPECT_EQ(orb::test::ReadFileBytes(video / "Big.MP4"), resource.body);
    EXPECT_EQ(std::distance(fs::directory_iterator(video), fs::directory_iterator()), 1);
  }
}

TEST(KilledWrite, PackageKilledMidInstall) {
  const std::string big = Body(64 * CPackageInstaller::kCopyBufferSize, 'a');
  pb::PackageSpec spec;
  spec.entries = pb::ContentEntries({pb::FileEntry("A.BIN", "aaa"), pb::FileEntry("BIG.BIN", big)});
  for (bool previous : {true, false}) {
    SCOPED_TRACE(previous ? "replacing an earlier installation" : "a first installation");
    orb::test::TempDir tmp;
    const fs::path card = tmp.path() / "card";
    const fs::path title = card / "KVX" / "GAME" / "ABCD12345";
    const fs::path package = tmp.path() / "package.pkg";
    std::string error;
    ASSERT_TRUE(pb::WritePackageFile(spec, package, nullptr, &error)) << error;
    const fs::path marker = tmp.path() / "marker";
    // The child's watcher holds the installing thread once it has counted
    // five chunks (A.BIN's chunk and entry, three of BIG.BIN); on a loaded
    // machine the thread may finish BIG.BIN before the hold takes effect.
    // Every kill must leave only whole files under final names; the run is
    // repeated until one kill lands in the middle of BIG.BIN.
    bool landedMidFile = false;
    for (int attempt = 0; attempt < 5 && !landedMidFile; ++attempt) {
      fs::remove_all(card);
      fs::create_directories(title);
      if (previous) orb::test::WriteFileBytes(title / "BIG.BIN", "older");
      fs::remove(marker);
      ASSERT_NO_FATAL_FAILURE(
          RunAndKill({"install", card.u8string(), marker.u8string(), "5", package.u8string()}, marker));
      landedMidFile = fs::exists(title / kStorageTempName);
      Files expected{{"A.BIN", "aaa"}};
      if (landedMidFile && previous) expected["BIG.BIN"] = "older";
      if (!landedMidFile) expected["BIG.BIN"] = big;
      EXPECT_EQ(FinalNames(title), expected);
    }
    EXPECT_TRUE(landedMidFile) << "no kill found BIG.BIN being written";

    // The next installation puts the whole package there and leaves no
    // temporary file.
    orb::test::ScopedDrive drive(kLetter, card);
    CMSCStorage storage(kLetter);
    CPackageInstaller installer;
    installer.SetStorage(&storage);
    ASSERT_EQ(installer.InstallPackage(package.wstring()), S_OK);
    EXPECT_EQ(FinalNames(title), (Files{{"A.BIN", "aaa"}, {"BIG.BIN", big}}));
    EXPECT_EQ(std::distance(fs::directory_iterator(title), fs::directory_iterator()), 2);
  }
}

}  // namespace
