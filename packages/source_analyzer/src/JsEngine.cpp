#include "JsEngine.h"

#include <QFile>

#include <stdexcept>

namespace {
struct Assets {
    QByteArray utils, chardet, story, bigInteger;
};
Assets &assets()
{
    static Assets a;
    return a;
}

QByteArray readAsset(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QString("cannot read script asset " + path).toStdString());
    return f.readAll();
}
} // namespace

void JsEngine::loadPresetJsSync()
{
    Assets a;
    a.utils = readAsset(kUtils);
    a.chardet = readAsset(kChardet);
    a.story = readAsset(kStory);
    a.bigInteger = readAsset(kBigInteger);
    assets() = std::move(a);
}

QCoro::Task<void> JsEngine::loadPresetJs()
{
    loadPresetJsSync();
    co_return;
}

const QByteArray &JsEngine::utilsJs()
{
    return assets().utils;
}
const QByteArray &JsEngine::chardetJs()
{
    return assets().chardet;
}
const QByteArray &JsEngine::storyJs()
{
    return assets().story;
}
const QByteArray &JsEngine::bigIntegerJs()
{
    return assets().bigInteger;
}
