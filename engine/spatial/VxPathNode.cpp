/*
 * Folds bytes into the running hash, multiplying before each xor.
 */
#include "spatial/VxPathNode.h"

void VxPathNode::HashBytes(const void* in_p, size_t in_size) {
  const unsigned char* p = static_cast<const unsigned char*>(in_p);
  for (size_t i = 0; i < in_size; ++i) {
    hash *= 16777619u;
    hash ^= p[i];
  }
}
