#include "soundengine/VxUnloadHandlers.h"

#include "bank/VxBankMgr.h"  // g_pExternalBankHandlerCallback, of the type declared in the header
#include "events/VxURenderer.h"
#include "soundengine/VxAudioMgr.h"

VxExternalUnloadBankHandlerCallback g_pExternalUnloadBankHandlerCallback = nullptr;
VxExternalUnloadMediaHandlerCallback g_pExternalUnloadMediaHandlerCallback = nullptr;
VxExternalProfileHandlerCallback g_pExternalProfileHandlerCallback = nullptr;

void VX::SoundEngine::AddExternalBankHandler(VxExternalBankHandlerCallback in_pCallback) {
  g_pExternalBankHandlerCallback = in_pCallback;
}

void VX::SoundEngine::AddExternalProfileHandler(VxExternalProfileHandlerCallback in_pCallback) {
  g_pExternalProfileHandlerCallback = in_pCallback;
}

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
