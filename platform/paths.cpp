// The console and the data files: what DOS gave the show.
//
// The show names its files the DOS way ("scenes\creat.3ds", "TEXTURES\",
// "TEXTURES//roller1.GIF"). Names come from scene files too, so they are
// outside input: a name may only ever reach a file inside the data directory.

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/platform.h"

// ---------------------------------------------------------------- console

void platform_console_init() {
  // Text mode 3 cleared the PC's screen; a terminal is left as the user had
  // it. Only the character set is read from the environment.
  static bool done = false;
  if (done) return;
  done = true;
  std::setlocale(LC_CTYPE, "");
}

bool platform_console_utf8() {
  platform_console_init();
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// ---------------------------------------------------------------- data files

namespace {

std::string data_problem, last_data_path;

// What an errno says of a data file, in the words the show reports it with.
std::string error_text(int error) {
  switch (error) {
    case ENOENT:
      return "does not exist";
    case EACCES:
      return "permission denied";
    case EISDIR:
      return "is a directory";
    case ELOOP:
      return "is a loop of links";
    case ENOTDIR:
      return "lies under something that is not a directory";
    default:
      return std::strerror(error);
  }
}

std::string& data_dir_storage() {
  static std::string dir;
  return dir;
}

std::string program_directory() {
  std::vector<char> buf(4096);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return ".";
  std::string exe(buf.data(), static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string(".") : exe.substr(0, slash == 0 ? 1 : slash);
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The entry of `dir` whose name matches `component` without regard to case;
// an exact match wins over the others.
bool find_entry(const std::string& dir, std::string_view component, std::string& name_out) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    if (name == component) {
      name_out = name;
      found = true;
      break;
    }
    if (!found && equal_ignoring_case(name, component)) {
      name_out = name;
      found = true;
    }
  }
  closedir(d);
  return found;
}

// The data sits beside the programs (the build directory, or a copy of the
// show unpacked in one folder) or, once installed, in share/zds next to the
// bin/ the programs are in. Beside them wins whenever any of the three
// folders is there, so a damaged or half-copied set is still the one read
// and reported; share/zds is only looked at where beside holds none.
bool holds_data_folder(const std::string& dir) {
  for (const char* folder : {"scenes", "textures", "music"}) {
    std::string entry;
    if (find_entry(dir, folder, entry)) return true;
  }
  return false;
}

std::string default_data_dir() {
  const std::string beside = program_directory();
  if (holds_data_folder(beside)) return beside;
  // The path of the program is already free of links, so its folder's
  // parent is a plain cut at the last slash.
  const size_t slash = beside.rfind('/');
  if (slash == std::string::npos || beside == "/") return beside;
  const std::string installed = beside.substr(0, slash) + "/share/zds";
  struct stat st {};
  if (stat(installed.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && holds_data_folder(installed))
    return installed;
  return beside;
}

}  // namespace

const std::string& platform_data_dir() {
  std::string& dir = data_dir_storage();
  if (dir.empty()) dir = default_data_dir();
  return dir;
}

void platform_set_data_dir(const std::string& dir) { data_dir_storage() = dir; }

const std::string& platform_data_problem() { return data_problem; }
const std::string& platform_last_data_path() { return last_data_path; }

void platform_note_data_problem(const std::string& path, const std::string& what) {
  data_problem = path + ": " + what;
}

bool platform_resolve_data_name(const char* dos_name, std::string& path_out) {
  data_problem.clear();
  if (!dos_name) return false;
  std::string_view name(dos_name);
  const auto outside = [&] {
    platform_note_data_problem(dos_name, "is not a name inside the data directory");
    return false;
  };
  if (name.empty() || name[0] == '/' || name[0] == '\\') return outside();  // absolute
  if (name.size() >= 2 && name[1] == ':') return outside();                 // drive letter

  std::vector<std::string_view> components;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '\\' || name[i] == '/') {
      if (i > start) components.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  if (components.empty()) return outside();

  std::string path = platform_data_dir();
  for (std::string_view c : components) {
    if (c == ".") continue;
    if (c == "..") return outside();  // would leave the data directory
    std::string entry;
    if (!find_entry(path, c, entry)) {
      // Either the folder cannot be read, or the name is not in it.
      DIR* d = opendir(path.c_str());
      if (!d)
        platform_note_data_problem(path, errno == ENOTDIR ? "is not a directory" : error_text(errno));
      else
        platform_note_data_problem(path + "/" + std::string(c), "does not exist");
      if (d) closedir(d);
      return false;
    }
    path += '/';
    path += entry;
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    const int error = errno;
    struct stat link {};
    if (error == ENOENT && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
      platform_note_data_problem(path, "is a link to nothing");
    else
      platform_note_data_problem(path, error_text(error));
    return false;
  }
  path_out = path;
  return true;
}

std::FILE* platform_open_data(const char* dos_name) {
  std::string path;
  if (!platform_resolve_data_name(dos_name, path)) return nullptr;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  return std::fopen(path.c_str(), "rb");
}

namespace {

std::string kind_text(mode_t mode) {
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISCHR(mode)) return "is a character device, not a regular file";
  if (S_ISBLK(mode)) return "is a block device, not a regular file";
  if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  return "is not a regular file";
}

}  // namespace

DataRead platform_read_file(const std::string& path, std::vector<uint8_t>& bytes_out) {
  bytes_out.clear();
  data_problem.clear();
  last_data_path = path;
  // Opened without waiting, so that a FIFO is seen for what it is and refused.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    platform_note_data_problem(path, error_text(errno));
    return DataRead::refused;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    platform_note_data_problem(path, kind_text(st.st_mode));
    close(fd);
    return DataRead::refused;
  }
  if (st.st_size < 0 || uint64_t(st.st_size) > platform_data_limit) {
    platform_note_data_problem(path, "is larger than " PLATFORM_DATA_LIMIT_TEXT);
    close(fd);
    return DataRead::too_large;
  }
  std::FILE* file = fdopen(fd, "rb");
  if (!file) {
    platform_note_data_problem(path, error_text(errno));
    close(fd);
    return DataRead::failed;
  }
  bytes_out.reserve(size_t(st.st_size));
  uint8_t chunk[65536];
  size_t got;
  // The limit holds for a file that grows while it is read, too.
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    if (bytes_out.size() + got > platform_data_limit) {
      platform_note_data_problem(path, "is larger than " PLATFORM_DATA_LIMIT_TEXT);
      std::fclose(file);
      bytes_out.clear();
      return DataRead::too_large;
    }
    bytes_out.insert(bytes_out.end(), chunk, chunk + got);
  }
  const bool failed = std::ferror(file) != 0;
  if (failed) platform_note_data_problem(path, error_text(errno));
  std::fclose(file);
  if (failed) bytes_out.clear();
  return failed ? DataRead::failed : DataRead::ok;
}

bool platform_read_data(const char* dos_name, std::vector<uint8_t>& bytes_out, DataRead* outcome) {
  std::string path;
  DataRead result = DataRead::refused;
  bytes_out.clear();
  last_data_path.clear();
  if (platform_resolve_data_name(dos_name, path)) result = platform_read_file(path, bytes_out);
  if (outcome) *outcome = result;
  return result == DataRead::ok;
}
