// The error handler of the local output: builds the final text of an error item from its code's
// template, its context and its arguments through the translator chain, then hands it to the
// game's callback or to the platform's debug output. Class-wide data only.
#pragma once

#include <atomic>

#include "base/VxTypes.h"
#include "monitor/VxErrorMessageTranslator.h"
#include "monitor/VxMonitorErrorCodes.h"

class VxVexloErrorHandler {
 public:
  static constexpr VxUInt32 MAX_MESSAGE_SIZE = 1000;  // template text and translated message, terminator included
  // Working copy of the arguments: enough for MAX_TAG_COUNT texts cut to what a tag can show,
  // plus the object ID (u32) and game object (u64) appended to the context.
  static constexpr VxUInt32 WORK_ARGS_SIZE =
      VxErrorMessageTranslator::MAX_TAG_COUNT * (4 + VxErrorMessageTranslator::MAX_TAG_TEXT) + 12;

  // Current translator = the default translator. Called when monitoring starts and by the
  // translator reset of the API.
  static void Init();
  // Term of the default translator; no translator, no callback, level mask back to errors only.
  static void Release();
  // Stores the levels that reach the output (a mask of ErrorLevel) and the game's callback (null:
  // the platform's debug output).
  static void SetLocalOutputFunc(VxUInt32 in_uErrorLevel, VX::Monitor::LocalOutputFunc in_pfnLocalOutput);
  // Puts the translator at the head of the chain; its fall-back becomes the default translator
  // when in_bResetToDefault is set, else the current head. The caller keeps ownership.
  static void AddTranslator(VxErrorMessageTranslator* in_pTranslator, bool in_bResetToDefault);

  // Outputs one error, on the monitor thread. Nothing for code 0, a level outside the mask or
  // without a current translator. in_bBypassChain: something else than the local output is
  // watching the monitor, so IDs are printed as numbers by the default translator. Does not
  // allocate; the buffers (about 6 KB) are on the stack; calls the game's callback.
  static void Execute(VX::Monitor::ErrorCode in_eErrorCode, const char* in_pszTemplate, VX::Monitor::ErrorLevel in_eLevel,
                      VxPlayingID in_playingID, VxGameObjectID in_gameObjID, VxUniqueID in_objectID,
                      const VxUInt8* in_pArgs, VxUInt32 in_uArgSize, bool in_bBypassChain = false);

  // The message text alone, as Execute builds it: the template, " Name: $w" when the object ID is
  // not 0 and " GO: $g" when there is a game object, translated with in_pTranslator (or left as
  // written when there are no arguments). out_pszMessage gets at most in_uSize - 1 characters
  // and a terminator. A text argument longer than a tag can show is cut before translation, so
  // any argument size is safe. No allocation, no lock.
  static void BuildMessage(VxErrorMessageTranslator* in_pTranslator, const char* in_pszTemplate, VxUniqueID in_objectID,
                           VxGameObjectID in_gameObjID, const VxUInt8* in_pArgs, VxUInt32 in_uArgSize,
                           char* out_pszMessage, VxUInt32 in_uSize);

  // Class data the API changes from the game's thread without a lock while the monitor thread
  // reads it: atomics, so that a change in the middle of a print is seen whole or not at all.
  static std::atomic<VxUInt32> m_uLocalOutputErrorLevel;                  // initially ErrorLevel_Error
  static std::atomic<VX::Monitor::LocalOutputFunc> m_funcLocalOutput;     // the game's callback, or null
  static std::atomic<VxErrorMessageTranslator*> m_currentMessageTranslator;  // head of the chain (borrowed), or null
  static VxDefaultErrorMessageTranslator m_defaultErrorMessageTranslator;
};
