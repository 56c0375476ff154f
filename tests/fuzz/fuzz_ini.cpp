// settings.ini as the program reads and rewrites it: any bytes (UTF-8, UTF-8 with a byte
// order mark, UTF-16 LE, Windows-1251) in a file of the scratch folder, the keys the
// program reads, the connection section, the integers, then one write and one delete
// that must leave every other value as it was.
//
// Input: the file's bytes. Its first line, read as UTF-8, is also tried as an integer.

#include "FuzzSupport.h"

#include "settings/ConnectionSettings.h"
#include "settings/IniFile.h"

#include <array>
#include <optional>

namespace {

struct Probe {
    std::u16string_view section;
    std::u16string_view key;
};

// What the program reads, and two short names that mutations find easily.
constexpr std::array kProbes = {
    Probe{u"Настройки", u"Логин"},
    Probe{u"Настройки", u"Пароль"},
    Probe{u"Настройки", u"АвтоОбновление"},
    Probe{u"Настройки", u"ПорогПредупреждения"},
    Probe{u"Настройки", u"ПериодПроверкиБаланса"},
    Probe{u"Подключение", u"АдресПортала"},
    Probe{u"Подключение", u"СертификатИздателя"},
    Probe{u"a", u"b"},
    Probe{u"a", u"c"},
    Probe{u"A", u"d"},
};

constexpr std::size_t kWritten = 1; // Настройки/Пароль gets a new value
constexpr std::size_t kDeleted = 8; // a/c goes
constexpr std::u16string_view kNewValue = u"Новое значение 42";
constexpr std::u16string_view kMissing = u"\uFFFF(none)";

bool sameKey(const Probe& a, const Probe& b)
{
    return text::equalsIgnoringCase(a.section, b.section) && text::equalsIgnoringCase(a.key, b.key);
}

// The value the system's private-profile routines would give for an integer text.
void checkInteger(std::u16string_view text)
{
    const std::optional<std::int32_t> value = settings::parseIniInteger(text);
    if (!value)
        return;
    // A value that reads as a number reads as the same number once written back.
    FUZZ_CHECK(settings::parseIniInteger(text::number(*value)) == value);
    FUZZ_CHECK(!text.empty());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::silenceLog();
    fuzz::scratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes = fuzz::bytesOf(data, size);
    checkInteger(text::fromUtf8(bytes.substr(0, bytes.find('\n'))));
    checkInteger(fuzz::utf16Of(bytes.substr(0, 64)));

    const std::u16string path = text::fromUtf8(fuzz::writeScratchFile("settings.ini", bytes));
    settings::IniFile ini(path);

    std::array<std::u16string, kProbes.size()> before;
    for (std::size_t i = 0; i < kProbes.size(); ++i) {
        const Probe& probe = kProbes[i];
        before[i] = ini.readString(probe.section, probe.key, kMissing);
        FUZZ_CHECK(ini.hasKey(probe.section, probe.key) == (before[i] != kMissing));
        FUZZ_CHECK(before[i] == kMissing || before[i].size() <= 2047);
        checkInteger(before[i]);
    }
    FUZZ_CHECK(ini.readInteger(u"a", u"b", -7) == settings::parseIniInteger(ini.readString(u"a", u"b")).value_or(-7));
    (void)settings::ConnectionSettings::load(path);

    try {
        ini.writeString(kProbes[kWritten].section, kProbes[kWritten].key, kNewValue);
        ini.deleteKey(kProbes[kDeleted].section, kProbes[kDeleted].key);
    } catch (const settings::IniWriteError&) {
        return 0; // the scratch folder is writable: not expected, but not a parser fault
    }
    for (std::size_t i = 0; i < kProbes.size(); ++i) {
        const Probe& probe = kProbes[i];
        const std::u16string after = ini.readString(probe.section, probe.key, kMissing);
        if (sameKey(probe, kProbes[kWritten]))
            FUZZ_CHECK(after == kNewValue);
        else if (sameKey(probe, kProbes[kDeleted]))
            FUZZ_CHECK(after == kMissing);
        else
            FUZZ_CHECK(after == before[i]);
    }
    return 0;
}
