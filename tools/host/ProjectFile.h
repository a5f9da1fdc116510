// The host's project file as bytes: the magic "QLNHPRJ1", the state's byte count (4 bytes,
// little endian) and the plug-in's saved state. No files here: the reading and writing of the
// file itself is HostRuntime's (ReadProject, WriteProject).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quellin::host {

// The largest project file read: a state of 8 channels is under 200 bytes, so this leaves room
// for far larger states of later versions while a wrong file (a device, a disk image) is refused
// before it is read whole.
constexpr std::size_t kMaxProjectBytes = 1 << 20;

// The state held in a project file's bytes; false with the reason ("not a quellin-host project
// file", "truncated or damaged") when the bytes are not one whole project.
bool ParseProject(const uint8_t* bytes, std::size_t size, std::vector<uint8_t>* state, std::string* why);

// The bytes of a project file holding state.
std::vector<uint8_t> EncodeProject(const std::vector<uint8_t>& state);

}  // namespace quellin::host
