// Prints the access ACL of a file in the short text form, for the kernel
// test's udev cases (the initramfs has no getfacl):
//
//   show-acl FILE
//
// prints "user::rw- user:1000:rw- group::--- mask::rw- other::---" for a file
// with an extended ACL, and "none" for a file that has only its mode bits.
// Exit code 0, or 1 with a message when the ACL cannot be read.
#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The kernel's POSIX ACL xattr: a 4-byte version (2), then 8-byte entries
// of tag (16 bits), permissions (16 bits) and id (32 bits), little-endian.
constexpr std::uint32_t kAclVersion = 2;
constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kEntrySize = 8;

unsigned littleEndian(const unsigned char* bytes, std::size_t size) {
  unsigned value = 0;
  for (std::size_t i = size; i > 0; --i) value = (value << 8) | bytes[i - 1];
  return value;
}

std::string permissions(unsigned bits) {
  std::string text = "---";
  if (bits & 4) text[0] = 'r';
  if (bits & 2) text[1] = 'w';
  if (bits & 1) text[2] = 'x';
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: show-acl FILE\n");
    return 2;
  }
  unsigned char acl[1024];
  ssize_t size = ::getxattr(argv[1], "system.posix_acl_access", acl, sizeof acl);
  if (size < 0 && errno == ENODATA) {
    std::printf("none\n");
    return 0;
  }
  if (size < 0) {
    std::fprintf(stderr, "show-acl: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  std::size_t length = static_cast<std::size_t>(size);
  if (length < kHeaderSize || (length - kHeaderSize) % kEntrySize != 0 ||
      littleEndian(acl, kHeaderSize) != kAclVersion) {
    std::fprintf(stderr, "show-acl: %s: unknown ACL format\n", argv[1]);
    return 1;
  }
  std::string text;
  for (std::size_t at = kHeaderSize; at < length; at += kEntrySize) {
    unsigned tag = littleEndian(acl + at, 2);
    unsigned bits = littleEndian(acl + at + 2, 2);
    std::string id = std::to_string(littleEndian(acl + at + 4, 4));
    std::string entry;
    switch (tag) {
      case 0x01:
        entry = "user:";
        break;
      case 0x02:
        entry = "user:" + id;
        break;
      case 0x04:
        entry = "group:";
        break;
      case 0x08:
        entry = "group:" + id;
        break;
      case 0x10:
        entry = "mask:";
        break;
      case 0x20:
        entry = "other:";
        break;
      default:
        entry = "tag" + std::to_string(tag) + ":" + id;
        break;
    }
    text += (text.empty() ? "" : " ") + entry + ":" + permissions(bits);
  }
  std::printf("%s\n", text.c_str());
  return 0;
}
