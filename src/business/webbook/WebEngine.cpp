#include "business/webbook/WebEngine.h"

#include "business/webbook/Readability.h"
#include "common/PluginLoad.h"

namespace {
WebEngine *s_engine = nullptr;
} // namespace

WebEngine &WebEngine::get()
{
    if (!s_engine)
        s_engine = &appPlugin<WebEngine, WebBookError>(QStringLiteral(READER_WEBENGINE_PLUGIN_NAME),
            QStringLiteral(READER_WEBENGINE_PLUGIN_DIR), QStringLiteral("web pages are"));
    return *s_engine;
}

bool WebEngine::loaded()
{
    return s_engine != nullptr;
}
