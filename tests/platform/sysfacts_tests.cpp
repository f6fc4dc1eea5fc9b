/*
 * Checks how Linux's processor and memory reports are turned into the values a Windows 3.1 program
 * asks for. winFlagsFor() and availableBytes() are pure text parsers and are tested on literal
 * input. HostFacts is then tested on the running machine, with the live /proc files as the
 * measure, so the last test needs a Linux host.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/sysfacts.h"

namespace {

using platform::SystemFacts;
// The two mode bits expected in the flags whatever the processor is; the table below lists only
// what is added to them.
constexpr std::uint32_t kBase = SystemFacts::WF_PMODE | SystemFacts::WF_ENHANCED;

// Family 4 or higher counts as an 80486, 3 as an 80386, and 2 sets no processor bit. The second
// processor's family 3 in the first case does not lower the result. Flags are matched as whole
// words: fpu_exception does not count as fpu. On ARM, which has no family line, fp or vfp stands
// for the co-processor.
TEST(platform_facts, ProcessorAndCoprocessorFromCpuInfo) {
  const struct {
    const char *name;
    const char *cpuinfo;
    std::uint32_t flags;
  } cases[] = {
      {"x86 of today",
       "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 85\n"
       "flags\t\t: fpu vme de pse tsc msr\n\nprocessor\t: 1\ncpu family\t: 3\n",
       SystemFacts::WF_CPU486 | SystemFacts::WF_80x87},
      {"80486 without co-processor", "cpu family\t: 4\nflags\t\t: vme\n", SystemFacts::WF_CPU486},
      {"x86 family 15", "cpu family\t: 15\nflags\t\t: sse fpu\n",
       SystemFacts::WF_CPU486 | SystemFacts::WF_80x87},
      {"80386 with co-processor", "cpu family\t: 3\nflags\t\t: fpu\n",
       SystemFacts::WF_CPU386 | SystemFacts::WF_80x87},
      {"80386 alone", "cpu family\t: 3\nflags\t\t: fpu_exception vme\n", SystemFacts::WF_CPU386},
      {"older x86", "cpu family\t: 2\nflags\t\t:\n", 0},
      {"64-bit ARM", "processor\t: 0\nBogoMIPS\t: 50.00\nFeatures\t: fp asimd evtstrm\n",
       SystemFacts::WF_CPU486 | SystemFacts::WF_80x87},
      {"32-bit ARM with VFP", "Features\t: half thumb fastmult vfp edsp\n",
       SystemFacts::WF_CPU486 | SystemFacts::WF_80x87},
      {"32-bit ARM without", "Features\t: swp half thumb fastmult\n", SystemFacts::WF_CPU486},
  };
  for (const auto &c : cases) EXPECT_EQ(platform::winFlagsFor(c.cpuinfo), kBase | c.flags) << c.name;
}

TEST(platform_facts, UnknownProcessorCountsAsNewerThanThe80486) {
  const std::uint32_t flags = platform::winFlagsFor("");
  // The co-processor bit is masked out because with no text to go by it depends on the
  // architecture of the build.
  EXPECT_EQ(flags & ~SystemFacts::WF_80x87, kBase | SystemFacts::WF_CPU486);
#if defined(__x86_64__) || defined(__aarch64__)
  EXPECT_TRUE(flags & SystemFacts::WF_80x87);  // these always have a floating-point unit
#endif
}

// Only MemAvailable counts: 1025 kB gives 1025 * 1024 = 1049600 bytes. If the line is absent, has
// no number or uses a unit other than kB, there is no value, and MemFree is not used in its place.
TEST(platform_facts, AvailableMemoryFromMemInfo) {
  EXPECT_EQ(platform::availableBytes("MemTotal:       16318412 kB\nMemFree:         1234 kB\n"
                                     "MemAvailable:    1025 kB\nBuffers:  12 kB\n"),
            1025u * 1024);
  EXPECT_EQ(platform::availableBytes("MemTotal:       16318412 kB\nMemFree:  1234 kB\n"), std::nullopt);
  EXPECT_EQ(platform::availableBytes("MemAvailable:    many kB\n"), std::nullopt);
  EXPECT_EQ(platform::availableBytes("MemAvailable:    12 MB\n"), std::nullopt);
}

// Reads to the end of the stream and does not ask for a size, since files in /proc report a size
// of zero. A file that cannot be opened gives an empty string.
std::string readAll(const char *path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(platform_facts, ThisComputerAsWindows310Enhanced) {
  platform::HostFacts facts;
  // The major version is in the low byte and the minor in the high one: 0x03 and 0x0A make 3.10.
  EXPECT_EQ(facts.GetVersion(), 0x0A03);
  EXPECT_EQ(facts.GetKeyboardType(0), 4);

  char buffer[255];
  // Filling with blanks shows whether the call wrote its own terminator and, further down, whether
  // it wrote at all.
  std::memset(buffer, ' ', sizeof buffer);
  // The result is the length without the terminator: C:\WINDOWS has 10 characters and so needs a
  // buffer of 11.
  EXPECT_EQ(facts.GetWindowsDirectory(buffer, 255), 10u);
  EXPECT_STREQ(buffer, "C:\\WINDOWS");
  std::memset(buffer, ' ', sizeof buffer);
  EXPECT_EQ(facts.GetWindowsDirectory(buffer, 10), 11u);  // too small: the size it needs, nothing written
  EXPECT_EQ(buffer[0], ' ');

  const std::uint32_t flags = facts.GetWinFlags();
  EXPECT_EQ(flags, platform::winFlagsFor(readAll("/proc/cpuinfo")));
  EXPECT_TRUE(flags & SystemFacts::WF_ENHANCED);
  EXPECT_FALSE(flags & SystemFacts::WF_STANDARD);

  const std::string meminfo = readAll("/proc/meminfo");
  unsigned long long totalKb = 0;
  ASSERT_EQ(std::sscanf(meminfo.c_str() + meminfo.find("MemTotal:"), "MemTotal: %llu kB", &totalKb), 1);
  // The exact amount changes from moment to moment, so only its bounds are checked: above zero and
  // no more than the machine's total.
  const std::uint32_t free = facts.GetFreeSpace(0);
  EXPECT_GT(free, 0u);
  EXPECT_LE(free, totalKb * 1024);
}

}  // namespace
