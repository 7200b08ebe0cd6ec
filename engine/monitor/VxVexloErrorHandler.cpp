// The local output's error handler: message assembly, level filter and delivery.
#include "monitor/VxVexloErrorHandler.h"

#include <cstring>

#include "base/VxPlatform.h"
#include "monitor/VxMonitorErrorArgs.h"

using namespace VX::Monitor;

std::atomic<VxUInt32> VxVexloErrorHandler::m_uLocalOutputErrorLevel{ErrorLevel_Error};
std::atomic<LocalOutputFunc> VxVexloErrorHandler::m_funcLocalOutput{nullptr};
std::atomic<VxErrorMessageTranslator*> VxVexloErrorHandler::m_currentMessageTranslator{nullptr};
VxDefaultErrorMessageTranslator VxVexloErrorHandler::m_defaultErrorMessageTranslator;

namespace {

// Appends while room remains, keeping the terminator.
void AppendText(char* io_pszText, VxUInt32 in_uSize, const char* in_pszAdd) {
  // io_pszText must already hold a terminated text. The loop stops one short of in_uSize: a
  // 1000-byte buffer takes 999 characters, the rest of the addition is dropped and the terminator
  // lands at index 999.
  size_t uLen = std::strlen(io_pszText);
  while (*in_pszAdd && uLen + 1 < in_uSize) io_pszText[uLen++] = *in_pszAdd++;
  io_pszText[uLen] = '\0';
}

}  // namespace

// Only the head pointer is reset: translators added earlier drop out of use, while the level mask
// and the callback stay as set.
void VxVexloErrorHandler::Init() { m_currentMessageTranslator.store(&m_defaultErrorMessageTranslator, std::memory_order_release); }

// Leaves no current translator, so Execute returns early until Init or AddTranslator stores one
// again.
void VxVexloErrorHandler::Release() {
  m_defaultErrorMessageTranslator.Term();
  m_currentMessageTranslator.store(nullptr, std::memory_order_release);
  m_funcLocalOutput.store(nullptr, std::memory_order_release);
  m_uLocalOutputErrorLevel.store(ErrorLevel_Error, std::memory_order_release);
}

void VxVexloErrorHandler::SetLocalOutputFunc(VxUInt32 in_uErrorLevel, LocalOutputFunc in_pfnLocalOutput) {
  m_uLocalOutputErrorLevel.store(in_uErrorLevel, std::memory_order_release);
  m_funcLocalOutput.store(in_pfnLocalOutput, std::memory_order_release);
}

void VxVexloErrorHandler::AddTranslator(VxErrorMessageTranslator* in_pTranslator, bool in_bResetToDefault) {
  if (!in_pTranslator) return;
  // Linked before it is published as head, so a monitor thread that loads the new head finds its
  // fall-back already set. With A in front of the default, adding B gives B, A, default; with the
  // reset flag it gives B, default.
  in_pTranslator->SetFallBackTranslator(in_bResetToDefault ? &m_defaultErrorMessageTranslator
                                                           : m_currentMessageTranslator.load(std::memory_order_acquire));
  m_currentMessageTranslator.store(in_pTranslator, std::memory_order_release);
}

void VxVexloErrorHandler::BuildMessage(VxErrorMessageTranslator* in_pTranslator, const char* in_pszTemplate,
                                       VxUniqueID in_objectID, VxGameObjectID in_gameObjID, const VxUInt8* in_pArgs,
                                       VxUInt32 in_uArgSize, char* out_pszMessage, VxUInt32 in_uSize) {
  if (!out_pszMessage || in_uSize == 0) return;
  out_pszMessage[0] = '\0';

  // The arguments are copied with every text cut to what a tag can show, so that the copy is
  // bounded whatever the payload holds, and the context IDs fit after them.
  VxUInt8 aArgs[WORK_ARGS_SIZE];
  VxUInt32 uArgs = CopyErrorArgsForDisplay(in_pszTemplate, in_pArgs, in_uArgSize, aArgs, WORK_ARGS_SIZE - 12,
                                           VxErrorMessageTranslator::MAX_TAG_TEXT);

  char szText[MAX_MESSAGE_SIZE];
  szText[0] = '\0';
  AppendText(szText, MAX_MESSAGE_SIZE, in_pszTemplate ? in_pszTemplate : "");
  // Tags and argument bytes are appended in the same order, object ID then game object, behind the
  // template's own. The bytes carry no names, so reordering one without the other would pair a tag
  // with the wrong value.
  if (in_objectID != 0) {
    AppendText(szText, MAX_MESSAGE_SIZE, " Name: $w");
    // Copied bytewise because the texts before it can leave uArgs at an unaligned offset.
    std::memcpy(aArgs + uArgs, &in_objectID, 4);
    uArgs += 4;
  }
  if (in_gameObjID != VX_INVALID_GAME_OBJECT) {
    AppendText(szText, MAX_MESSAGE_SIZE, " GO: $g");
    std::memcpy(aArgs + uArgs, &in_gameObjID, 8);
    uArgs += 8;
  }

  // Without argument bytes or without a translator the text goes out as written, any $ in it
  // included.
  if (uArgs != 0 && in_pTranslator) {
    char szTranslated[MAX_MESSAGE_SIZE];
    in_pTranslator->Translate(szText, szTranslated, MAX_MESSAGE_SIZE, aArgs, uArgs);
    VxUInt16 uIgnored = 0;
    VxErrorMessageTranslator::CharPrintResult(out_pszMessage, in_uSize, uIgnored, szTranslated);
  } else {
    VxUInt16 uIgnored = 0;
    VxErrorMessageTranslator::CharPrintResult(out_pszMessage, in_uSize, uIgnored, szText);
  }
}

void VxVexloErrorHandler::Execute(ErrorCode in_eErrorCode, const char* in_pszTemplate, ErrorLevel in_eLevel,
                                  VxPlayingID in_playingID, VxGameObjectID in_gameObjID, VxUniqueID in_objectID,
                                  const VxUInt8* in_pArgs, VxUInt32 in_uArgSize, bool in_bBypassChain) {
  // Filtered before any formatting, so a masked-out level costs no message assembly.
  if (in_eErrorCode == ErrorCode_NoError || ((VxUInt32)in_eLevel & m_uLocalOutputErrorLevel.load(std::memory_order_acquire)) == 0) return;
  VxErrorMessageTranslator* pTranslator = m_currentMessageTranslator.load(std::memory_order_acquire);
  // Tested before the bypass below: after Release nothing is printed, even with in_bBypassChain
  // set.
  if (!pTranslator) return;
  if (in_bBypassChain) pTranslator = &m_defaultErrorMessageTranslator;

  char szMessage[MAX_MESSAGE_SIZE];
  BuildMessage(pTranslator, in_pszTemplate, in_objectID, in_gameObjID, in_pArgs, in_uArgSize, szMessage,
               MAX_MESSAGE_SIZE);

  // Loaded once into a local, so the pointer tested is the one called even if the game changes it
  // meanwhile.
  const LocalOutputFunc pfnOutput = m_funcLocalOutput.load(std::memory_order_acquire);
  if (pfnOutput) {
    pfnOutput(in_eErrorCode, szMessage, in_eLevel, in_playingID, in_gameObjID);
  } else {
    // The level only picks the prefix here; whatever passed the mask and is not ErrorLevel_Message
    // prints as an error.
    VXPLATFORM::OutputDebugMsg(in_eLevel == ErrorLevel_Message ? "VX Message: " : "VX Error: ");
    VXPLATFORM::OutputDebugMsg(szMessage);
    VXPLATFORM::OutputDebugMsg("\n");
  }
}
