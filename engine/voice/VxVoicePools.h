// VX::VoicePools: the recycled blocks of what every voice makes when it starts and ends with
// itself: the voice, its pitch node, its media source, PCM codec and memory stream, its output
// connections, filter memories, mix matrices and first marker-queue block. While they are open,
// a block given back waits for the next voice, so once as many voices have been alive as at the
// busiest moment, starting one calls no allocator for them. The sound engine opens them at its Init and
// closes them at its Term (free blocks go back to the memory manager; a block given back later
// goes at once). Any thread; each list takes a short spin lock.
#pragma once

namespace VX {
namespace VoicePools {
// Allocates each list's first room for the addresses of its free blocks (512 bytes a list).
void Open();
// Frees every free block.
void Close();
}  // namespace VoicePools
}  // namespace VX
