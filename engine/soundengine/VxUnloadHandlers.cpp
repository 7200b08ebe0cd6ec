#include "soundengine/VxUnloadHandlers.h"

#include "events/VxURenderer.h"
#include "soundengine/VxAudioMgr.h"

VxExternalUnloadBankHandlerCallback g_pExternalUnloadBankHandlerCallback = nullptr;
VxExternalUnloadMediaHandlerCallback g_pExternalUnloadMediaHandlerCallback = nullptr;

void VX::SoundEngine::AddExternalUnloadBankHandler(VxExternalUnloadBankHandlerCallback in_pCallback) {
  g_pExternalUnloadBankHandlerCallback = in_pCallback;
}

void VX::SoundEngine::AddExternalUnloadMediaHandler(VxExternalUnloadMediaHandlerCallback in_pCallback) {
  g_pExternalUnloadMediaHandlerCallback = in_pCallback;
}

void CVxAudioMgr::StopAllUsingSlot(CVxUsageSlot* in_pSlot) {
  if (g_pExternalUnloadBankHandlerCallback) g_pExternalUnloadBankHandlerCallback(in_pSlot);
  CVxURenderer::StopAllUsingThisSlot(in_pSlot);
}

void CVxAudioMgr::StopAllUsingMedia(VxUInt8* in_pMedia) {
  if (g_pExternalUnloadMediaHandlerCallback) g_pExternalUnloadMediaHandlerCallback(in_pMedia, false);
  CVxURenderer::StopAllUsingThisMedia(in_pMedia);
}

void CVxAudioMgr::DropAllUsingMedia(VxUInt8* in_pMedia) {
  if (g_pExternalUnloadMediaHandlerCallback) g_pExternalUnloadMediaHandlerCallback(in_pMedia, true);
  CVxURenderer::DropAllUsingThisMedia(in_pMedia);
}
