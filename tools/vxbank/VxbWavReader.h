// The WAVE importer: reads a game's WAVE file (RIFF/WAVE, plain or WAVE_FORMAT_EXTENSIBLE) and
// turns it into the engine's PCM media, which plays 16-bit interleaved samples only. Tool code:
// allocates freely, refuses with a message instead of throwing.
//
// What it takes:
// - 8-bit unsigned PCM (moved to 16 bits exactly: (u − 128) × 256), 16-bit PCM (kept as it is),
//   24-bit PCM (s / 256 rounded to the nearest, ties away from zero, clamped to 32767) and 32-bit
//   float (x × 32768 rounded the same way, clamped to −32768..32767; NaN becomes 0), from a plain
//   format record (tags 1 and 3) or a WAVE_FORMAT_EXTENSIBLE one with the PCM or float
//   subformat (fewer valid bits than the container are read as the container). No dither.
// - 1 to 8 channels, any sample rate but 0. The speaker mask comes from a WAVE_FORMAT_EXTENSIBLE
//   record (one bit a channel, the 18 speakers a WAVE file can name); a plain record, or an
//   extensible one with mask 0, gets the engine's layout of that many channels: 1 centre, 2 L R,
//   3 L R C, 4 L R SL SR, 5 L R C SL SR, 6 5.1 (side), 7 L R C BL BR SL SR, 8 7.1. Samples stay
//   in the file's order, which is the mask's bit order the engine reads too.
// - Chunks in any order; those other than "fmt " and "data" (lists, cue points, loops, padding)
//   are skipped and not carried over; the walk is bounded by the file's real size, not by the
//   RIFF size field.
//
// What it refuses, naming the file and the reason: anything not RIFF/WAVE (RIFX, RF64, other
// forms), a chunk header or format record cut short, a missing "fmt " or "data" chunk, a data
// chunk running past the end of the file or holding no whole frames (or a partial one), other
// encodings (ADPCM, mu-law, A-law, MPEG, ...), other sample sizes (12-, 20-, 32-bit integer,
// 64-bit float), 0 or more than 8 channels, a block align that does not match, and a mask that
// names more or fewer speakers than the channels, or bits no speaker has.
#pragma once

#include <cstdint>
#include <string>

#include "vxbank/VxbBytes.h"
#include "vxbank/VxmWriter.h"

namespace vxbank {

// The file names that are WAVE files to import: ending in ".wav" or ".wave", in any case.
bool IsWaveFileName(const std::string& in_name);

struct WavImport {
  bool ok = false;
  std::string error;                 // "<name>: <why>" when refused
  std::uint16_t sourceFormat = 0;    // 1 PCM, 3 float (the subformat of an extensible record)
  std::uint16_t sourceBits = 0;      // the container's bits per sample
  VxmPcm media;                      // 16-bit interleaved PCM: rate, channels, mask, samples
};

// Reads a WAVE file's bytes; in_name is the name used in the message of a refusal.
WavImport ReadWav(const Bytes& in_file, const std::string& in_name);

// The .vxm bytes of a WAVE file, or an empty result and out_error set ("<name>: <why>").
Bytes WavToVxm(const Bytes& in_file, const std::string& in_name, std::string& out_error);

}  // namespace vxbank
