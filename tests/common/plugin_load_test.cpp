#include "business/source/QrDecoder.h"
#include "core/PluginLoad.h"

#include <gtest/gtest.h>

// An interface no plugin of the app implements.
class ForeignLib
{
public:
    virtual ~ForeignLib() = default;
};

#define ForeignLib_iid "com.brevan.reader.test.ForeignLib/1"
Q_DECLARE_INTERFACE(ForeignLib, ForeignLib_iid)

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
        { "a plugin of another interface", READER_QR_PLUGIN_NAME, "its plugin is of another version" },
    };
    for (const auto &c : cases) {
        try {
            appPlugin<ForeignLib, AppPluginError>(QString::fromUtf8(c.file), QStringLiteral(READER_QR_PLUGIN_DIR),
                QStringLiteral("the foreign library is"));
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const AppPluginError &e) {
            const std::string text = e.what();
            EXPECT_EQ(text.rfind("the foreign library is not available: ", 0), 0u) << c.name << ": " << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << c.name << ": " << text;
        }
    }
}

// The plugin found beside the program or in the build folder hands out a working interface.
TEST(AppPlugin, TheDecoderPluginLoads)
{
    QrDecoder &decoder = appPlugin<QrDecoder, AppPluginError>(QStringLiteral(READER_QR_PLUGIN_NAME),
        QStringLiteral(READER_QR_PLUGIN_DIR), QStringLiteral("the QR decoder is"));
    QImage blank(64, 64, QImage::Format_Grayscale8);
    blank.fill(Qt::white);
    EXPECT_EQ(decoder.decode(blank), QString());
}
