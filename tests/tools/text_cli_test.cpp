// vobetool text layout on texts whose rows, pages and positions are worked out by hand from the
// layout rules: the gothic face advances full-width characters by the font size and half-width ones
// by half of it, and its cell is the font size high.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string Tool() {
    return std::string(VOBE_BINARY_DIR) + "/bin/vobetool";
}

struct TRun {
    int Status = -1;
    std::string Out;
};

class TextCli : public testing::Test {
protected:
    void SetUp() override {
        if (!std::ifstream(Tool()).good()) GTEST_SKIP() << "vobetool is not built here";
        Dir =
            std::filesystem::path(VOBE_BINARY_DIR) / "test-tmp" / ("text_cli-" + std::to_string(::getpid()));
        std::filesystem::create_directories(Dir);
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }
    TRun Layout(const std::string& text, const std::string& options) {
        const std::string file = (Dir / "t.txt").string();
        std::ofstream(file, std::ios::binary) << text;
        TRun r;
        FILE* p = popen(("'" + Tool() + "' text layout " + options + " '" + file + "' 2>&1").c_str(), "r");
        if (!p) return r;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.Out.append(buf, n);
        const int st = pclose(p);
        r.Status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return r;
    }
    std::filesystem::path Dir;
};

TEST_F(TextCli, KinsokuLatinWordsAndCentring) {
    // Width 72 holds six full-width characters. 「 takes こ with it; は。」 is one word (closing
    // characters never begin a row) and does not fit after 「こんにち; ABC and its space stick together;
    // DEF moves on. The centred row of あい (24 wide) starts at (72 - 24) / 2.
    TRun r = Layout("「こんにちは。」ABC DEF<BR>\n<DIV ALIGN=\"CENTER\">あい</DIV>\n", "--width 72");
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out, "0\t0\t0\t0\t12\t12\tchar\t「\n"
                     "0\t0\t12\t0\t12\t12\tchar\tこ\n"
                     "0\t0\t24\t0\t12\t12\tchar\tん\n"
                     "0\t0\t36\t0\t12\t12\tchar\tに\n"
                     "0\t0\t48\t0\t12\t12\tchar\tち\n"
                     "0\t1\t0\t12\t12\t12\tchar\tは\n"
                     "0\t1\t12\t12\t12\t12\tchar\t。\n"
                     "0\t1\t24\t12\t12\t12\tchar\t」\n"
                     "0\t1\t36\t12\t6\t12\tchar\tA\n"
                     "0\t1\t42\t12\t6\t12\tchar\tB\n"
                     "0\t1\t48\t12\t6\t12\tchar\tC\n"
                     "0\t1\t54\t12\t6\t12\tchar\t \n"
                     "0\t2\t0\t24\t6\t12\tchar\tD\n"
                     "0\t2\t6\t24\t6\t12\tchar\tE\n"
                     "0\t2\t12\t24\t6\t12\tchar\tF\n"
                     "0\t2\t18\t24\t0\t12\treturn\t\n"
                     "0\t3\t-1\t-1\t-1\t-1\talign\t\n"
                     "0\t3\t24\t36\t12\t12\tchar\tあ\n"
                     "0\t3\t36\t36\t12\t12\tchar\tい\n"
                     "0\t3\t-1\t-1\t-1\t-1\talign\t\n");
}

TEST_F(TextCli, PagingWithLineSpaceAndNoWrapping) {
    // Rows of 12 with 4 between them: rows at 0 and 16; the third (32 + 12 > 30) moves to a new page.
    // Width 0 does not wrap. Events print their value without the END marker.
    TRun r = Layout("あい<BR>かき<BR>さ<EVENT VALUE=\"x\" END>し", "--width 0 --height 30 --line-space 4");
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out, "0\t0\t0\t0\t12\t12\tchar\tあ\n"
                     "0\t0\t12\t0\t12\t12\tchar\tい\n"
                     "0\t0\t24\t0\t0\t12\treturn\t\n"
                     "0\t1\t0\t16\t12\t12\tchar\tか\n"
                     "0\t1\t12\t16\t12\t12\tchar\tき\n"
                     "0\t1\t24\t16\t0\t12\treturn\t\n"
                     "1\t0\t0\t0\t12\t12\tchar\tさ\n"
                     "1\t0\t-1\t-1\t-1\t-1\tevent\tx\n"
                     "1\t0\t12\t0\t12\t12\tchar\tし\n");
}

TEST_F(TextCli, IndentFontSizeRubyAndErrors) {
    // INDENT after あ indents the next rows by 24 (font size 24), a space without height; ruby adds
    // half the size above its character.
    TRun r = Layout("あ<INDENT>い<BR><RUBY VALUE=\"かん\">漢</RUBY>", "--font-size 24");
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out, "0\t0\t0\t0\t24\t24\tchar\tあ\n"
                     "0\t0\t-1\t-1\t-1\t-1\tindent\t\n"
                     "0\t0\t24\t0\t24\t24\tchar\tい\n"
                     "0\t0\t48\t0\t0\t24\treturn\t\n"
                     "0\t1\t0\t24\t24\t0\tspace\t\n"
                     "0\t1\t24\t24\t24\t36\tchar\t漢\n");
    r = Layout("<A>x</A>", "");
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, "error\t<A>タグにHREF値がありません\n");
    EXPECT_NE(Layout("x", "--width").Status, 0);
}

} // namespace
