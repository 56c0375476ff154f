// The INI layer: lookups, whole numbers, edits that keep every other line, the three
// encodings, line ends, atomic writes and files that cannot be written.

#include "SettingsTestSupport.h"
#include "settings/ConnectionSettings.h"
#include "settings/IniFile.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct TempFolder {
    QTemporaryDir dir;
    QString file(const QString& name) const { return dir.filePath(name); }
};

// ---------------------------------------------------------------- encodings

enum class Encoding { Utf8, Windows1251, Utf16Le };

QByteArray Encode(Encoding encoding, const QString& text)
{
    switch (encoding) {
    case Encoding::Windows1251: return ToWindows1251(text);
    case Encoding::Utf16Le: return ToUtf16Le(text);
    case Encoding::Utf8: break;
    }
    return text.toUtf8();
}

std::string EncodingName(const testing::TestParamInfo<Encoding>& info)
{
    switch (info.param) {
    case Encoding::Windows1251: return "Windows1251";
    case Encoding::Utf16Le: return "Utf16Le";
    case Encoding::Utf8: break;
    }
    return "Utf8";
}

class IniEncodingTest : public testing::TestWithParam<Encoding> {};

const QString CyrillicFile = QStringLiteral(
    "; Настройки программы\r\n"
    "[Подключение]\r\n"
    "АдресПортала=https://127.0.0.1:8443/\r\n"
    "\r\n"
    "[НАСТРОЙКИ]\r\n"
    "  логин =  Иван Петров  \r\n"
    "; ПорогПредупреждения=5\r\n"
    "ПорогПредупреждения=$1F\r\n"
    "Пароль=70617373\r\n"
    "\r\n"
    "[Другое]\r\n"
    "Ключ=значение\r\n");

TEST_P(IniEncodingTest, ReadsCyrillicNamesCaseInsensitively)
{
    TempFolder temp;
    const QString path = temp.file("settings.ini");
    WriteBytes(path, Encode(GetParam(), CyrillicFile));
    const IniFile ini(path);

    EXPECT_EQ(ini.readString("Настройки", "Логин"), "Иван Петров");
    EXPECT_EQ(ini.readString("настройки", "ЛОГИН"), "Иван Петров");
    EXPECT_EQ(ini.readInteger("Настройки", "ПорогПредупреждения", 2), 31);
    EXPECT_EQ(ini.readString("подключение", "адреспортала"), "https://127.0.0.1:8443/");
    EXPECT_EQ(ini.readString("Другое", "Ключ"), "значение");
    // A key of another section is not found in this one.
    EXPECT_EQ(ini.readString("Настройки", "Ключ", "нет"), "нет");
    EXPECT_TRUE(ini.hasKey("Настройки", "Пароль"));
    EXPECT_FALSE(ini.hasKey("Настройки", "АвтоОбновление"));
}

TEST_P(IniEncodingTest, EditsKeepEveryOtherLineAndTheEncoding)
{
    TempFolder temp;
    const QString path = temp.file("settings.ini");
    WriteBytes(path, Encode(GetParam(), CyrillicFile));
    IniFile ini(path);

    ini.writeString("Настройки", "Логин", "Мария");            // in place
    ini.writeInteger("Настройки", "АвтоОбновление", 0);        // new key after the last one
    ini.deleteKey("настройки", "пароль");                       // removed
    ini.writeString("Новая секция", "Ключ", "ещё");             // new section at the end

    const QString expected = QStringLiteral(
        "; Настройки программы\r\n"
        "[Подключение]\r\n"
        "АдресПортала=https://127.0.0.1:8443/\r\n"
        "\r\n"
        "[НАСТРОЙКИ]\r\n"
        "логин=Мария\r\n"
        "; ПорогПредупреждения=5\r\n"
        "ПорогПредупреждения=$1F\r\n"
        "АвтоОбновление=0\r\n"
        "\r\n"
        "[Другое]\r\n"
        "Ключ=значение\r\n"
        "\r\n"
        "[Новая секция]\r\n"
        "Ключ=ещё\r\n");
    EXPECT_EQ(ReadBytes(path), Encode(GetParam(), expected));
    EXPECT_EQ(ini.readString("Настройки", "Логин"), "Мария");
    EXPECT_EQ(ini.readString("Новая секция", "Ключ"), "ещё");
}

INSTANTIATE_TEST_SUITE_P(Encodings, IniEncodingTest,
                         testing::Values(Encoding::Utf8, Encoding::Windows1251, Encoding::Utf16Le),
                         EncodingName);

TEST(IniFile, Windows1251FileTakesACharacterItLacksAsUtf16)
{
    TempFolder temp;
    const QString path = temp.file("settings.ini");
    WriteBytes(path, ToWindows1251("[Настройки]\r\nЛогин=Иван\r\n"));
    IniFile ini(path);
    ini.writeString("Настройки", "Логин", "Иван ✓");
    EXPECT_EQ(ReadBytes(path), ToUtf16Le("[Настройки]\r\nЛогин=Иван ✓\r\n"));
    EXPECT_EQ(ini.readString("Настройки", "Логин"), "Иван ✓");
}

TEST(IniFile, Utf8ByteOrderMarkIsKept)
{
    TempFolder temp;
    const QString path = temp.file("settings.ini");
    WriteBytes(path, "\xEF\xBB\xBF[Настройки]\nЛогин=Иван\n");
    IniFile ini(path);
    EXPECT_EQ(ini.readString("Настройки", "Логин"), "Иван");
    ini.writeString("Настройки", "Логин", "Пётр");
    EXPECT_EQ(ReadBytes(path), QByteArray("\xEF\xBB\xBF") + QString("[Настройки]\nЛогин=Пётр\n").toUtf8());
}

// ---------------------------------------------------------------- line ends and new files

TEST(IniFile, NewFileHasCrLfLineEnds)
{
    TempFolder temp;
    const QString path = temp.file("new.ini");
    IniFile ini(path);
    ini.writeString("Настройки", "Логин", "Иван");
    ini.writeInteger("Настройки", "ПериодПроверкиБаланса", 3600);
    EXPECT_EQ(ReadBytes(path), QString("[Настройки]\r\nЛогин=Иван\r\nПериодПроверкиБаланса=3600\r\n").toUtf8());
}

TEST(IniFile, ExistingLineEndsAreKept)
{
    TempFolder temp;
    const QString path = temp.file("unix.ini");
    // LF line ends, and a last line without one.
    WriteBytes(path, QString("# комментарий\n[Настройки]\nЛогин=Иван").toUtf8());
    IniFile ini(path);
    ini.writeString("Настройки", "Пароль", "x");
    ini.writeString("Другое", "А", "1");
    EXPECT_EQ(ReadBytes(path),
              QString("# комментарий\n[Настройки]\nЛогин=Иван\nПароль=x\n\n[Другое]\nА=1\n").toUtf8());
}

TEST(IniFile, ValueWithLineBreaksStaysOnOneLine)
{
    TempFolder temp;
    const QString path = temp.file("settings.ini");
    IniFile ini(path);
    ini.writeString("S", "K", "a\r\nb\nc");
    ini.writeString("S", "Next", "1");
    EXPECT_EQ(ini.readString("S", "K"), "a b c");
    EXPECT_EQ(ini.readString("S", "Next"), "1");
}

// ---------------------------------------------------------------- lookups

TEST(IniFile, ValueIsTrimmedAndCutTo2047Characters)
{
    TempFolder temp;
    const QString path = temp.file("settings.ini");
    const QString longValue(3000, u'ж');
    WriteBytes(path, ("[S]\r\nA= \t значение с пробелами \t \r\nLong=" + longValue + "\r\nEmpty=\r\n").toUtf8());
    const IniFile ini(path);
    EXPECT_EQ(ini.readString("S", "A"), "значение с пробелами");
    EXPECT_EQ(ini.readString("S", "Long"), longValue.left(2047));
    EXPECT_EQ(ini.readString("S", "Empty", "default"), "");
    EXPECT_EQ(ini.readString("S", "Missing", "default"), "default");
    EXPECT_EQ(ini.readString("Missing", "A", "default"), "default");
    EXPECT_EQ(IniFile(temp.file("absent.ini")).readString("S", "A", "default"), "default");
}

TEST(IniFile, FirstSectionOfTheNameIsTheOneRead)
{
    TempFolder temp;
    const QString path = temp.file("settings.ini");
    WriteBytes(path, "[S]\r\nA=first\r\nA=second\r\n[T]\r\nB=t\r\n[s]\r\nA=third\r\nB=later\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.readString("S", "A"), "first");
    EXPECT_EQ(ini.readString("S", "B", "none"), "none");
    ini.writeString("S", "A", "new");
    EXPECT_EQ(ReadBytes(path), "[S]\r\nA=new\r\nA=second\r\n[T]\r\nB=t\r\n[s]\r\nA=third\r\nB=later\r\n");
}

TEST(IniFile, DeleteRemovesEveryCopyOfTheKey)
{
    TempFolder temp;
    const QString path = temp.file("settings.ini");
    WriteBytes(path, "[S]\r\nA=1\r\nB=2\r\nA=3\r\n[T]\r\nA=t\r\n[S]\r\nA=4\r\n");
    IniFile ini(path);
    ini.deleteKey("S", "A");
    EXPECT_EQ(ReadBytes(path), "[S]\r\nB=2\r\n[T]\r\nA=t\r\n[S]\r\n");
}

TEST(IniFile, DeletingWhatIsNotThereWritesNothing)
{
    TempFolder temp;
    const QString missing = temp.file("missing.ini");
    IniFile(missing).deleteKey("S", "A");
    EXPECT_FALSE(QFileInfo::exists(missing));

    // Not even on a read-only folder, where a write would fail.
    const QString path = temp.file("settings.ini");
    WriteBytes(path, "[S]\nB=1\n");
    MAKE_READ_ONLY_OR_SKIP(readOnly, temp.dir.path());
    EXPECT_NO_THROW(IniFile(path).deleteKey("S", "A"));
    EXPECT_NO_THROW(IniFile(path).deleteKey("Other", "B"));
    EXPECT_EQ(ReadBytes(path), "[S]\nB=1\n");
}

// ---------------------------------------------------------------- whole numbers

struct IntegerCase {
    const char* text;
    std::optional<qint32> value;
};

class IniIntegerTest : public testing::TestWithParam<IntegerCase> {};

TEST_P(IniIntegerTest, ReadsAsThePrivateProfileRoutinesDo)
{
    TempFolder temp;
    const QString path = temp.file("numbers.ini");
    WriteBytes(path, QByteArray("[N]\r\nValue=") + GetParam().text + "\r\n");
    const qint32 fallback = -777;
    EXPECT_EQ(IniFile(path).readInteger("N", "Value", fallback), GetParam().value.value_or(fallback))
        << "value text: '" << GetParam().text << "'";
}

INSTANTIATE_TEST_SUITE_P(Values, IniIntegerTest, testing::Values(
    IntegerCase{"60", 60}, IntegerCase{"  60  ", 60}, IntegerCase{"007", 7},
    IntegerCase{"+7", 7}, IntegerCase{"-5", -5}, IntegerCase{"0", 0},
    IntegerCase{"0x3C", 60}, IntegerCase{"0X3c", 60}, IntegerCase{"$3C", 60}, IntegerCase{"$ff", 255},
    IntegerCase{"-$10", -16}, IntegerCase{"-0x10", -16},
    IntegerCase{"2147483647", 2147483647}, IntegerCase{"-2147483648", INT32_MIN},
    IntegerCase{"2147483648", std::nullopt}, IntegerCase{"-2147483649", std::nullopt},
    IntegerCase{"$7FFFFFFF", 2147483647}, IntegerCase{"$FFFFFFFF", -1}, IntegerCase{"0x100000000", std::nullopt},
    IntegerCase{"", std::nullopt}, IntegerCase{"$", std::nullopt}, IntegerCase{"0x", std::nullopt},
    IntegerCase{"-", std::nullopt}, IntegerCase{"True", std::nullopt}, IntegerCase{"abc", std::nullopt},
    IntegerCase{"12abc", std::nullopt}, IntegerCase{"1 2", std::nullopt}, IntegerCase{"3.5", std::nullopt},
    IntegerCase{"0x3G", std::nullopt}, IntegerCase{"x3C", std::nullopt}, IntegerCase{"--1", std::nullopt},
    IntegerCase{"\xD9\xA3", std::nullopt} /* Arabic-Indic digit three */));

TEST(IniFile, MissingNumberGivesTheFallback)
{
    TempFolder temp;
    EXPECT_EQ(IniFile(temp.file("absent.ini")).readInteger("N", "Value", 3600), 3600);
}

// ---------------------------------------------------------------- writing safely

TEST(IniFile, ReadOnlyFileIsRefusedWithAnErrorNamingIt)
{
    // Read-only bind mount of the folder: root ignores file permissions.
    TempFolder temp;
    const QString path = temp.file("settings.ini");
    const QByteArray before = ToWindows1251("[Настройки]\r\nЛогин=Иван\r\n");
    WriteBytes(path, before);
    MAKE_READ_ONLY_OR_SKIP(readOnly, temp.dir.path());

    IniFile ini(path);
    try {
        ini.writeString("Настройки", "Логин", "Мария");
        FAIL() << "the write did not fail";
    } catch (const IniWriteError& error) {
        EXPECT_EQ(QString::fromStdString(error.what()),
                  "Unable to write to " + QFileInfo(path).absoluteFilePath());
    }
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(QDir(temp.dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList{"settings.ini"});
}

TEST(IniFile, MissingFileInReadOnlyFolderIsRefused)
{
    TempFolder temp;
    const QString path = temp.file("settings.ini");
    MAKE_READ_ONLY_OR_SKIP(readOnly, temp.dir.path());
    EXPECT_THROW(IniFile(path).writeString("S", "K", "v"), IniWriteError);
    EXPECT_FALSE(QFileInfo::exists(path));
}

// Run as the unprivileged user "nobody" through runuser, for whom permissions count:
// a read-only file in a writable folder, and a writable file in a folder it cannot write.
TEST(IniFile, UserWithoutWriteRightIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the write as the user nobody";
    struct Case {
        const char* name;
        QFile::Permissions folderMode;
        QFile::Permissions fileMode;
    };
    const auto rwx = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const auto rw = QFile::ReadOwner | QFile::WriteOwner;
    for (const Case& c : {Case{"read-only file", rwx, QFile::ReadOwner},
                          Case{"read-only folder", QFile::ReadOwner | QFile::ExeOwner, rw}}) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const QString folder = temp.file("program");
        const QString path = folder + "/settings.ini";
        ASSERT_TRUE(QDir().mkdir(folder));
        const QByteArray before = ToWindows1251("[Настройки]\r\nЛогин=Иван\r\n");
        WriteBytes(path, before);
        // The folders above must let nobody through to the program folder.
        ASSERT_TRUE(QFile::setPermissions(temp.dir.path(), rwx | QFile::ExeOther));
        QProcess chown;
        chown.start("chown", {"-R", "nobody:nogroup", folder});
        ASSERT_TRUE(chown.waitForFinished());
        ASSERT_EQ(chown.exitCode(), 0);
        ASSERT_TRUE(QFile::setPermissions(path, c.fileMode));
        ASSERT_TRUE(QFile::setPermissions(folder, c.folderMode));

        QProcess probe;
        probe.start("runuser", {"-u", "nobody", "--", INI_WRITE_PROBE, path, "Настройки", "Логин", "Мария"});
        ASSERT_TRUE(probe.waitForFinished(60000));
        EXPECT_EQ(probe.exitCode(), 3) << probe.readAllStandardError().toStdString();
        EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), "Unable to write to " + path);
        EXPECT_EQ(ReadBytes(path), before);
        EXPECT_EQ(QFile::permissions(path) & (QFile::ReadOwner | QFile::WriteOwner), c.fileMode & rw)
            << "a read-only file stays read-only";
        EXPECT_EQ(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                  QStringList{"settings.ini"});
        QFile::setPermissions(folder, rwx);
    }
}

TEST(IniFile, RelativePathIsNamedInFull)
{
    TempFolder temp;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(temp.dir.path()));
    {
        MAKE_READ_ONLY_OR_SKIP(readOnly, temp.dir.path());
        try {
            IniFile("settings.ini").writeString("S", "K", "v");
            ADD_FAILURE() << "the write did not fail";
        } catch (const IniWriteError& error) {
            EXPECT_EQ(QString::fromStdString(error.what()),
                      "Unable to write to " + QDir(temp.dir.path()).filePath("settings.ini"));
        }
    }
    QDir::setCurrent(previous);
}

TEST(IniFile, PathThatIsNotAFileIsRefused)
{
    TempFolder temp;
    const QString path = temp.file("settings.ini");
    ASSERT_TRUE(QDir().mkdir(path));
    EXPECT_THROW(IniFile(path).writeString("S", "K", "v"), IniWriteError);
}

TEST(IniFile, ReplacingKeepsPermissions)
{
    TempFolder temp;
    const QString path = temp.file("settings.ini");
    WriteBytes(path, "[S]\r\nK=1\r\n");
    const auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(path, permissions));
    IniFile(path).writeString("S", "K", "2");
    const int ownerGroupOther = 0x7077; // leaves out the "current user" bits
    EXPECT_EQ(int(QFile::permissions(path)) & ownerGroupOther, int(permissions) & ownerGroupOther);
    EXPECT_EQ(ReadBytes(path), "[S]\r\nK=2\r\n");
}

TEST(IniFile, BatchWritesAllEditsInOneGo)
{
    TempFolder temp;
    const QString path = temp.file("settings.ini");
    WriteBytes(path, "[S]\r\nA=1\r\nB=2\r\n");
    IniFile ini(path);
    ini.apply({{"S", "A", "10"}, {"S", "B", std::nullopt}, {"T", "C", "3"}});
    EXPECT_EQ(ReadBytes(path), "[S]\r\nA=10\r\n\r\n[T]\r\nC=3\r\n");

    MAKE_READ_ONLY_OR_SKIP(readOnly, temp.dir.path());
    EXPECT_THROW(ini.apply({{"S", "A", "11"}, {"T", "C", std::nullopt}}), IniWriteError);
    EXPECT_EQ(ReadBytes(path), "[S]\r\nA=10\r\n\r\n[T]\r\nC=3\r\n");
}

// ---------------------------------------------------------------- connection settings

TEST(ConnectionSettings, BuiltInValuesComeFromTheBuild)
{
    const ConnectionSettings builtIn = ConnectionSettings::builtIn();
    EXPECT_EQ(builtIn.portalBase, QString(BUILT_IN_PORTAL_BASE).remove(QRegularExpression("/+$")));
    EXPECT_EQ(builtIn.updateBase, QString(BUILT_IN_UPDATE_BASE).remove(QRegularExpression("/+$")));
    EXPECT_EQ(builtIn.accountDomain, BUILT_IN_ACCOUNT_DOMAIN);
    EXPECT_EQ(builtIn.publisherCertPath, BUILT_IN_PUBLISHER_CERT);
    EXPECT_EQ(builtIn.trustedCertsPath, BUILT_IN_TRUSTED_CERTS);

    TempFolder temp;
    const ConnectionSettings fromMissingFile = ConnectionSettings::load(temp.file("settings.ini"));
    EXPECT_EQ(fromMissingFile.portalBase, builtIn.portalBase);
    EXPECT_EQ(fromMissingFile.trustedCertsPath, builtIn.trustedCertsPath);
}

TEST(ConnectionSettings, FileOverridesWhatItNames)
{
    TempFolder temp;
    const QString path = temp.file("settings.ini");
    WriteBytes(path, ToWindows1251(
        "[Настройки]\r\nЛогин=Иван\r\n"
        "[Подключение]\r\n"
        "АдресПортала = https://127.0.0.1:8443// \r\n"
        "АдресОбновлений=\r\n"
        "СертификатИздателя=certs/publisher.pem\r\n"
        "ДоменАккаунта=example.test\r\n"
        "ДоверенныеСертификаты=/etc/ssl/demo-ca.pem\r\n"));
    const ConnectionSettings loaded = ConnectionSettings::load(path);
    const ConnectionSettings builtIn = ConnectionSettings::builtIn();
    EXPECT_EQ(loaded.portalBase, "https://127.0.0.1:8443");
    EXPECT_EQ(loaded.updateBase, builtIn.updateBase); // empty keeps the built-in
    EXPECT_EQ(loaded.publisherCertPath, QDir(temp.dir.path()).filePath("certs/publisher.pem"));
    EXPECT_EQ(loaded.accountDomain, "example.test");
    EXPECT_EQ(loaded.trustedCertsPath, "/etc/ssl/demo-ca.pem");
}

} // namespace
