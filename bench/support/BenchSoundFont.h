// The smallest SoundFont 2 a sampling synthesiser loads: one mono 16-bit sample (followed by the
// 46 zero points the format asks of every sample), one instrument whose single zone plays it
// unlooped at its own pitch on its root key, and one preset (bank 0, program 0) with one zone
// naming that instrument. A bench that compares the engine's clip voices with a synthesiser's
// voices writes it from the engine's own media samples, so that both sides play the same tone,
// of the same length, at the same rate.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vxbench {

class SoundFontWriter {
 public:
  // The whole file: RIFF 'sfbk' holding the INFO, sdta and pdta lists.
  static std::vector<std::uint8_t> Write(const std::vector<std::int16_t>& in_samples, std::uint32_t in_uRate,
                                         std::uint8_t in_uRootKey) {
    Bytes info;
    {
      Bytes ifil;
      U16(ifil, 2);
      U16(ifil, 1);
      Chunk(info, "ifil", ifil);
      Chunk(info, "isng", Name("EMU8000", 8));
      Chunk(info, "INAM", Name("bench tone", 12));
    }
    Bytes sdta;
    {
      Bytes smpl;
      for (std::int16_t s : in_samples) U16(smpl, (std::uint16_t)s);
      for (int i = 0; i < kTailZeros; ++i) U16(smpl, 0);
      Chunk(sdta, "smpl", smpl);
    }
    const std::uint32_t uEnd = (std::uint32_t)in_samples.size();
    Bytes pdta;
    {
      // Presets: ours, then the terminal record.
      Bytes phdr;
      Preset(phdr, "tone", 0, 0, 0);
      Preset(phdr, "EOP", 0, 0, 1);
      Chunk(pdta, "phdr", phdr);
      Bytes pbag;
      Bag(pbag, 0, 0);
      Bag(pbag, 1, 0);  // the terminal bag: one generator before it
      Chunk(pdta, "pbag", pbag);
      Chunk(pdta, "pmod", Bytes(kModSize, 0));
      Bytes pgen;
      Gen(pgen, kGenInstrument, 0);
      Gen(pgen, 0, 0);
      Chunk(pdta, "pgen", pgen);
      // Instruments: ours, then the terminal record.
      Bytes inst;
      Raw(inst, Name("tone", 20));
      U16(inst, 0);
      Raw(inst, Name("EOI", 20));
      U16(inst, 1);
      Chunk(pdta, "inst", inst);
      Bytes ibag;
      Bag(ibag, 0, 0);
      Bag(ibag, 2, 0);
      Chunk(pdta, "ibag", ibag);
      Chunk(pdta, "imod", Bytes(kModSize, 0));
      Bytes igen;
      Gen(igen, kGenSampleModes, 0);  // no loop: the voice ends with its sample
      Gen(igen, kGenSampleID, 0);     // the sample comes last in a zone
      Gen(igen, 0, 0);
      Chunk(pdta, "igen", igen);
      // Samples: ours (a loop inside it, unused but valid), then the terminal record.
      Bytes shdr;
      Raw(shdr, Name("tone", 20));
      U32(shdr, 0);
      U32(shdr, uEnd);
      U32(shdr, uEnd > 16 ? 8 : 0);
      U32(shdr, uEnd > 16 ? uEnd - 8 : uEnd);
      U32(shdr, in_uRate);
      shdr.push_back(in_uRootKey);
      shdr.push_back(0);  // pitch correction
      U16(shdr, 0);       // sample link
      U16(shdr, 1);       // mono
      Raw(shdr, Bytes(kSampleHeaderSize, 0));
      std::memcpy(&shdr[kSampleHeaderSize], "EOS", 3);
      Chunk(pdta, "shdr", shdr);
    }
    Bytes body;
    Raw(body, Bytes{'s', 'f', 'b', 'k'});
    List(body, "INFO", info);
    List(body, "sdta", sdta);
    List(body, "pdta", pdta);
    Bytes file;
    Chunk(file, "RIFF", body);
    return file;
  }

  // Writes it to a temporary file and returns its path ("" on failure); the caller removes it.
  static std::string WriteTemp(const std::vector<std::uint8_t>& in_file) {
    char path[] = "/tmp/vexlo-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return std::string();
    FILE* f = fdopen(fd, "wb");
    if (!f) return std::string();
    const bool bOk = std::fwrite(in_file.data(), 1, in_file.size(), f) == in_file.size();
    if (std::fclose(f) != 0 || !bOk) {
      std::remove(path);
      return std::string();
    }
    return path;
  }

 private:
  using Bytes = std::vector<std::uint8_t>;
  static constexpr int kTailZeros = 46;
  static constexpr std::size_t kModSize = 10, kSampleHeaderSize = 46;
  static constexpr std::uint16_t kGenInstrument = 41, kGenSampleID = 53, kGenSampleModes = 54;

  static void U16(Bytes& io_b, std::uint16_t in_v) {
    io_b.push_back((std::uint8_t)in_v);
    io_b.push_back((std::uint8_t)(in_v >> 8));
  }
  static void U32(Bytes& io_b, std::uint32_t in_v) {
    U16(io_b, (std::uint16_t)in_v);
    U16(io_b, (std::uint16_t)(in_v >> 16));
  }
  static void Raw(Bytes& io_b, const Bytes& in_data) { io_b.insert(io_b.end(), in_data.begin(), in_data.end()); }
  // A zero-padded name of in_size bytes (the last always zero).
  static Bytes Name(const char* in_psz, std::size_t in_size) {
    Bytes b(in_size, 0);
    std::memcpy(b.data(), in_psz, std::min(std::strlen(in_psz), in_size - 1));
    return b;
  }
  static void Chunk(Bytes& io_b, const char* in_id, const Bytes& in_data) {
    io_b.insert(io_b.end(), in_id, in_id + 4);
    U32(io_b, (std::uint32_t)in_data.size());
    Raw(io_b, in_data);
    if (in_data.size() & 1) io_b.push_back(0);
  }
  static void List(Bytes& io_b, const char* in_type, const Bytes& in_data) {
    Bytes l(in_type, in_type + 4);
    Raw(l, in_data);
    Chunk(io_b, "LIST", l);
  }
  static void Preset(Bytes& io_b, const char* in_name, std::uint16_t in_uPreset, std::uint16_t in_uBank,
                     std::uint16_t in_uBag) {
    Raw(io_b, Name(in_name, 20));
    U16(io_b, in_uPreset);
    U16(io_b, in_uBank);
    U16(io_b, in_uBag);
    U32(io_b, 0);  // library, genre, morphology: reserved
    U32(io_b, 0);
    U32(io_b, 0);
  }
  static void Bag(Bytes& io_b, std::uint16_t in_uGen, std::uint16_t in_uMod) {
    U16(io_b, in_uGen);
    U16(io_b, in_uMod);
  }
  static void Gen(Bytes& io_b, std::uint16_t in_uOper, std::uint16_t in_uAmount) {
    U16(io_b, in_uOper);
    U16(io_b, in_uAmount);
  }
};

}  // namespace vxbench
