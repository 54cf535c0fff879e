// operation_factory.cpp - the operations this build has.
#include "flow/operation_factory.h"

#include "content/comic_video_downloader.h"
#include "content/non_secure_content_downloader.h"
#include "content/orb_game_downloader.h"

// Clears the output first, so any failure leaves *operation null.
HRESULT COperationFactory::Create(OperationType type, std::unique_ptr<IFlowOperation>* operation) {
  if (operation == nullptr) return E_POINTER;
  operation->reset();
  switch (type) {
    // Each operation plugs in here with its flow's adapter.
    case OperationType::kPlainMedia:
      return MakeFlowOperation<CPlainMediaOperation<CNonSecureContentDownloader>>(operation);
    case OperationType::kGamePackage:
      return MakeFlowOperation<CGamePackageOperation<COrbGameDownloader>>(operation);
    case OperationType::kComicVideo:
      return MakeFlowOperation<CComicVideoOperation<CComicVideoDownloader>>(operation);
  }
  // A type value outside the switch gives E_NOTIMPL, which CreateOperation passes on unchanged.
  return E_NOTIMPL;
}
