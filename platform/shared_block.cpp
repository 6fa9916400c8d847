/*
 * Shares memory between processes through named POSIX objects, with the tag as the only thing both
 * sides must agree on. One side creates the object and the other attaches to it by the same tag
 * and size. Detaching ends one process's mapping, while the object's name stays until it is
 * removed.
 */
#include "platform/shared_block.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace qv::platform {

namespace {

void* MapObject(int fd, std::size_t size) {
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return block == MAP_FAILED ? nullptr : block;
}

}  // namespace

std::string SharedBlockName(uint32_t tag) {
  char name[32];
  std::snprintf(name, sizeof name, "/quorvantel-gv-%08x", static_cast<unsigned>(tag));
  return name;
}

void* CreateSharedBlock(uint32_t tag, std::size_t size) {
  const std::string name = SharedBlockName(tag);
  // O_EXCL makes an existing object an error, so a new block cannot pick up old contents.
  int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  void* block = nullptr;
  if (ftruncate(fd, static_cast<off_t>(size)) == 0) block = MapObject(fd, size);
  close(fd);  // the mapping keeps the object reachable
  // Without this the half-made object would keep its name, and the next create with the same tag
  // would fail.
  if (block == nullptr) shm_unlink(name.c_str());
  return block;
}

void* AttachSharedBlock(uint32_t tag, std::size_t size) {
  int fd = shm_open(SharedBlockName(tag).c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  struct stat info {};
  void* block = nullptr;
  // Mapping beyond the object's end would fault on access, so a short
  // object is refused rather than mapped.
  if (fstat(fd, &info) == 0 && info.st_uid == geteuid() && info.st_size >= static_cast<off_t>(size))
    block = MapObject(fd, size);
  close(fd);
  return block;
}

void DetachSharedBlock(void* block, std::size_t size) {
  if (block != nullptr) munmap(block, size);
}

bool RemoveSharedBlock(uint32_t tag) { return shm_unlink(SharedBlockName(tag).c_str()) == 0; }

}  // namespace qv::platform
