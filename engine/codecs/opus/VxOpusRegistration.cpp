#include "codecs/opus/VxOpusRegistration.h"

#include "codecs/opus/VxCodecVxmOpus.h"
#include "codecs/opus/VxOpusFileCodec.h"
#include "memory/VxMemoryMgr.h"
#include "voice/VxSrcMedia.h"

IVxFileCodec* CreateOpusFileCodec() { return VxNew(VxMemID_Processing, CVxOpusFileCodec()); }

IVxSoftwareCodec* CreateVxSrcMediaVxmOpus(void* in_pCtx) {
  return VxNew(VxMemID_Processing, CVxSrcMedia(static_cast<CVxPBI*>(in_pCtx), CreateCodecVxmOpus));
}

IVxFileCodec* CreateVxFileCodecOpus() { return VxNew(VxMemID_Processing, CVxFileCodecVxmOpus()); }

// Ogg Opus voices need the streamed Ogg Opus source, which this build does not have yet: its
// creator makes none, so a voice of such media fails to start (the source factory's failure)
// instead of playing through the wrong codec. Whole files of it decode.
IVxSoftwareCodec* CreateOpusSrcPlugin(void* /*in_pCtx*/) { return nullptr; }

const VxCodecDescriptor g_VxCodecOggOpus = {CreateOpusSrcPlugin, CreateOpusSrcPlugin, CreateOpusFileCodec, nullptr};
const VxCodecDescriptor g_VxCodecVxmOpus = {CreateVxSrcMediaVxmOpus, CreateVxSrcMediaVxmOpus, CreateVxFileCodecOpus,
                                            nullptr};

// Defined in this order: the list then reads 20, 19, then what was linked before.
VX::PluginRegistration VxOggOpusDecoderRegistration(0, 19, g_VxCodecOggOpus);
VX::PluginRegistration VxVxmOpusDecoderRegistration(0, 20, g_VxCodecVxmOpus);
