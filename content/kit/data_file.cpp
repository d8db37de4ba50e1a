/*
 * Replaces a file's contents in one binary write; the stream is checked after close, so a failed
 * flush throws too.
 */
#include "content/kit/data_file.h"

#include <fstream>
#include <stdexcept>

void write_data_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}
