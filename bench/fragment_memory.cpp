// fragment_memory PATH MIB [PIECE_KIB]: leaves the machine's free memory
// in small blocks, as memory long in use is: writes MIB MiB to PATH in
// pieces of PIECE_KIB (default 64), each a page-cache folio of its own, then
// punches out every other piece. The freed pieces cannot merge with their
// neighbours, which stay cached; what is left of the free memory is in the
// large blocks that were free before, which a virtual machine may have
// handed back to its host. Delete PATH to undo.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fragment_memory PATH MIB [PIECE_KIB]\n");
    return 2;
  }
  const std::size_t total = std::strtoull(argv[2], nullptr, 10) << 20;
  const std::size_t piece = (argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 64) << 10;
  if (piece == 0 || piece % 4096 != 0) {
    std::fprintf(stderr, "fragment_memory: PIECE_KIB must be a whole number of pages\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "fragment_memory: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  const std::vector<char> bytes(piece, 7);
  for (std::size_t at = 0; at < total; at += piece) {
    if (::write(fd, bytes.data(), piece) != static_cast<ssize_t>(piece)) {
      std::fprintf(stderr, "fragment_memory: write: %s\n", std::strerror(errno));
      return 1;
    }
  }
  ::fdatasync(fd);  // punched pieces are then freed, not cancelled writes
  for (std::size_t at = 0; at < total; at += 2 * piece) {
    if (::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(at),
                    static_cast<off_t>(piece)) != 0) {
      std::fprintf(stderr, "fragment_memory: punching a hole: %s\n", std::strerror(errno));
      return 1;
    }
  }
  return ::close(fd) == 0 ? 0 : 1;
}
