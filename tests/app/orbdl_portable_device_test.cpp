// Portable devices end to end: the real orbdl downloads over HTTP from a
// loopback server onto the storage of a virtual portable device (a host
// folder), through the scripted user interface. The device is reached at
// the lowest level the platform allows (Linux: the device seam; Windows:
// the portable-device classes beneath the real adapter).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/program_environment.h"
#include "app/program_run.h"
#include "base/wide_text.h"
#include "http_test_server.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using orb::test::FinalMessage;
using orb::test::HttpTestServer;
using Contents = std::map<std::string, std::string>;

// Cuts the target at the first '?' so that queries do not affect routing. For example,
// "/media/Clip.mp4?x=1" becomes "/media/Clip.mp4". If there is no '?', find gives npos and substr
// keeps the whole target.
std::string PathOf(const HttpTestServer::Request& r) { return r.target.substr(0, r.target.find('?')); }

TEST(OrbdlPortableDeviceTest, DownloadsOntoAPortableStorage) {
  // The clip is 300000 bytes, each set by PatternByte(i). A dropped, repeated or shifted byte
  // therefore shows up when the storage is compared with the clip.
  std::string clip(300000, '\0');
  for (std::size_t i = 0; i < clip.size(); ++i) clip[i] = HttpTestServer::PatternByte(i);
  // The handler maps each request path to a complete raw HTTP response. Any path not listed gets
  // an empty 404.
  HttpTestServer server(HttpTestServer::Serve([&](const HttpTestServer::Request& r) -> std::string {
    const std::string path = PathOf(r);
    if (path == "/media/Clip.mp4") {
      return "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: " + std::to_string(clip.size()) +
             "\r\n\r\n" + clip;
    }
    // The body breaks off with the connection.
    if (path == "/media/Short.mp4") {
      // This response still announces all 300000 bytes but sends only the first 100000. The client
      // therefore reaches end of stream before the length it was promised.
      return "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nConnection: close\r\nContent-Length: " +
             std::to_string(clip.size()) + "\r\n\r\n" + clip.substr(0, 100000);
    }
    // These two bodies are the pair used by the video case. Each Content-Length matches its body
    // exactly: 5 and 9 bytes.
    if (path == "/media/CLIP0001.mp4") return "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nvideo";
    if (path == "/media/CLIP0001.M4T") return "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nsubtitles";
    return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
  }));
  // HostPort is wide text. It is converted to UTF-8 so it can be joined into the narrow URLs that
  // go into the control file.
  const std::string media = "http://" + orb::WideToUtf8(server.HostPort()) + "/media/";
  // Builds the expected script line for a warning that offers retry or cancel. The user's answer
  // is appended after "-> ". The text keeps \r\n as escaped characters, because that is how the
  // script line prints them.
  const auto question = [](const std::string& text) {
    return "[UI] message caption=\"" + orb::test::kProgramCaption + "\" text=\"" + text +
           "\" icon=warning buttons=retry-cancel default=retry owner=progress -> ";
  };
  const std::string inUse =
      question("The handheld is in use by another program.\\r\\nClose that program and try again.");
  const std::string noAccess = question(
      "You do not have the rights to use the handheld's USB connection.\\r\\nOn Linux, give your user access to "
      "the device (for example with a udev rule for the handheld), reconnect the handheld and try again.");

  // Each row is one run of the program. The after maps list folders with a trailing slash and
  // empty content. The file name's extension is upper-cased, as in Clip.mp4 to Clip.MP4, and the
  // video is stored as .VDF. When the device is busy or closed, the storage stays empty.
  const struct Case {
    const char* what;
    std::string info;        // the control file's [Info] keys
    std::string url;
    std::string deviceKeys;  // further keys of the portable device
    std::string answers;     // the user's answers to questions
    std::vector<std::string> messages;
    Contents before;  // on the storage before the run
    Contents after;   // the storage afterwards (nothing half-written, nothing pending)
  } cases[] = {
      {"plain media onto the device's only storage", "EID=pnv#", media + "Clip.mp4", "", "",
       {FinalMessage("Download completed.", "information")},
       {},
       {{"VIDEO/", ""}, {"VIDEO/Clip.MP4", clip}}},
      {"an older file of the name is replaced, others kept", "EID=pnv#", media + "Clip.mp4", "", "",
       {FinalMessage("Download completed.", "information")},
       {{"VIDEO/Clip.MP4", "an older clip"}, {"VIDEO/Other.MP4", "kept"}},
       {{"VIDEO/", ""}, {"VIDEO/Clip.MP4", clip}, {"VIDEO/Other.MP4", "kept"}}},
      {"a broken download leaves nothing half-written and the older copy in place", "EID=pnv#",
       media + "Short.mp4", "", "", {FinalMessage("A connection error has occurred. \\r\\n(0x8004810b)", "none")},
       {{"VIDEO/Short.MP4", "the older copy"}},
       {{"VIDEO/", ""}, {"VIDEO/Short.MP4", "the older copy"}}},
      // Videos go to a model whose storage is an SD Memory Card (not "ZELK...").
      {"a video and its companion", "EID=pnvm\r\nName=CLIP0001", media + "CLIP0001.mp4", "Model = KVX-3000\n", "",
       {FinalMessage("Download completed.", "information")},
       {},
       {{"VIDEO/", ""}, {"VIDEO/CLIP0001.VDF", "video"}, {"VIDEO/CLIP0001.M4T", "subtitles"}}},
      {"a device held by another program is named, and nothing is written", "EID=pnv#", media + "Clip.mp4",
       "Busy = yes\n", "retry,cancel", {inUse + "retry", inUse + "cancel"}, {}, {}},
      {"a device closed to this user is named", "EID=pnv#", media + "Clip.mp4", "NoAccess = yes\n", "cancel",
       {noAccess + "cancel"}, {}, {}},
  };
  // Each case gets a new temporary folder, so one case's storage, description and control file
  // cannot reach the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    orb::test::TempDir dir;
    // "system" is the folder named by "Root = system" in the storage section of the description
    // written below.
    const fs::path storage = dir.path() / "system";
    fs::create_directories(storage);
    // Creates each name's parent folders first. For example, storage/VIDEO is made before
    // VIDEO/Clip.MP4 is written.
    for (const auto& [name, bytes] : c.before) {
      fs::create_directories((storage / fs::u8path(name)).parent_path());
      orb::test::WriteFileBytes(storage / fs::u8path(name), bytes);
    }
    // The case's device keys are joined directly in front of the storage section. Each key must
    // therefore end in its own newline, as "Busy = yes\n" does.
    const auto description = dir.Write(
        "handheld.ini", "[PortableDevice 1]\n" + c.deviceKeys + "[PortableStorage s10001]\nRoot = system\n");
    // The control file uses CRLF line ends. c.info is placed under [Info] as it stands, so a row
    // may carry several keys separated by \r\n, such as EID and Name.
    const auto control =
        dir.Write("media.dsf", "[Info]\r\n" + c.info + "\r\nDesc=Sample\r\nCC=JP\r\n[File]\r\nC=" + c.url + "\r\n");
    auto env = orb::test::ProgramEnvironment(dir);
    // Points the program at the host-folder device. The answers are read in order, one for each
    // question asked; rows that expect no question pass an empty string.
    orb::test::Set(&env, "ORBDL_VIRTUAL_HANDHELD", description.u8string());
    orb::test::Set(&env, "ORBDL_UI_ANSWERS", c.answers);

    const auto result = orb::test::RunChild(ORBDL_PROGRAM, {control.u8string()}, env);
    // An ASSERT failure returns from the whole test. Once one case fails to start or times out,
    // the remaining cases do not run.
    ASSERT_TRUE(result.started);
    ASSERT_FALSE(result.timedOut);
    std::vector<std::string> messages;
    // rfind(prefix, 0) == 0 is a prefix test. Only message lines are kept; trace and progress
    // lines are not compared.
    for (const std::string& line : orb::test::OutputLines(result.output)) {
      if (line.rfind("[UI] message", 0) == 0) messages.push_back(line);
    }
    // The full output is streamed on mismatch so the trace around the failure can be read.
    EXPECT_EQ(messages, c.messages) << result.output;
    EXPECT_EQ(orb::test::CardContents(storage), c.after);
  }
}

}  // namespace
