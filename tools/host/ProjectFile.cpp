// The project file's layout.
#include "ProjectFile.h"

#include <cstring>

namespace quellin::host {

namespace {
constexpr char ProjectMagic[8] = {'Q', 'L', 'N', 'H', 'P', 'R', 'J', '1'};
// Eight bytes of magic, then four of count.
constexpr std::size_t HeaderBytes = 12;
}  // namespace

bool ParseProject(const uint8_t* bytes, std::size_t size, std::vector<uint8_t>* state, std::string* why) {
  // The size is tested first, so the magic and the count are known to be there and the subtraction
  // below cannot wrap.
  if (size < HeaderBytes || std::memcmp(bytes, ProjectMagic, sizeof ProjectMagic) != 0) {
    *why = "is not a quellin-host project file";
    return false;
  }
  uint32_t count = 0;
  // Assembled byte by byte, so the machine's own byte order does not matter: 2C 01 00 00 gives
  // 300.
  for (int i = 0; i < 4; ++i) count |= static_cast<uint32_t>(bytes[8 + i]) << (8 * i);
  // The match must be exact, so trailing bytes are refused as well as missing ones; a count of 300
  // needs a file of 312 bytes.
  if (count != size - HeaderBytes) {
    *why = "is truncated or damaged";
    return false;
  }
  state->assign(bytes + HeaderBytes, bytes + size);
  return true;
}

std::vector<uint8_t> EncodeProject(const std::vector<uint8_t>& state) {
  std::vector<uint8_t> bytes(ProjectMagic, ProjectMagic + sizeof ProjectMagic);
  const uint32_t count = static_cast<uint32_t>(state.size());
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>((count >> (8 * i)) & 0xFF));
  bytes.insert(bytes.end(), state.begin(), state.end());
  return bytes;
}

}  // namespace quellin::host
