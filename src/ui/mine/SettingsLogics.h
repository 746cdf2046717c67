#pragma once

#include "router/ScreenController.h"
#include "ui/components-shared/HotKeyRecorder.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QQmlEngine>
#include <QString>
#include <QStringList>

// The system settings ("/mine/system_setting"): the page binds the preference groups; the
// controller keeps the global hot keys off while the page is open (so the boss key can be
// recorded) and checks a new boss key against the keys the app's own actions hold.
class SystemSettingLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(QString fontName READ fontName NOTIFY fontNameChanged FINAL)
    Q_PROPERTY(QString bossKey READ bossKey NOTIFY bossKeyChanged FINAL)

public:
    explicit SystemSettingLogic(QObject *parent = nullptr);
    ~SystemSettingLogic() override;

    // The interface font's name: a preset's translation, else the file name without extension.
    QString fontName() const;
    static QString fontNameOf(const QString &stored);
    // The stored boss key (its JSON text).
    QString bossKey() const;

    // The window shortcuts of the app, as key sequences in portable text.
    static const QStringList &heldKeys();
    // The action name holding `sequence` ("Ctrl+Q"), empty when none does.
    static QString holderOf(const QString &sequence);

    // Stores a recorded boss key (HotKey JSON) unless an action of the app holds it; false
    // and a toast naming the holder otherwise.
    Q_INVOKABLE bool setBossKey(const QString &json);
    // Shows the stored boss key in a picker's recorder.
    Q_INVOKABLE void showBossKey(HotKeyRecorder *recorder) const;
    // Stores what the picker recorded; a refused key shows the stored one again.
    Q_INVOKABLE bool recordBossKey(HotKeyRecorder *recorder);
    // Writes the auto-sync switch and starts or stops the read-record sync.
    Q_INVOKABLE void setAutoSync(bool on);
    Q_INVOKABLE void openFont();
    Q_INVOKABLE void openDefaultCover();

Q_SIGNALS:
    void fontNameChanged();
    void bossKeyChanged();

protected:
    void onReady() override;
    void onClose() override;

private:
    ScreenTask releaseHotKeys();
    int m_listener = 0;
};

// The network limits ("/mine/search_setting"); the page binds the preference group.
class NetworkSettingLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
public:
    using ScreenController::ScreenController;
};

// The interface languages in their order, with their native and English names.
class LocaleRowsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the language page")
public:
    enum Role { LocaleRole = Qt::UserRole + 1, NativeNameRole, EnglishNameRole };
    explicit LocaleRowsModel(QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QStringList m_locales;
};

// The interface language ("/mine/language"): a tap applies and stores the row's locale.
class LanguageLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(LocaleRowsModel *rows READ rows CONSTANT FINAL)
    Q_PROPERTY(QString current READ current NOTIFY currentChanged FINAL)
public:
    explicit LanguageLogic(QObject *parent = nullptr);
    LocaleRowsModel *rows() { return &m_rows; }
    // The stored locale ("zh_CN" when none is stored).
    QString current() const;
    Q_INVOKABLE void choose(const QString &locale);

Q_SIGNALS:
    void currentChanged();

private:
    LocaleRowsModel m_rows;
};

// The about page ("/mine/about"): the version line and the maker's pages.
class AboutLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(QString version READ version NOTIFY versionChanged FINAL)
    Q_PROPERTY(QString buildNumber READ buildNumber NOTIFY versionChanged FINAL)
public:
    static inline const QString kBuildNumber = QStringLiteral("1");
    using ScreenController::ScreenController;
    QString version() const { return m_version; }
    QString buildNumber() const { return m_build; }
    void reload();
    // Opens a maker's page read-only ("introduction", "plan", "guideline", "openSource", "privacy").
    Q_INVOKABLE void openPage(const QString &name);
    Q_INVOKABLE void openChangeLog();

Q_SIGNALS:
    void versionChanged();

protected:
    void onReady() override { reload(); }

private:
    QString m_version, m_build;
};

// The storage page ("/mine/storage"): what the app stores, how much is cache, and the clearing.
// `total` holds the data folder, the library and sandbox folders where there are any, and the
// app's cache folder (on the desktop it lies apart from the data folder); `cache` is the part
// that clearing empties.
class StorageLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    // Bytes, as QML numbers.
    Q_PROPERTY(double total READ totalBytes NOTIFY totalChanged FINAL)
    Q_PROPERTY(double cache READ cacheBytes NOTIFY cacheChanged FINAL)
    Q_PROPERTY(bool measuring READ measuring NOTIFY measuringChanged FINAL)
    Q_PROPERTY(bool clearing READ clearing NOTIFY clearingChanged FINAL)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged FINAL)
public:
    explicit StorageLogic(QObject *parent = nullptr);

    qint64 total() const { return m_total; }
    qint64 cache() const { return m_cache; }
    double totalBytes() const { return double(m_total); }
    double cacheBytes() const { return double(m_cache); }
    bool measuring() const { return m_measuring; }
    bool clearing() const { return m_clearing; }
    // What the last clearing could not clear, empty after one that cleared everything.
    QString error() const { return m_error; }

    // "1KB", "500B", "3MB", "2GB".
    static QString describe(qint64 bytes);
    Q_INVOKABLE static QString figure(double bytes) { return describe(qint64(bytes)); }

    QCoro::Task<void> loadStorage();
    QCoro::Task<void> clearCache();
    Q_INVOKABLE void startClear();

    // The folders that clearing empties: the sandbox temporary folder (where there is one) and
    // the app's cache folder.
    static QStringList cacheFolders();

Q_SIGNALS:
    void totalChanged();
    void cacheChanged();
    void measuringChanged();
    void clearingChanged();
    void errorChanged();

protected:
    void onReady() override;

private:
    enum Counter { toTotal = 1, toCache = 2 };
    QCoro::Task<void> sum(QString path, int counters);
    void add(qint64 bytes, int counters);
    // Deletes the files under `folder`, lowering both counters by each deleted file's size; the
    // paths it could not delete.
    QStringList empty(const QString &folder);
    ScreenTask runLoad();
    ScreenTask runClear();

    qint64 m_total = 0;
    qint64 m_cache = 0;
    bool m_measuring = true;
    bool m_clearing = false;
    QString m_error;
};
