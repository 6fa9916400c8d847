// Memory blocks shared between a parent program and the child it starts,
// standing in for a DOS memory block whose address the parent passed on the
// command line.  A block is a POSIX shared-memory object named after a 32-bit
// tag (the address the parent would have passed): "/quorvantel-gv-" and the
// tag as 8 hexadecimal digits.  Objects are made with mode 0600, and a child
// attaches only to an object owned by its own user, so another account cannot
// plant an operator name and access level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv::platform {

// The object name for a tag.
std::string SharedBlockName(uint32_t tag);

// A new zero-filled object of `size` bytes, mapped read/write; null when the
// object exists already or cannot be made.
void* CreateSharedBlock(uint32_t tag, std::size_t size);
// The existing object of this tag, mapped read/write over `size` bytes; null
// when it does not exist, is smaller than `size`, or belongs to another user.
void* AttachSharedBlock(uint32_t tag, std::size_t size);
// Unmaps a block returned by either call (null is ignored).
void DetachSharedBlock(void* block, std::size_t size);
// Removes the object's name; mappings that exist stay valid until detached.
bool RemoveSharedBlock(uint32_t tag);

}  // namespace qv::platform
