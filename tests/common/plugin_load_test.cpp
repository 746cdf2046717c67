#include "core/GumboLib.h"
#include "core/PluginLoad.h"

#include <gtest/gtest.h>

// A plugin that cannot be had throws the caller's error, naming the library and the reason,
// rather than handing back a null interface.
TEST(AppPlugin, AMissingOrForeignPluginThrowsTheCallersError)
{
    const struct {
        const char *name;
        const char *file;
        const char *reason;
    } cases[] = {
        { "no such file", "reader_no_such_plugin.so", "reader_no_such_plugin.so is neither beside the app nor in" },
        { "a plugin of another interface", READER_XML_PLUGIN_NAME, "its plugin is of another version" },
    };
    for (const auto &c : cases) {
        try {
            appPlugin<GumboLib, AppPluginError>(
                QString::fromUtf8(c.file), QStringLiteral(READER_XML_PLUGIN_DIR), QStringLiteral("the HTML parser is"));
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const AppPluginError &e) {
            const std::string text = e.what();
            EXPECT_EQ(text.rfind("the HTML parser is not available: ", 0), 0u) << c.name << ": " << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << c.name << ": " << text;
        }
    }
}

// The plugin found beside the program or in the build folder hands out working calls.
TEST(AppPlugin, TheParserPluginLoads)
{
    const GumboApi &gumbo = GumboLib::get();
    EXPECT_STREQ(gumbo.normalizedTagname(GUMBO_TAG_DIV), "div");
    EXPECT_EQ(gumbo.tagnEnum("span", 4), GUMBO_TAG_SPAN);
    EXPECT_EQ(gumbo.defaultOptions.tab_stop, 8);
}
