// The autostart box's work on lists that a test sets (tests/support/MemoryAutostartLists.h):
// which list takes the entry, the fallback to the user's list when the machine's refuses
// the user (Windows' folder mode), and the check mark at start-up. Runs on every system.

#include "LogCapture.h"
#include "MemoryAutostartLists.h"

#include "settings/AutostartChoice.h"

#include <gtest/gtest.h>

namespace {

// The program's path as the lists store it; each check compares against exactly this string.
const std::u16string kProgram = u"C:\\Users\\u\\Downloads\\Saldomon\\Saldomon.exe";

// Only user is set; the user's folder stays at its default.
platform::AutostartList usersList()
{
    platform::AutostartList list;
    list.user = true;
    return list;
}

// Windows' folder mode: the machine's run key, the user's when that refuses.
settings::AutostartTarget folderModeTarget()
{
    // A default AutostartList is the machine's.
    return {platform::AutostartList{}, kProgram, usersList()};
}

// machineAfter and userAfter are what each memory list must hold once the box is checked; nullopt
// is no entry.
struct ChoiceCase {
    const char* what;
    settings::AutostartTarget target;
    bool machineRefuses;
    std::optional<std::u16string> machineAfter;
    std::optional<std::u16string> userAfter;
};

TEST(AutostartChoiceTest, CheckingTheBoxWritesTheFirstListThatTakesTheEntry)
{
    // machineRefuses is true in the third case as well, so its result matches a standard user's:
    // only the user's list holds the entry.
    const ChoiceCase cases[] = {
        {"an administrator: the machine's list", folderModeTarget(), false, kProgram, std::nullopt},
        {"a standard user: the machine's list refuses, the user's takes it", folderModeTarget(), true, std::nullopt,
         kProgram},
        {"the installed program: the user's list only", {usersList(), kProgram, {}}, true,
         std::nullopt, kProgram},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        MemoryAutostartLists lists;
        lists.machineRefuses = c.machineRefuses;
        bool cleared = false;
        // The callback would clear the mark; it is called only when no list takes the entry.
        EXPECT_NO_THROW(settings::applyAutostartChoice(true, c.target, [&] { cleared = true; }, lists));
        EXPECT_FALSE(cleared);
        EXPECT_EQ(lists.machine, c.machineAfter);
        EXPECT_EQ(lists.user, c.userAfter);
        EXPECT_TRUE(settings::autostartEnabled(c.target, lists)) << "the box reads checked at the next start";
        EXPECT_TRUE(log.warningsStartingWith("autostart choice").empty()) << "a refusal met by the fallback is no failure";

        // Unchecking empties both lists in all three cases.
        settings::applyAutostartChoice(false, c.target, {}, lists);
        EXPECT_EQ(lists.user, std::nullopt);
        EXPECT_EQ(lists.machine, std::nullopt);
        EXPECT_FALSE(settings::autostartEnabled(c.target, lists));
    }
}

TEST(AutostartChoiceTest, UncheckingRemovesTheEntryFromBothListsWhereverTheUserMay)
{
    MemoryAutostartLists lists;
    lists.machine = u"C:\\Old\\Saldomon.exe";
    lists.user = kProgram;
    // Either entry is enough for the box to read checked; here both are set.
    EXPECT_TRUE(settings::autostartEnabled(folderModeTarget(), lists));
    settings::applyAutostartChoice(false, folderModeTarget(), {}, lists);
    EXPECT_EQ(lists.machine, std::nullopt);
    EXPECT_EQ(lists.user, std::nullopt);

    // A standard user cannot take the machine's entry away: the user's goes, nothing is
    // reported, and the box reads what the lists still hold.
    lists.machine = u"C:\\Old\\Saldomon.exe";
    lists.user = kProgram;
    // The machine's list now also refuses to give up its old entry, which stays.
    lists.machineRefuses = true;
    EXPECT_NO_THROW(settings::applyAutostartChoice(false, folderModeTarget(), {}, lists));
    EXPECT_EQ(lists.user, std::nullopt);
    // The remaining machine's entry keeps the box checked.
    EXPECT_TRUE(settings::autostartEnabled(folderModeTarget(), lists));
}

TEST(AutostartChoiceTest, TheMarkAtStartUpCountsEitherList)
{
    MemoryAutostartLists lists;
    EXPECT_FALSE(settings::autostartEnabled(folderModeTarget(), lists));
    lists.user = kProgram;
    EXPECT_TRUE(settings::autostartEnabled(folderModeTarget(), lists));
    EXPECT_FALSE(settings::autostartEnabled(settings::AutostartTarget{platform::AutostartList{}, kProgram, {}}, lists))
        << "without a fallback only the machine's list counts";
    // Reset to empty lists that accept everything, then only the machine's entry is set.
    lists = {};
    lists.machine = kProgram;
    EXPECT_TRUE(settings::autostartEnabled(folderModeTarget(), lists));
}

TEST(AutostartChoiceTest, ARefusalWithNowhereElseToGoClearsTheMarkAndRaises)
{
    LogCapture log;
    MemoryAutostartLists lists;
    lists.machineRefuses = true;
    bool cleared = false;
    try {
        // A target with no fallback and a machine's list that refuses: the add has nowhere to go.
        settings::applyAutostartChoice(true, settings::AutostartTarget{platform::AutostartList{}, kProgram, {}}, [&] { cleared = true; },
                             lists);
        ADD_FAILURE() << "the add did not fail";
    } catch (const platform::AutostartError& error) {
        EXPECT_STREQ(error.what(), "Failed to set data for 'Saldomon'");
    }
    EXPECT_TRUE(cleared);
    // Exactly one warning is logged for the failure, unlike the fallback cases of the first test,
    // which log none.
    EXPECT_EQ(log.warningsStartingWith("autostart choice").size(), 1u);
    // Nothing was written, so the box reads unchecked at the next start.
    EXPECT_FALSE(settings::autostartEnabled(settings::AutostartTarget{platform::AutostartList{}, kProgram, {}}, lists));
}

} // namespace
