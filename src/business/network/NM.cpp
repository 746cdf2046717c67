#include "NM.h"

#include "CookieStore.h"

#include <QDebug>

namespace {
PersistentCookieJar *g_cookieJar = nullptr;
}

QCoro::Task<void> NM::setup()
{
    qInfo().noquote() << "--> NM setup";
    co_await CookieStore::setup();
    g_cookieJar = CookieStore::cookieJar();
}

PersistentCookieJar *NM::cookieJar()
{
    return g_cookieJar;
}
