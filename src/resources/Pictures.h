// The table of embedded pictures that the build generates (every picture PNG-encoded), read by
// the resource finder.
#pragma once

#include <cstddef>

namespace res::pictures {

struct Entry {
  int id;
  int type;  // the value of res::Type
  const unsigned char* data;
  size_t size;
};

extern const Entry kEntries[];
extern const int kEntryCount;

}  // namespace res::pictures
