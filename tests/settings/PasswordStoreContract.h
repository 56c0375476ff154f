#pragma once
// What every password store must do, as the settings use it: the same cases run against
// each store, the one in memory of the logic tests (test_settings_file) and the user's
// secret store (gnome-keyring in test_password_store). A store is opened afresh wherever a
// case reads back what an earlier one wrote.

#include "platform/PasswordStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

struct StoreUnderTest {
    const char* name;
    // A store on the entry the cases share; nullptr: not in this run (the case is skipped).
    std::function<std::unique_ptr<PasswordStore>()> open;
};

inline void PrintTo(const StoreUnderTest& store, std::ostream* os)
{
    *os << store.name;
}

class PasswordStoreContract : public testing::TestWithParam<StoreUnderTest> {
protected:
    void SetUp() override;
    std::unique_ptr<PasswordStore> open() const { return GetParam().open(); }
    std::unique_ptr<PasswordStore> store;
};

std::string StoreName(const testing::TestParamInfo<StoreUnderTest>& info);

// Every file under the folder (a program folder, or the session's home) that holds the
// text in one of the forms a reader could find: UTF-8, UTF-16 LE, Windows-1251, or the
// legacy hexadecimal form.
std::vector<std::string> FilesHolding(const std::string& folder, std::u16string_view secret);
