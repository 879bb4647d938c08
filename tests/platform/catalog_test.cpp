// The player's own words: the language asked for, and the message catalogue that msgfmt makes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/catalog.h"

namespace vobe {
namespace {

// A .mo file as msgfmt writes one: header, then the two tables of (length, offset), then the texts.
std::string MoFile(const std::vector<std::pair<std::string, std::string>>& entries) {
    auto put32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    };
    const uint32_t n = static_cast<uint32_t>(entries.size());
    std::string head, tables, texts;
    const uint32_t textStart = 28 + 16 * n;
    std::string origins, translations;
    for (const auto& [id, str] : entries) {
        put32(origins, static_cast<uint32_t>(id.size()));
        put32(origins, textStart + static_cast<uint32_t>(texts.size()));
        texts += id + '\0';
    }
    for (const auto& [id, str] : entries) {
        put32(translations, static_cast<uint32_t>(str.size()));
        put32(translations, textStart + static_cast<uint32_t>(texts.size()));
        texts += str + '\0';
    }
    put32(head, 0x950412DE);
    put32(head, 0);
    put32(head, n);
    put32(head, 28);
    put32(head, 28 + 8 * n);
    put32(head, 0);
    put32(head, 0);
    return head + origins + translations + texts;
}

TEST(Catalog, TheLanguageAskedForDecidesWhetherToTranslate) {
    struct Case {
        const char *language, *all, *lang;
        bool translate;
    } cases[] = {
        {"", "", "en_GB.UTF-8", true}, {"", "", "ja_JP.UTF-8", false}, {"", "", "C.UTF-8", false},
        {"", "", "", false},           {"de:en", "", "ja_JP", true},   {"", "ja_JP", "en_US", false},
        {"", "POSIX", "en_US", false},
    };
    for (const Case& c : cases) {
        setenv("LANGUAGE", c.language, 1);
        setenv("LC_ALL", c.all, 1);
        unsetenv("LC_MESSAGES");
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(WantsTranslation(UserLanguage()), c.translate)
            << c.language << "|" << c.all << "|" << c.lang;
    }
    unsetenv("LANGUAGE");
    setenv("LC_ALL", "C.UTF-8", 1);
}

TEST(Catalog, TranslatesKnownTextsAndRefusesDamagedFiles) {
    const std::string mo = MoFile(
        {{"", "Content-Type: text/plain; charset=UTF-8\n"}, {"終了", "Quit"}, {"画面切替", "Full screen"}});
    ASSERT_TRUE(LoadMessageCatalogBytes(mo));
    EXPECT_EQ(Tr("終了"), "Quit");
    EXPECT_EQ(Tr("画面切替"), "Full screen");
    EXPECT_EQ(Tr("警告"), "警告"); // not in the catalogue
    // Cut anywhere, or with offsets past the end, a file is refused whole and nothing is translated.
    for (size_t cut : {size_t(0), size_t(19), size_t(40), mo.size() - 3}) {
        EXPECT_FALSE(LoadMessageCatalogBytes(std::string_view(mo).substr(0, cut))) << cut;
        EXPECT_EQ(Tr("終了"), "終了");
    }
    std::string bad = mo;
    bad[12] = '\xFF'; // the originals' table far past the end
    EXPECT_FALSE(LoadMessageCatalogBytes(bad));
    UnloadMessageCatalog();
}

TEST(Catalog, ThePlayersOwnCatalogueCompilesAndLoads) {
    const std::string mo = std::string(VOBE_BINARY_DIR) + "/share/locale/en/LC_MESSAGES/vobeplayer.mo";
    if (std::system("command -v msgfmt >/dev/null 2>&1") != 0) GTEST_SKIP() << "msgfmt is missing";
    if (!std::filesystem::exists(mo)) GTEST_SKIP() << "the programs and their catalogue are not built here";
    ASSERT_TRUE(LoadMessageCatalog(mo)) << mo;
    EXPECT_EQ(Tr("終了"), "Quit");
    EXPECT_EQ(Tr("「%s」を終了しますか？"), "Quit \"%s\"?");
    UnloadMessageCatalog();
}

} // namespace
} // namespace vobe
