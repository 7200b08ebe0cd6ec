// The registration of the two Opus codecs: codec 19 (Ogg Opus media, format tag 0x3040) and
// codec 20 (vxm Opus media, format tag 0x3041), and their creators (category "Processing"; null
// when memory fails). Static initialisation links the two records at the head of the plug-in
// list, 20 before 19.
#pragma once

#include "bus/VxPluginTypes.h"

class CVxPBI;

IVxSoftwareCodec* CreateOpusSrcPlugin(void* in_pCtx);
IVxFileCodec* CreateOpusFileCodec();
IVxSoftwareCodec* CreateVxSrcMediaVxmOpus(void* in_pCtx);
IVxFileCodec* CreateVxFileCodecOpus();

extern const VxCodecDescriptor g_VxCodecOggOpus;
extern const VxCodecDescriptor g_VxCodecVxmOpus;
extern VX::PluginRegistration VxOggOpusDecoderRegistration;
extern VX::PluginRegistration VxVxmOpusDecoderRegistration;
