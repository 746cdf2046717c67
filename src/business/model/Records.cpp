#include "Records.h"

#include <QCryptographicHash>
#include <QUuid>

DownTask DownTask::create()
{
    DownTask t;
    t.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return t;
}

QString persistUrl(const QString &url)
{
    return url.endsWith(QLatin1Char('/')) ? url.chopped(1) : url;
}

Site Site::unique(const QString &name, const QString &url, const QString &icon)
{
    Site s;
    s.name = name;
    s.url = url;
    s.icon = icon;
    s.id = QString::fromLatin1(QCryptographicHash::hash(persistUrl(url).toUtf8(), QCryptographicHash::Md5).toHex());
    return s;
}

Site Site::repeatable(const QString &name, const QString &url)
{
    Site s;
    s.name = name;
    s.url = url;
    s.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return s;
}
