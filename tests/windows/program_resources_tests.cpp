// What Windows reads of the two programs without starting them, read
// through the system's own calls: the first icon group, which holds every
// picture of packaging/icon unchanged and which the icon loader turns into
// icons of each size, and the version information of Explorer's properties.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The pointers refer to string literals, so copies made for the test parameter stay valid for the
// whole run. The fields also serve as expected values: the version test compares each of them with
// a text stored in the program.
struct Program {
  const wchar_t* file;
  const wchar_t* internalName;
  const wchar_t* description;
};

// Both programs, each with the description Explorer shows for it.
const Program kPrograms[] = {
    {L"zarmek.exe", L"zarmek", L"ZARMEK — программатор для ПЗУ К573РФ5, К573РФ2 и М2716"},
    {L"zarmek-cli.exe", L"zarmek-cli",
     L"ZARMEK — программатор для ПЗУ К573РФ5, К573РФ2 и М2716, командная строка"},
};

// A failing case names its program.
void PrintTo(const Program& program, std::ostream* out) {
  *out << std::filesystem::path(program.file).string();
}

// GetModuleFileNameW gives no needed length when the buffer is too small: it fills the buffer and
// returns its size. Only a result below the size therefore proves the path fitted; otherwise the
// buffer doubles, 260 to 520 to 1040 characters, and the call is repeated. A failed call returns 0
// and so yields an empty path.
std::wstring OwnPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// The programs sit beside the tests in the build folder.
std::wstring ProgramPath(const Program& program) {
  return (std::filesystem::path(OwnPath()).parent_path() / program.file).wstring();
}

// packaging/icon's pictures by side, as the source tree has them: the
// source folder's path on the drive the build folder is reached through.
std::map<int, std::vector<unsigned char>> PackagingPictures() {
  // The first two characters of the test's own path are its drive, such as "D:", so
  // ZARMEK_ICON_FOLDER has to be a path without a drive.
  std::filesystem::path folder = OwnPath().substr(0, 2) + std::wstring(ZARMEK_ICON_FOLDER);
  std::map<int, std::vector<unsigned char>> pictures;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::wstring name = entry.path().filename().wstring();
    if (name.rfind(L"zarmek-", 0) != 0 || entry.path().extension() != L".png") continue;
    // The prefix "zarmek-" is 7 characters long and stoi stops at the first non-digit:
    // "zarmek-48.png" leaves "48.png" and gives 48. A matching name with no number after the
    // prefix makes stoi throw.
    int side = std::stoi(name.substr(7));
    std::ifstream file(entry.path(), std::ios::binary);
    pictures[side].assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return pictures;
}

// Maps a program for its resources alone, so none of its code runs, and unmaps it at the end of
// the scope. A failed load leaves the handle null, which each test checks before going on.
struct LoadedModule {
  HMODULE handle;
  explicit LoadedModule(const std::wstring& path)
      : handle(LoadLibraryExW(path.c_str(), nullptr,
                              LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~LoadedModule() {
    if (handle) FreeLibrary(handle);
  }
  // A copy would free the same handle twice.
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;
};

// Copies the resource out, so the bytes outlive the module. A missing resource gives an empty
// vector, which then fails the caller's size check or comparison.
std::vector<unsigned char> ResourceBytes(HMODULE module, const wchar_t* type, WORD id) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (!found) return {};
  HGLOBAL loaded = LoadResource(module, found);
  auto* bytes = static_cast<const unsigned char*>(LockResource(loaded));
  if (!bytes) return {};
  return {bytes, bytes + SizeofResource(module, found)};
}

// EnumResourceNamesW passes its last argument through as `names`, here the address of the caller's
// vector. A resource known by number arrives as a small integer in place of a pointer and must not
// be read as text; number 1 becomes "#1". Returning TRUE keeps the enumeration going.
BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names) {
  reinterpret_cast<std::vector<std::wstring>*>(names)->push_back(
      IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<std::uintptr_t>(name)) : name);
  return TRUE;
}

// Low byte first: 0x34 0x12 gives 0x1234. The caller makes sure that `at + 1` is inside the
// vector.
unsigned Little16(const std::vector<unsigned char>& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8;
}

class ProgramResources : public testing::TestWithParam<Program> {};

TEST_P(ProgramResources, FirstIconGroupHoldsEveryPackagingPictureUnchanged) {
  LoadedModule module(ProgramPath(GetParam()));
  ASSERT_NE(module.handle, nullptr) << "cannot load the program's resources, error " << GetLastError();
  std::vector<std::wstring> groups;
  EnumResourceNamesW(module.handle, RT_GROUP_ICON, CollectName, reinterpret_cast<LONG_PTR>(&groups));
  ASSERT_EQ(groups, std::vector<std::wstring>{L"#1"}) << "the program's one icon group is group 1";

  // The group: a 6-byte header, then 14 bytes per picture (its side, 0 for
  // 256, at 0 and 1; its resource number at 12).
  std::vector<unsigned char> group = ResourceBytes(module.handle, RT_GROUP_ICON, 1);
  ASSERT_GE(group.size(), 6u);
  ASSERT_EQ(Little16(group, 2), 1u) << "not an icon group";
  unsigned count = Little16(group, 4);
  // Three pictures make 6 + 14 * 3 = 48 bytes. This equality also keeps the reads in the loop
  // below within the group.
  ASSERT_EQ(group.size(), 6 + 14 * count);
  std::map<int, std::vector<unsigned char>> inside;
  for (unsigned i = 0; i < count; ++i) {
    std::size_t entry = 6 + 14 * i;
    int side = group[entry] ? group[entry] : 256;
    EXPECT_EQ(group[entry + 1], group[entry]) << "picture " << i << " is not square";
    inside[side] = ResourceBytes(module.handle, RT_ICON, WORD(Little16(group, entry + 12)));
  }
  std::map<int, std::vector<unsigned char>> pictures = PackagingPictures();
  // Without this check an empty folder would let the loop below pass with nothing compared.
  ASSERT_FALSE(pictures.empty()) << "no zarmek-*.png in "
                                 << std::filesystem::path(ZARMEK_ICON_FOLDER).string();
  EXPECT_EQ(inside.size(), pictures.size());
  for (const auto& [side, bytes] : pictures) {
    // count comes first because inside[side] would add an empty entry for a side that is missing.
    EXPECT_TRUE(inside.count(side) && inside[side] == bytes)
        << "the " << side << "-pixel picture differs or is missing";
  }
}

TEST_P(ProgramResources, IconLoaderGivesAnIconOfEachSide) {
  LoadedModule module(ProgramPath(GetParam()));
  ASSERT_NE(module.handle, nullptr);
  for (const auto& [side, bytes] : PackagingPictures()) {
    // Loaded without LR_SHARED, the icon belongs to the test and is destroyed at the end of each
    // round.
    HICON icon =
        static_cast<HICON>(LoadImageW(module.handle, MAKEINTRESOURCEW(1), IMAGE_ICON, side, side, 0));
    ASSERT_NE(icon, nullptr) << side << " pixels: error " << GetLastError();
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP picture{};
    // GetIconInfo makes new bitmaps that the caller must delete. A black-and-white icon has no
    // colour bitmap, and its mask is twice as high as the icon, but the width is the side in both
    // cases.
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof picture, &picture);
    EXPECT_EQ(picture.bmWidth, side);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
}

TEST_P(ProgramResources, VersionInformationNamesTheProgram) {
  std::wstring path = ProgramPath(GetParam());
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version information, error " << GetLastError();
  // VerQueryValueW returns pointers into this buffer, so it has to outlive `fixed`, `translation`
  // and the texts read below.
  std::vector<unsigned char> information(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, information.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(information.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_GE(length, sizeof *fixed);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Each half packs two numbers: 0x00010002 reads as "1.2". The third number is added only when
  // the lower half is not zero, so 0x00030000 there makes "1.2.3".
  std::wstring version = std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
                         std::to_wstring(LOWORD(fixed->dwFileVersionMS));
  if (fixed->dwFileVersionLS) version += L"." + std::to_wstring(HIWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(version, ZARMEK_VERSION);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));

  // The texts, in the language and code page the information names first.
  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(information.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  ASSERT_GE(length, 4u);
  wchar_t block[32];
  // Language 0x0419 with code page 0x04b0 gives "\StringFileInfo\041904b0\". The zero padding
  // matters, since the block's name always has eight hex digits; the 25 characters and the
  // terminator fit in 32.
  swprintf(block, 32, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
  // A missing text comes back as "(none)", so the comparison fails with a readable value and the
  // remaining fields are still checked.
  auto text = [&](const wchar_t* key) {
    wchar_t* value = nullptr;
    UINT characters = 0;
    if (!VerQueryValueW(information.data(), (std::wstring(block) + key).c_str(),
                        reinterpret_cast<void**>(&value), &characters) ||
        !value)
      return std::wstring(L"(none)");
    return std::wstring(value);
  };
  struct Expected {
    const wchar_t* key;
    std::wstring value;
  };
  const Expected expected[] = {
      {L"ProductName", L"ZARMEK"},
      {L"FileDescription", GetParam().description},
      {L"FileVersion", ZARMEK_VERSION},
      {L"ProductVersion", ZARMEK_VERSION},
      {L"InternalName", GetParam().internalName},
      {L"OriginalFilename", GetParam().file},
      {L"CompanyName", L"The ZARMEK developers"},
  };
  for (const Expected& field : expected) {
    EXPECT_EQ(text(field.key), field.value) << std::filesystem::path(field.key).string();
  }
  EXPECT_NE(text(L"LegalCopyright").find(L"MIT License"), std::wstring::npos);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ProgramResources, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& program) {
                           // GoogleTest allows no hyphen in a test name, so "zarmek-cli" could not
                           // be used as it is. Comparing through std::wstring compares the
                           // characters, not the pointers.
                           return std::wstring(program.param.internalName) == L"zarmek" ? "Window"
                                                                                        : "CommandLine";
                         });

}  // namespace
