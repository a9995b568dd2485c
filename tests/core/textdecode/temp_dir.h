#pragma once
// A temporary folder removed with everything in it, and a tiny tmpfs to
// fill up (mounted only when the test runs as root; skipped otherwise).

#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sonalt::testutil {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sonalt-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return root; }
  std::string operator/(std::string_view name) const { return root + "/" + std::string(name); }

 private:
  std::string root;
};

// A tmpfs of the given size at a fresh folder; Mounted() is false where the
// process may not mount (not root, or no mount rights in a container).
class SmallTmpfs {
 public:
  explicit SmallTmpfs(const char* size) {
    const std::string options = std::string("size=") + size;
    mounted = ::geteuid() == 0 && ::mount("tmpfs", folder.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallTmpfs() {
    if (mounted) ::umount2(folder.path().c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted; }
  const std::string& path() const { return folder.path(); }

 private:
  TempDir folder;
  bool mounted = false;
};

inline void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace sonalt::testutil
