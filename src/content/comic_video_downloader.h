// comic_video_downloader.h - CComicVideoDownloader, the comic and video
// operation: one content file from the store onto the handheld, in its
// VIDEO or BOOK folder, under the name the store gave the content:
//   video CLIP0001 -> \VIDEO\CLIP0001.VDF (and \VIDEO\CLIP0001.M4T)
//   comic BOOK1    -> \BOOK\BOOK1.BKF
// A video sent to a portable device also gets its companion file, which
// the server keeps beside the video under the extension .M4T; a server
// without one is no failure. Progress: 0..500 preparing (the folder and the
// companion), 500..9500 the content, 10000 when done.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "content/orb_downloader_core.h"
#include "net/network_util.h"

class CComicVideoDownloader : public COrbDownloaderCore {
 public:
  static constexpr std::int32_t kKindVideo = 1;
  static constexpr std::int32_t kKindComic = 2;
  // Longest content name, in characters.
  static constexpr std::size_t kMaxNameChars = 48;
  // Longest storage path, in characters.
  static constexpr std::size_t kMaxPathChars = 260;
  // Selection flags for which the free space is not asked.
  static constexpr std::uint32_t kNoSpaceCheckFlags = 8;
  static constexpr std::int32_t kProgressPreparing = 300;
  static constexpr std::int32_t kProgressDownloadStart = 500;
  static constexpr std::int32_t kProgressDownloadWeight = 9000;
  // The companion is read in blocks of this size.
  static constexpr std::uint32_t kCompanionBlock = 1024;

  CComicVideoDownloader();
  // Tests put transports of their own in place of the program's (both the
  // content's and the companion's take them).
  explicit CComicVideoDownloader(std::vector<CNetworkUtil::TransportFactory> transports);
  ~CComicVideoDownloader() override;

  // Kept as given; the flow sets them right after construction.
  void SetKind(std::int32_t kind) { kind_ = kind; }
  void SetSelectionFlags(std::uint32_t flags) { selectionFlags_ = flags; }
  // E_POINTER for null, ORB_E_RUNNING while running; otherwise keeps the
  // URL and resets.
  HRESULT SetContentUrl(const wchar_t* url);
  // E_POINTER, ORB_E_RUNNING; ORB_E_NAME_TOO_LONG over 48 characters;
  // ORB_E_TARGET_NOT_CREATED for a name that cannot be one file name of its
  // own (a path, "..", a device name, ...): the name becomes the stored
  // files' names. Otherwise keeps the name and resets.
  HRESULT SetContentName(const wchar_t* name);

  HRESULT Stop() override;
  // Checks the configuration (E_INVALIDARG without URL, name, storage, kind
  // or selection flags) and, unless the selection flags are 8, the free
  // space, then starts the worker.
  HRESULT Start() override;
  // The content size (kSizeUnknown when the server announces none) and no
  // extra bytes. E_POINTER, ORB_E_RUNNING, E_INVALIDARG without a URL.
  HRESULT GetContentInfo(std::int64_t* size, std::int32_t* extraBytes) override;

  // The comic/video variant of the download URL (content/download_url.h).
  HRESULT BuildDownloadUrl(std::wstring* url);
  // Makes the kind's folder and gives the content's path and, for a video,
  // the companion's (else empty). ORB_E_STORAGE_NOT_ACCESSIBLE,
  // ORB_E_PATH_TOO_LONG.
  HRESULT BuildContentPaths(std::wstring* contentPath, std::wstring* companionPath);

 protected:
  // Aborts both transports' waits on the server (Cancel).
  void AbortTransfers(bool abort) override;

 private:
  HRESULT Work();
  HRESULT DownloadCompanion(const std::wstring& companionPath);
  HRESULT CopyCompanion(const std::wstring& localPath, const std::wstring& companionPath);
  HRESULT DownloadContent(const std::wstring& contentPath, std::int32_t weight);

  std::int32_t kind_ = 0;
  std::uint32_t selectionFlags_ = 0;
  std::wstring contentUrl_;
  std::wstring contentName_;
  CNetworkUtil transport_;
  CNetworkUtil companionTransport_;
};
