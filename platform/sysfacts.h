#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/services.h"

namespace platform {

// This computer as Windows 3.10 in 386 enhanced mode would describe it: the Windows directory C:\WINDOWS,
// the processor and co-processor from /proc/cpuinfo, the free memory from the kernel's available memory,
// and an enhanced keyboard.
class HostFacts : public SystemFacts {
 public:
  unsigned GetWindowsDirectory(char *buffer, unsigned size) override;
  std::uint16_t GetVersion() override { return 0x0A03; }
  std::uint32_t GetWinFlags() override;  // read once: the processor does not change
  std::uint32_t GetFreeSpace(unsigned flags) override;
  int GetKeyboardType(int which) override;

 private:
  std::optional<std::uint32_t> winFlags_;
};

// The flags of GetWinFlags for the processor that a /proc/cpuinfo text describes: protected and enhanced
// mode; WF_CPU486 for a processor of that class or newer, WF_CPU386 for an 80386; WF_80x87 when it has a
// floating-point unit.
std::uint32_t winFlagsFor(std::string_view cpuinfo);

// The available memory in bytes that a /proc/meminfo text gives, nothing when it gives none.
std::optional<std::uint64_t> availableBytes(std::string_view meminfo);

}  // namespace platform
