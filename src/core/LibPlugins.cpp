// The loaders of the libraries the one base reaches through plugins (PluginLoad.h).
#include "core/GumboLib.h"
#include "core/PluginLoad.h"
#include "core/UchardetLib.h"
#include "core/XmlLib.h"

// The first call loads the plugin and later calls return the kept reference. If loading throws,
// the static stays uninitialised, so the next call tries again.
const GumboApi &GumboLib::get()
{
    static const GumboApi &calls = appPlugin<GumboLib, AppPluginError>(QStringLiteral(READER_GUMBO_PLUGIN_NAME),
        QStringLiteral(READER_GUMBO_PLUGIN_DIR), QStringLiteral("the HTML parser is"))
                                       .api();
    return calls;
}

const XmlApi &XmlLib::get()
{
    // The last argument opens the error text, so it must end in a verb: "the XML library is" + "
    // not available: " + reason.
    static const XmlApi &calls = appPlugin<XmlLib, AppPluginError>(QStringLiteral(READER_XML_PLUGIN_NAME),
        QStringLiteral(READER_XML_PLUGIN_DIR), QStringLiteral("the XML library is"))
                                     .api();
    return calls;
}

const UchardetApi &UchardetLib::get()
{
    static const UchardetApi &calls
        = appPlugin<UchardetLib, AppPluginError>(QStringLiteral(READER_UCHARDET_PLUGIN_NAME),
            QStringLiteral(READER_UCHARDET_PLUGIN_DIR), QStringLiteral("the charset detector is"))
              .api();
    return calls;
}
