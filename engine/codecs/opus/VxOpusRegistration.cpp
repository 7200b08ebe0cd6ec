#include "codecs/opus/VxOpusRegistration.h"

#include "codecs/opus/VxCodecVxmOpus.h"
#include "codecs/opus/VxOpusFileCodec.h"
#include "codecs/opus/VxSrcFileOpus.h"
#include "memory/VxMemoryMgr.h"
#include "voice/VxSrcMedia.h"

IVxFileCodec* CreateOpusFileCodec() { return VxNew(VxMemID_Processing, CVxOpusFileCodec()); }

IVxSoftwareCodec* CreateVxSrcMediaVxmOpus(void* in_pCtx) {
  return VxNew(VxMemID_Processing, CVxSrcMedia(static_cast<CVxPBI*>(in_pCtx), CreateCodecVxmOpus));
}

IVxFileCodec* CreateVxFileCodecOpus() { return VxNew(VxMemID_Processing, CVxFileCodecVxmOpus()); }

IVxSoftwareCodec* CreateOpusSrcPlugin(void* in_pCtx) {
  return VxNew(VxMemID_Processing, CVxSrcFileOpus(static_cast<CVxPBI*>(in_pCtx)));
}

const VxCodecDescriptor g_VxCodecOggOpus = {CreateOpusSrcPlugin, CreateOpusSrcPlugin, CreateOpusFileCodec, nullptr};
const VxCodecDescriptor g_VxCodecVxmOpus = {CreateVxSrcMediaVxmOpus, CreateVxSrcMediaVxmOpus, CreateVxFileCodecOpus,
                                            nullptr};

// Defined in this order: the list then reads 20, 19, then what was linked before.
VX::PluginRegistration VxOggOpusDecoderRegistration(0, 19, g_VxCodecOggOpus);
VX::PluginRegistration VxVxmOpusDecoderRegistration(0, 20, g_VxCodecVxmOpus);
