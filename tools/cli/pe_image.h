// What the headers of a Windows program or DLL say about the processor it is
// built for, read from the file without loading it. No Windows calls, so it
// builds (and is tested) on any platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace zamrel_cli {

// Machine codes of the file header.
constexpr std::uint16_t kMachineX86 = 0x014C;
constexpr std::uint16_t kMachineX64 = 0x8664;
constexpr std::uint16_t kMachineArm = 0x01C4;
constexpr std::uint16_t kMachineArm64 = 0xAA64;

struct PeImage {
    std::string problem;  // empty when the headers were read; otherwise why not
    std::uint16_t machine = 0;
    bool isDll = false;
    bool managed = false;        // a .NET assembly
    bool ilOnly = false;         // .NET code only, no machine code of its own
    bool requires32Bit = false;  // .NET: "x86", or "any CPU" with "Prefer 32-bit"
};

// Gives `size` bytes of the file from `offset`; false when the file is
// shorter or cannot be read.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t size, unsigned char *out)>;

PeImage ReadPeImage(const ReadAt &read);
PeImage ReadPeFile(const std::string &path);

// The machine of the process a program runs in on x86 or x64 Windows: its
// own, except that a .NET program for any CPU runs 64-bit on 64-bit Windows.
std::uint16_t ProcessMachine(const PeImage &program, bool windows64);

// "32-bit (x86)", "64-bit (x64)", ... or "machine 0x1234".
std::string MachineName(std::uint16_t machine);

}  // namespace zamrel_cli
