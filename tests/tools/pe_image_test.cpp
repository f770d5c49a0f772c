// The doctor's reading of PE headers, on small hand-made files: the
// machine, DLL or program, .NET flags, and damaged files that must give a
// reason instead of a guess (or a read outside the file).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cli/pe_image.h"

namespace zamrel_cli {
namespace {

constexpr std::uint16_t kPe32 = 0x10B, kPe32Plus = 0x20B;
constexpr std::uint16_t kExecutable = 0x0002, kDll = 0x2000;
constexpr std::uint32_t kIlOnly = 0x1, k32BitRequired = 0x2, k32BitPreferred = 0x20000;

struct PeFixture {
    std::uint16_t machine = kMachineX86;
    std::uint16_t magic = kPe32;
    std::uint16_t characteristics = kExecutable;
    bool managed = false;
    std::uint32_t clrFlags = 0;
};

// File layout: DOS header; "PE" header at 0x80; one section at file offset
// 0x400 mapped at 0x2000; a .NET header, if any, at 0x2008 (file 0x408).
constexpr std::size_t kPeOffset = 0x80, kSectionFile = 0x400, kFileSize = 0x600;
constexpr std::uint32_t kSectionRva = 0x2000, kClrRva = 0x2008;

void Put(std::vector<unsigned char> &bytes, std::size_t at, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

std::vector<unsigned char> Build(const PeFixture &f)
{
    std::vector<unsigned char> b(kFileSize, 0);
    b[0] = 'M';
    b[1] = 'Z';
    Put(b, 0x3C, kPeOffset, 4);
    Put(b, kPeOffset, 0x00004550, 4);  // "PE\0\0"
    std::size_t coff = kPeOffset + 4;
    std::uint16_t optionalSize = f.magic == kPe32Plus ? 240 : 224;
    Put(b, coff, f.machine, 2);
    Put(b, coff + 2, 1, 2);  // one section
    Put(b, coff + 16, optionalSize, 2);
    Put(b, coff + 18, f.characteristics, 2);
    std::size_t optional = coff + 20;
    std::size_t directories = optional + (f.magic == kPe32Plus ? 112 : 96);
    Put(b, optional, f.magic, 2);
    Put(b, directories - 4, 16, 4);  // directory count
    if (f.managed) {
        Put(b, directories + 14 * 8, kClrRva, 4);
        Put(b, directories + 14 * 8 + 4, 72, 4);
        std::size_t clr = kSectionFile + (kClrRva - kSectionRva);
        Put(b, clr, 72, 4);
        Put(b, clr + 16, f.clrFlags, 4);
    }
    std::size_t section = optional + optionalSize;
    Put(b, section + 8, 0x1000, 4);  // virtual size
    Put(b, section + 12, kSectionRva, 4);
    Put(b, section + 16, 0x200, 4);  // size in the file
    Put(b, section + 20, kSectionFile, 4);
    return b;
}

PeImage Read(const std::vector<unsigned char> &bytes)
{
    return ReadPeImage([&bytes](std::uint64_t offset, std::size_t size, unsigned char *out) {
        if (offset > bytes.size() || size > bytes.size() - offset) return false;
        std::copy(bytes.begin() + offset, bytes.begin() + offset + size, out);
        return true;
    });
}

TEST(PeImage, MachineAndKindOfNativeFiles)
{
    const struct {
        PeFixture fixture;
        bool isDll;
    } cases[] = {
        {{kMachineX86, kPe32, kExecutable}, false},
        {{kMachineX86, kPe32, kExecutable | kDll}, true},
        {{kMachineX64, kPe32Plus, kExecutable}, false},
        {{kMachineX64, kPe32Plus, kExecutable | kDll}, true},
        {{kMachineArm64, kPe32Plus, kExecutable}, false},
    };
    for (const auto &c : cases) {
        PeImage image = Read(Build(c.fixture));
        EXPECT_EQ(image.problem, "") << MachineName(c.fixture.machine);
        EXPECT_EQ(image.machine, c.fixture.machine);
        EXPECT_EQ(image.isDll, c.isDll) << MachineName(c.fixture.machine);
        EXPECT_FALSE(image.managed);
        // A native program runs as what it is built for, on any Windows.
        EXPECT_EQ(ProcessMachine(image, true), c.fixture.machine);
        EXPECT_EQ(ProcessMachine(image, false), c.fixture.machine);
    }
}

// Only a .NET program for any CPU changes width with Windows; "Prefer
// 32-bit" sets the 32-bit-required flag together with its own.
TEST(PeImage, DotNetProgramsRunAtTheWidthTheirFlagsAndWindowsGive)
{
    const struct {
        const char *name;
        PeFixture fixture;
        std::uint16_t on64, on32;
    } cases[] = {
        {"any CPU", {kMachineX86, kPe32, kExecutable, true, kIlOnly}, kMachineX64, kMachineX86},
        {"x86", {kMachineX86, kPe32, kExecutable, true, kIlOnly | k32BitRequired}, kMachineX86, kMachineX86},
        {"any CPU, prefer 32-bit", {kMachineX86, kPe32, kExecutable, true, kIlOnly | k32BitRequired | k32BitPreferred},
         kMachineX86, kMachineX86},
        {"x64", {kMachineX64, kPe32Plus, kExecutable, true, kIlOnly}, kMachineX64, kMachineX64},
        // Mixed-mode (C++/CLI) code is machine code: it runs as built.
        {"mixed mode x86", {kMachineX86, kPe32, kExecutable, true, 0}, kMachineX86, kMachineX86},
    };
    for (const auto &c : cases) {
        PeImage image = Read(Build(c.fixture));
        ASSERT_EQ(image.problem, "") << c.name;
        EXPECT_TRUE(image.managed) << c.name;
        EXPECT_EQ(ProcessMachine(image, true), c.on64) << c.name;
        EXPECT_EQ(ProcessMachine(image, false), c.on32) << c.name;
    }
}

TEST(PeImage, DamagedFilesGiveAReason)
{
    auto withDword = [](std::size_t at, std::uint32_t value, PeFixture f = {}) {
        std::vector<unsigned char> b = Build(f);
        Put(b, at, value, 4);
        return b;
    };
    std::vector<unsigned char> text(kFileSize, 'x');
    std::vector<unsigned char> cut = Build({});
    cut.resize(kPeOffset + 60);  // ends inside the optional header
    std::vector<unsigned char> managedCut = Build({kMachineX86, kPe32, kExecutable, true, kIlOnly});
    managedCut.resize(kSectionFile + 10);  // ends inside the .NET header
    const std::size_t coff = kPeOffset + 4;
    const struct {
        const char *name;
        std::vector<unsigned char> bytes;
        const char *reason;
    } cases[] = {
        {"empty", {}, "does not start with \"MZ\""},
        {"a text file", text, "does not start with \"MZ\""},
        {"only MZ", {'M', 'Z'}, "does not start with \"MZ\""},
        {"PE header beyond the end", withDword(0x3C, 0xFFFFFFF0), "no \"PE\" header"},
        {"PE header at the very end", withDword(0x3C, kFileSize - 2), "no \"PE\" header"},
        {"no PE signature", withDword(kPeOffset, 0x00004551), "no \"PE\" header"},
        {"cut in the optional header", cut, "ends inside its headers"},
        {"unknown optional header", withDword(coff + 20, 0x0107), "no known kind"},
        {"impossible section count", withDword(coff, kMachineX86 | 0xFFFFu << 16), "section count"},
        {".NET header in no section",
         withDword(coff + 20 + 96 + 14 * 8, 0x9000, {kMachineX86, kPe32, kExecutable, true, kIlOnly}),
         ".NET header cannot be found"},
        {".NET header cut", managedCut, ".NET header cannot be found"},
    };
    for (const auto &c : cases) {
        PeImage image = Read(c.bytes);
        EXPECT_NE(image.problem.find(c.reason), std::string::npos) << c.name << ": " << image.problem;
    }
}

TEST(PeImage, ReadFromAFile)
{
    EXPECT_NE(ReadPeFile("/nonexistent/Zamrel.dll").problem.find("cannot be opened"), std::string::npos);

    // The .NET header lies near the end of the file: the whole read must
    // reach it, and one byte less must not pass for a file.
    std::string path = ::testing::TempDir() + "pe_image_test.exe";
    std::vector<unsigned char> bytes = Build({kMachineX86, kPe32, kExecutable, true, kIlOnly});
    bytes.resize(kSectionFile + (kClrRva - kSectionRva) + 20);  // up to the end of the .NET header's flags
    for (std::size_t size : {bytes.size(), bytes.size() - 1}) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), size);
        PeImage image = ReadPeFile(path);
        if (size == bytes.size()) {
            EXPECT_EQ(image.problem, "");
            EXPECT_TRUE(image.managed && image.ilOnly);
            EXPECT_EQ(ProcessMachine(image, true), kMachineX64);
        } else {
            EXPECT_NE(image.problem, "");
        }
    }
    std::remove(path.c_str());
}

}  // namespace
}  // namespace zamrel_cli
