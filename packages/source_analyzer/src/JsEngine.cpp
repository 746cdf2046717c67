#include "JsEngine.h"

#include "AppContext.h"

#include <QFile>

#include <stdexcept>

namespace {

QByteArray readAsset(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QString("cannot read script asset " + path).toStdString());
    return f.readAll();
}
} // namespace

JsEngine &AppContext::jsEngine()
{
    return get<JsEngine>();
}

JsEngine &JsEngine::shared()
{
    return AppContext::current().jsEngine();
}

void JsEngine::loadAssets()
{
    Assets a;
    a.utils = readAsset(kUtils);
    a.chardet = readAsset(kChardet);
    a.story = readAsset(kStory);
    a.bigInteger = readAsset(kBigInteger);
    m_assets = std::move(a);
}

void JsEngine::loadPresetJsSync()
{
    shared().loadAssets();
}

QCoro::Task<void> JsEngine::loadPresetJs()
{
    loadPresetJsSync();
    co_return;
}

const QByteArray &JsEngine::utilsJs()
{
    return shared().assets().utils;
}
const QByteArray &JsEngine::chardetJs()
{
    return shared().assets().chardet;
}
const QByteArray &JsEngine::storyJs()
{
    return shared().assets().story;
}
const QByteArray &JsEngine::bigIntegerJs()
{
    return shared().assets().bigInteger;
}
