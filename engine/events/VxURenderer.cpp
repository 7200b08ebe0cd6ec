#include "events/VxURenderer.h"

#include "lower/VxLEngine.h"

VxUInt32 CVxURenderer::s_uCommands = 0;

VXRESULT CVxURenderer::Init(VxUInt32 in_uNumSamplesPerFrame, const VxOutputSettings& in_mainOutput) {
  return CVxLEngine::Init(in_uNumSamplesPerFrame, in_mainOutput);
}

void CVxURenderer::Term() { CVxLEngine::Term(); }

void CVxURenderer::ProcessCommandAnyNode(ActionParams&) { ++s_uCommands; }
