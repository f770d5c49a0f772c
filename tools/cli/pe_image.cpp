/*
 * Condenses the headers of a PE file into a PeImage. ReadPeFile wraps a file stream as the read
 * function that ReadPeImage takes, and ReadPeImage goes from the DOS header to the PE header, the
 * optional header and, through the section table, the .NET header. ProcessMachine and MachineName
 * work on the values found. On failure only problem is set, so callers look at it first.
 */
#include "pe_image.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

namespace zamrel_cli {
namespace {

// Starts at the highest byte, so the host's byte order does not matter: 4C 01 gives 0x01, then
// 0x014C. The result holds at most four bytes.
std::uint32_t Little(const unsigned char *p, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

constexpr std::uint16_t kFileIsDll = 0x2000;
constexpr std::uint16_t kMagicPe32 = 0x10B, kMagicPe32Plus = 0x20B;
constexpr std::uint32_t kClrDirectory = 14;
constexpr std::uint32_t kClrIlOnly = 0x1, kClr32BitRequired = 0x2;
// More sections than this is no file a linker wrote.
constexpr std::uint32_t kMostSections = 96;

PeImage Problem(const char *text)
{
    PeImage image;
    image.problem = text;
    return image;
}

// The file offset of a relative virtual address, through the section table;
// false when no section holds it.
bool FileOffsetOf(const ReadAt &read, std::uint64_t sectionTable, std::uint32_t sections, std::uint32_t rva,
                  std::uint64_t &offset)
{
    for (std::uint32_t i = 0; i < sections; ++i) {
        unsigned char s[40];
        if (!read(sectionTable + 40ull * i, sizeof s, s)) return false;
        std::uint64_t start = Little(s + 12, 4);
        // Either size can be the larger: the one in the file is rounded up to the file alignment,
        // the one in memory may count a zero-filled tail.
        std::uint64_t length = std::max(Little(s + 8, 4), Little(s + 16, 4));
        if (rva >= start && rva < start + length) {
            // With start 0x2000 and file position 0x200, address 0x2008 lies at 0x208.
            offset = Little(s + 20, 4) + (rva - start);
            return true;
        }
    }
    return false;
}

}  // namespace

PeImage ReadPeImage(const ReadAt &read)
{
    unsigned char dos[64];
    if (!read(0, sizeof dos, dos) || dos[0] != 'M' || dos[1] != 'Z')
        return Problem("is not a Windows program or DLL (it does not start with \"MZ\")");
    std::uint64_t pe = Little(dos + 0x3C, 4);
    unsigned char header[24];
    if (!read(pe, sizeof header, header) || Little(header, 4) != 0x00004550)
        return Problem("is not a Windows program or DLL (no \"PE\" header where its DOS header points)");

    PeImage image;
    image.machine = static_cast<std::uint16_t>(Little(header + 4, 2));
    image.isDll = (Little(header + 22, 2) & kFileIsDll) != 0;
    std::uint32_t sections = Little(header + 6, 2);
    std::uint32_t optionalSize = Little(header + 20, 2);
    if (sections > kMostSections) return Problem("is a damaged Windows file (its section count is impossible)");

    // The .NET header, if any, is the 15th data directory of the optional header.
    std::vector<unsigned char> optional(optionalSize);
    // The magic number read next needs two bytes. The size comes from a 16-bit field, which bounds
    // the buffer.
    if (optionalSize < 2 || !read(pe + 24, optionalSize, optional.data()))
        return Problem("is a damaged Windows file (it ends inside its headers)");
    std::uint32_t magic = Little(optional.data(), 2);
    std::uint32_t directories;
    if (magic == kMagicPe32) directories = 96;
    else if (magic == kMagicPe32Plus) directories = 112;
    else return Problem("is a damaged Windows file (its optional header is of no known kind)");
    // A header too short for directories is no error, just not .NET. The check also keeps the
    // count, in the four bytes before the directories, inside the buffer.
    if (optionalSize < directories) return image;
    std::uint32_t count = Little(optional.data() + directories - 4, 4);
    // For PE32 this is 96 + 8 * 14 = 208, so 216 bytes are needed; for PE32+ 224 and 232.
    std::uint64_t clrEntry = directories + 8ull * kClrDirectory;
    if (count <= kClrDirectory || clrEntry + 8 > optionalSize) return image;
    std::uint32_t clrRva = Little(optional.data() + clrEntry, 4);
    if (clrRva == 0 || Little(optional.data() + clrEntry + 4, 4) == 0) return image;

    image.managed = true;
    std::uint64_t clrOffset;
    unsigned char clr[20];
    // The section table follows the optional header directly. Problem returns a new image, so
    // managed is false again on failure.
    if (!FileOffsetOf(read, pe + 24 + optionalSize, sections, clrRva, clrOffset) || !read(clrOffset, sizeof clr, clr))
        return Problem("is a damaged .NET file (its .NET header cannot be found)");
    std::uint32_t flags = Little(clr + 16, 4);
    image.ilOnly = (flags & kClrIlOnly) != 0;
    image.requires32Bit = (flags & kClr32BitRequired) != 0;
    return image;
}

PeImage ReadPeFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return Problem("cannot be opened (no such file, or no access)");
    return ReadPeImage([&file](std::uint64_t offset, std::size_t size, unsigned char *out) {
        // A short read leaves the fail bit set, and seekg would then not move.
        file.clear();
        file.seekg(static_cast<std::streamoff>(offset));
        file.read(reinterpret_cast<char *>(out), static_cast<std::streamsize>(size));
        return static_cast<std::size_t>(file.gcount()) == size;
    });
}

std::uint16_t ProcessMachine(const PeImage &program, bool windows64)
{
    // An "any CPU" program is marked x86 in its file header, so the machine code alone cannot tell
    // it from a true 32-bit program.
    bool anyCpu = program.managed && program.ilOnly && program.machine == kMachineX86 && !program.requires32Bit;
    if (anyCpu && windows64) return kMachineX64;
    return program.machine;
}

std::string MachineName(std::uint16_t machine)
{
    switch (machine) {
    case kMachineX86: return "32-bit (x86)";
    case kMachineX64: return "64-bit (x64)";
    case kMachineArm: return "32-bit (ARM)";
    case kMachineArm64: return "64-bit (ARM64)";
    default: {
        char text[32];
        std::snprintf(text, sizeof text, "machine 0x%04X", machine);
        return text;
    }
    }
}

}  // namespace zamrel_cli
