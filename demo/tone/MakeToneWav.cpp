// vexlo-tone-wav out.wav hz seconds rate level: writes a mono 16-bit PCM WAVE file (plain format
// record) holding level × 32767 × sin(2π hz n / rate), rounded to the nearest, for seconds × rate
// frames. The demo's bank imports it as its sound's media.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <vector>

#include "vxbank/VxmWriter.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: vexlo-tone-wav out.wav hz seconds rate level\n";
    return 2;
  }
  const double hz = std::atof(argv[2]), seconds = std::atof(argv[3]), level = std::atof(argv[5]);
  const long rate = std::atol(argv[4]);
  if (rate <= 0 || seconds <= 0.0 || seconds > 600.0 || level < 0.0 || level > 1.0) {
    std::cerr << "vexlo-tone-wav: bad tone\n";
    return 2;
  }
  std::vector<std::int16_t> samples((size_t)(seconds * (double)rate));
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = (std::int16_t)std::lround(level * 32767.0 * std::sin(2.0 * M_PI * hz * (double)i / (double)rate));
  vxbank::ByteWriter fmt;
  fmt.u16(1).u16(1).u32((std::uint32_t)rate).u32((std::uint32_t)rate * 2).u16(2).u16(16);
  const vxbank::Bytes file = vxbank::RiffBuilder().chunk("fmt ", fmt.bytes()).chunk("data", vxbank::PcmSamples(samples)).finish();
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), (std::streamsize)file.size());
  if (!out) {
    std::cerr << "vexlo-tone-wav: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
