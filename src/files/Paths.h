// Splitting and joining file paths the way the save dialogs and the channel file names need them.
#pragma once

#include <cstddef>
#include <string>

// The four parts of a path. The drive is always empty on this platform; the directory keeps its
// trailing '/', the extension its leading dot. Each part holds at most MaxPathPart characters.
struct PathParts {
  std::string Drive;
  std::string Directory;
  std::string BaseName;
  std::string Extension;
};

inline constexpr std::size_t MaxPathPart = 260;

PathParts SplitPath(const std::string& path);

// "<drive><directory><base>_ch<index><extension>": the file of one channel of a separate save.
std::string ChannelFileName(const PathParts& parts, int index);

// True when the file part of the name carries an extension (the user typed one).
bool HasExtension(const std::string& name);

// Copies text into a fixed-size field of `size` bytes, always NUL-terminated, cut to fit.
void CopyBounded(char* dest, std::size_t size, const std::string& text);
