#include "codecs/opus/VxOggOpusReader.h"

#include <opusfile.h>

namespace {

int ReadCB(void* in_pStream, unsigned char* out_pDst, int in_iBytes) {
  return static_cast<IVxOggOpusByteSource*>(in_pStream)->ReadOpus(out_pDst, in_iBytes);
}
int SeekCB(void* in_pStream, opus_int64 in_iOffset, int in_iWhence) {
  return static_cast<IVxOggOpusByteSource*>(in_pStream)->SeekOpus(in_iOffset, in_iWhence);
}
opus_int64 TellCB(void* in_pStream) { return static_cast<IVxOggOpusByteSource*>(in_pStream)->TellOpus(); }
// The source's owner owns the stream: closing the reader leaves it alone.
int CloseCB(void*) { return 0; }

}  // namespace

OggOpusFile* VX_op_open_callbacks(IVxOggOpusByteSource* in_pSource, bool in_bSeekable, int& out_iError) {
  // Without a seek function the reader never looks at the end of the stream.
  const OpusFileCallbacks cb = {ReadCB, in_bSeekable ? SeekCB : nullptr, in_bSeekable ? TellCB : nullptr, CloseCB};
  int iError = 0;
  OggOpusFile* pReader = op_open_callbacks(in_pSource, &cb, nullptr, 0, &iError);
  out_iError = pReader ? 0 : iError;
  return pReader;
}

int VX_op_read_float_no_copy(OggOpusFile* in_pReader, float* in_pPcm, int in_iCapacity) {
  return op_read_float(in_pReader, in_pPcm, in_iCapacity, nullptr);
}

int VX_op_pcm_seek(OggOpusFile* in_pReader, VxUInt64 in_uFrame) { return op_pcm_seek(in_pReader, (ogg_int64_t)in_uFrame); }

int VX_op_channel_count(const OggOpusFile* in_pReader) { return op_channel_count(in_pReader, 0); }

int VX_op_mapping_family(const OggOpusFile* in_pReader) {
  const OpusHead* pHead = op_head(in_pReader, 0);
  return pHead ? pHead->mapping_family : -1;
}

VxInt64 VX_op_pcm_tell(const OggOpusFile* in_pReader) { return (VxInt64)op_pcm_tell(in_pReader); }

VxInt64 VX_op_pcm_total(const OggOpusFile* in_pReader) {
  const ogg_int64_t i = op_pcm_total(in_pReader, -1);
  return i < 0 ? -1 : (VxInt64)i;
}

void VX_op_free(OggOpusFile* in_pReader) {
  if (in_pReader) op_free(in_pReader);
}
