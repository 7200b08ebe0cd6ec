#include "VorbisReference.h"

#include <cmath>
#include <cstdlib>

#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace vxtest {

namespace {
std::vector<std::uint8_t> Bytes(const ogg_packet& p) { return std::vector<std::uint8_t>(p.packet, p.packet + p.bytes); }

float Sample(VorbisSignal s, int c, int i, long rate, std::uint32_t& rng) {
  const double t = (double)i / rate;
  switch (s) {
    case VorbisSignal::Sweep: {
      // 50 Hz to 15 kHz over two seconds, each channel a little apart.
      const double f0 = 50.0 * (1 + 0.1 * c), k = std::log(300.0) / 2.0;
      return (float)(0.7 * std::sin(2 * M_PI * f0 * (std::exp(k * t) - 1) / k));
    }
    case VorbisSignal::Noise:
      rng = rng * 1664525u + 1013904223u;
      return (float)(((double)(rng >> 8) / (1 << 24)) * 1.2 - 0.6);
    case VorbisSignal::Loud:
      return (float)(1.5 * std::sin(2 * M_PI * 440.0 * (1 + 0.05 * c) * t));
    case VorbisSignal::Chord:
    default: {
      const double f[3] = {261.63, 329.63, 392.0};
      double v = 0;
      for (int k = 0; k < 3; ++k) v += std::sin(2 * M_PI * f[k] * (1 + 0.01 * c) * t);
      return (float)(0.3 * v * (1.0 - std::exp(-t * 20)));
    }
  }
}
}  // namespace

VorbisRefStream EncodeVorbisRef(VorbisSignal in_signal, int in_channels, long in_rate, float in_q, int in_frames) {
  VorbisRefStream out;
  out.channels = in_channels;
  out.rate = in_rate;
#if defined(__SANITIZE_ADDRESS__)
  // libvorbisenc's set-up for more than two channels leaves two blocks it never frees (the
  // encoder's, not ours): keep the leak checker to the code under test.
  __lsan::ScopedDisabler encoderLeaks;
#endif
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, in_channels, in_rate, in_q) != 0) std::abort();
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_packet h0, h1, h2;
  vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
  out.idHeader = Bytes(h0);
  out.setupHeader = Bytes(h2);
  std::uint32_t rng = 12345;
  const int chunk = 1024;
  for (int pos = 0; pos <= in_frames; pos += chunk) {
    const int n = pos + chunk <= in_frames ? chunk : in_frames - pos;
    if (n > 0) {
      float** buf = vorbis_analysis_buffer(&vd, n);
      for (int i = 0; i < n; ++i)
        for (int c = 0; c < in_channels; ++c) buf[c][i] = Sample(in_signal, c, pos + i, in_rate, rng);
      vorbis_analysis_wrote(&vd, n);
    } else {
      vorbis_analysis_wrote(&vd, 0);
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) out.packets.push_back(Bytes(op));
    }
    if (n <= 0) break;
  }
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);

  // The reference decode, packet by packet, without granule positions (no end trim).
  vorbis_info di;
  vorbis_comment dc;
  vorbis_info_init(&di);
  vorbis_comment_init(&dc);
  std::vector<std::uint8_t>* hs[3] = {&out.idHeader, nullptr, &out.setupHeader};
  ogg_packet p{};
  p.b_o_s = 1;
  p.packet = hs[0]->data();
  p.bytes = (long)hs[0]->size();
  if (vorbis_synthesis_headerin(&di, &dc, &p)) std::abort();
  p.b_o_s = 0;
  vorbis_comment ec;
  vorbis_comment_init(&ec);
  ogg_packet cp;
  vorbis_commentheader_out(&ec, &cp);
  if (vorbis_synthesis_headerin(&di, &dc, &cp)) std::abort();
  ogg_packet_clear(&cp);
  vorbis_comment_clear(&ec);
  p.packet = hs[2]->data();
  p.bytes = (long)hs[2]->size();
  if (vorbis_synthesis_headerin(&di, &dc, &p)) std::abort();
  vorbis_dsp_state dd;
  vorbis_block db;
  vorbis_synthesis_init(&dd, &di);
  vorbis_block_init(&dd, &db);
  for (size_t k = 0; k < out.packets.size(); ++k) {
    ogg_packet ap{};
    ap.packet = out.packets[k].data();
    ap.bytes = (long)out.packets[k].size();
    ap.granulepos = -1;
    ap.packetno = (ogg_int64_t)(k + 3);
    std::vector<std::vector<float>> planes(in_channels);
    if (vorbis_synthesis(&db, &ap) == 0) {
      vorbis_synthesis_blockin(&dd, &db);
      float** pcm;
      int n;
      while ((n = vorbis_synthesis_pcmout(&dd, &pcm)) > 0) {
        for (int c = 0; c < in_channels; ++c) planes[c].insert(planes[c].end(), pcm[c], pcm[c] + n);
        vorbis_synthesis_read(&dd, n);
      }
    }
    out.ref.push_back(planes);
  }
  vorbis_block_clear(&db);
  vorbis_dsp_clear(&dd);
  vorbis_comment_clear(&dc);
  vorbis_info_clear(&di);
  return out;
}

}  // namespace vxtest
