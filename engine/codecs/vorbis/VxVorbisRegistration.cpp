#include "codecs/vorbis/VxVorbisRegistration.h"

#include "codecs/vorbis/VxSrcMediaCodecVorbis.h"
#include "codecs/vorbis/VxVorbisFileCodec.h"
#include "codecs/vorbis/VxVorbisGrainCodec.h"
#include "memory/VxMemoryMgr.h"
#include "voice/VxSrcMedia.h"

IVxSoftwareCodec* CreateVorbisSrcPlugin(void* in_pCtx) {
  return VxNew(VxMemID_Processing, CVxSrcMedia(static_cast<CVxPBI*>(in_pCtx), CreateVorbisCodec));
}

IVxFileCodec* CreateVorbisFileCodec() { return VxNew(VxMemID_Processing, CVxVorbisFileCodec()); }

IVxGrainCodec* CreateVorbisGrainCodec() { return VxNew(VxMemID_Processing, CVxVorbisGrainCodec()); }

const VxCodecDescriptor g_VorbisCodecDescriptor = {CreateVorbisSrcPlugin, CreateVorbisSrcPlugin, CreateVorbisFileCodec,
                                                   CreateVorbisGrainCodec};

VX::PluginRegistration VxVorbisDecoderRegistration(0, 4, g_VorbisCodecDescriptor);
