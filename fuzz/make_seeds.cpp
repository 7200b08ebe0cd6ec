// Writes the fuzz target's seeds into a folder: banks of every chunk kind from the bank writer,
// and broken variants of them.
#include <cstdio>
#include <fstream>
#include <string>

#include "vxbank/VxbBankWriter.h"

using vxbank::BankWriter;
using vxbank::Bytes;

namespace {

void Write(const std::string& in_dir, const std::string& in_name, const Bytes& in_bank) {
  std::ofstream f(in_dir + "/" + in_name, std::ios::binary);
  f.write(reinterpret_cast<const char*>(in_bank.data()), (std::streamsize)in_bank.size());
}

Bytes Full() {
  BankWriter w(33);
  w.Media(41, Bytes(20, 1)).EmptyMediaEntry().Media(42, Bytes(9, 2));
  vxbank::SourceRecord s;
  s.sourceID = 41;
  w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(51, s));
  vxbank::SourceRecord p;
  p.pluginID = 0x00650002;
  p.pluginParams = Bytes{1, 2, 3};
  w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(56, p));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(52, 0x0102, 51));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(57, 0x2103, 53));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(53, {52, 57}));
  w.Record(vxbank::Hirc_Bus, vxbank::BusRecord(54));
  w.Record(vxbank::Hirc_AuxBus, vxbank::BusRecord(55, 54));
  w.Record(vxbank::Hirc_RanSeqCntr, vxbank::RanSeqRecord(58, {51, 56}));
  w.Record(11, Bytes{9, 0, 0, 0});
  w.BankName(33, "Full");
  vxbank::GlobalSettings g;
  g.stateGroups.push_back({61, 100, {{1, 2, 50}}});
  g.switchGroups.push_back({62, 63, 0, {{0.f, 1, 4}, {50.f, 2, 4}}});
  g.gameParameters.push_back({63, 10.f, 0, 1.f, 1.f, 1});
  g.textures.push_back({64, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}});
  w.Settings(g);
  w.Platform("Handheld");
  w.Plugin(0x00640002, "NoSuchLibrary");
  vxbank::ByteWriter env;
  for (int i = 0; i < 6; ++i) env.u8(1).u8(0).u16(1).f32(0).f32(1).u32(4);
  w.RawChunk("ENVS", env.bytes());
  return w.Build();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds folder\n");
    return 2;
  }
  const std::string dir = argv[1];
  const Bytes full = Full();
  Write(dir, "full.bnk", full);
  Write(dir, "header.bnk", BankWriter(1).Build());
  Write(dir, "old.bnk", BankWriter(2).Version(140).Media(1, Bytes(4, 1)).Build());
  Write(dir, "aligned.bnk", BankWriter(3).Alignment(64).Media(1, Bytes(70, 1)).Media(2, Bytes(3, 2)).Build());
  Write(dir, "typed.bnk", BankWriter(4).BankType(30).Record(vxbank::Hirc_Event, vxbank::EventRecord(1, {})).Build());
  Write(dir, "cut-half.bnk", vxbank::Cut(full, full.size() / 2));
  Write(dir, "reordered.bnk", vxbank::Reorder(full, {"BKHD", "DATA", "HIRC", "DIDX"}));
  Write(dir, "lying-count.bnk", vxbank::WithBodyU32(full, "HIRC", 0, 0xFFFFFFFF));
  Write(dir, "lying-offset.bnk", vxbank::WithBodyU32(full, "DIDX", 4, 0x7FFFFFF0));
  Write(dir, "lying-size.bnk", vxbank::WithChunkSize(full, "STID", 0x100));
  Write(dir, "newer.bnk", BankWriter(5).Version(151).Build());
  return 0;
}
