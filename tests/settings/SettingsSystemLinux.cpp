// The Linux parts of SettingsTestSupport.h: encodings through the C library's iconv and a
// read-only bind mount.

#include "SettingsTestSupport.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <sys/mount.h>

namespace {

// Converts with iconv; the test fails when the text does not fit the target encoding.
std::string Iconv(const char* to, const char* from, std::string_view input)
{
    // (iconv_t)-1 means the pair of encodings is unknown; the test fails and gets an empty string.
    iconv_t converter = ::iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv cannot convert " << from << " to " << to;
        return {};
    }
    std::string in(input);
    // Four bytes out per byte in, plus 16, covers both directions used here: a Windows-1251 byte
    // is at most three UTF-8 bytes.
    std::string out(in.size() * 4 + 16, '\0');
    char* inPointer = in.data();
    std::size_t inLeft = in.size();
    char* outPointer = out.data();
    std::size_t outLeft = out.size();
    if (::iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<std::size_t>(-1))
        ADD_FAILURE() << "iconv " << from << " -> " << to << ": " << std::strerror(errno);
    ::iconv_close(converter);
    // outLeft is the room still free: "Да" (4 UTF-8 bytes) converted into 32 bytes leaves 30 free,
    // so 2 bytes are kept.
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace

std::string ToWindows1251(std::u16string_view text) { return Iconv("WINDOWS-1251", "UTF-8", Utf8(text)); }
std::u16string FromWindows1251(const std::string& bytes) { return U(Iconv("UTF-8", "WINDOWS-1251", bytes)); }
std::string ToSystemCodePage(std::u16string_view text) { return Utf8(text); }

ReadOnlyFolder::ReadOnlyFolder(const std::string& folder)
    : m_folder(folder)
{
    // The first mount only binds the folder onto itself; read-only comes from the remount below.
    if (::mount(m_folder.c_str(), m_folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        m_error = std::strerror(errno);
        return;
    }
    // Set before the remount so the destructor undoes the bind even if the remount fails; ok() is
    // then false through m_error.
    m_mounted = true;
    if (::mount(nullptr, m_folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        m_error = std::strerror(errno);
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    if (m_mounted)
        ::umount2(m_folder.c_str(), MNT_DETACH);
}
