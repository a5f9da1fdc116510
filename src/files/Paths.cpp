// Path splitting with an always-empty drive and '/' separators.
#include "files/Paths.h"

#include <cstring>

namespace {

// SplitPath cuts each part on its own, so an over-long path rejoined from its parts can differ
// from the original.
std::string Cut(std::string text) {
  if (text.size() > MaxPathPart) text.resize(MaxPathPart);
  return text;
}

}  // namespace

PathParts SplitPath(const std::string& path) {
  PathParts parts;
  const std::size_t slash = path.find_last_of('/');
  std::string file = path;
  if (slash != std::string::npos) {
    parts.Directory = Cut(path.substr(0, slash + 1));
    file = path.substr(slash + 1);
  }
  // Only the file part is searched, so a dot in a directory never counts: "/a.b/c" has no
  // extension. The last dot wins, giving ".gz" for "x.tar.gz", and ".ses" alone is all extension
  // with an empty base name.
  const std::size_t dot = file.find_last_of('.');
  if (dot != std::string::npos) {
    parts.Extension = Cut(file.substr(dot));
    file.resize(dot);
  }
  parts.BaseName = Cut(file);
  return parts;
}

std::string ChannelFileName(const PathParts& parts, int index) {
  return parts.Drive + parts.Directory + parts.BaseName + "_ch" + std::to_string(index) +
         parts.Extension;
}

bool HasExtension(const std::string& name) {
  return !SplitPath(name).Extension.empty();
}

void CopyBounded(char* dest, std::size_t size, const std::string& text) {
  // With size 0, size - 1 below would wrap to a huge bound.
  if (size == 0) return;
  const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(dest, text.data(), n);
  dest[n] = '\0';
}
