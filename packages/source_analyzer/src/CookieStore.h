#pragma once

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QString>

// A cookie jar kept in files of a folder, so cookies survive restarts.
class PersistentCookieJar : public QNetworkCookieJar
{
    Q_OBJECT
public:
    explicit PersistentCookieJar(QString folder, QObject *parent = nullptr);

    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url) override;
    bool deleteCookie(const QNetworkCookie &cookie) override;
    bool insertCookie(const QNetworkCookie &cookie) override;
    bool updateCookie(const QNetworkCookie &cookie) override;

    // Drops every cookie, in memory and on disk.
    void clear();
    QList<QNetworkCookie> cookies() const { return allCookies(); }
    QString filePath() const;
    // Stops writing the file for the life of the jar: the folder is being replaced (a restore
    // or a sync download) and the app restarts after it.
    void freeze() { m_frozen = true; }

private:
    void load();
    void persist();
    QString m_folder;
    bool m_frozen = false;
};

// The persistent cookie jar of the current application context, in the data folder's ".cookies".
class CookieStore
{
public:
    // Prepares ".cookies" (moving an older one from the documents folder) and builds the jar now.
    // A second call fails.
    static void setupSync();
    // Makes the first cookieJar() build the jar, from whichever thread asks first; concurrent first
    // calls build it once.
    static void setUpOnFirstUse();
    // The jar; null while neither set-up above was asked for, or (logged) when its folder cannot
    // be had.
    static PersistentCookieJar *cookieJar();
    // Whether the jar has been built.
    static bool isBuilt();

    static void addCookies(const QUrl &url, const QList<QNetworkCookie> &cookies);
};
