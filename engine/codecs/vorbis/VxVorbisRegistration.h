// The registration of the Vorbis codec (codec 4, format tag 0xFFFF) and its four creators: the
// media source with the Vorbis media codec for streamed and in-memory sources, the whole-file
// decoder and the grain codec of source plug-ins (category "Processing"; null when memory
// fails). Static initialisation links the record at the head of the plug-in list.
#pragma once

#include "bus/VxPluginTypes.h"

IVxSoftwareCodec* CreateVorbisSrcPlugin(void* in_pCtx);
IVxFileCodec* CreateVorbisFileCodec();
IVxGrainCodec* CreateVorbisGrainCodec();

extern const VxCodecDescriptor g_VorbisCodecDescriptor;
extern VX::PluginRegistration VxVorbisDecoderRegistration;
