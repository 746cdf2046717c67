#pragma once

#include "context/ContextSetting.h"
#include "router/ScreenController.h"

#include <QQmlEngine>
#include <QString>
#include <QUrl>

// The markdown page: fetches the text at the route's "url" parameter and shows it rendered,
// under the route's "title". A failed fetch keeps what was shown.
class MarkdownLogic : public ScreenController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
    Q_PROPERTY(QString title READ title NOTIFY titleChanged FINAL)
    // Received over total bytes; 0 before a fetch and when the total is unknown.
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged FINAL)
    // The rendered text as rich text.
    Q_PROPERTY(QString html READ html NOTIFY htmlChanged FINAL)
public:
    explicit MarkdownLogic(int routeId = 0, QObject *parent = nullptr);

    // Answers larger than this are refused.
    static inline ContextSetting<qint64> maxBytes { 4 * 1024 * 1024 };

    QString title() const { return m_title; }
    double progress() const { return m_progress; }
    QString html() const { return m_html; }
    QString content() const { return m_content; }

    // Markdown to the HTML subset Qt's rich text shows; raw HTML in the text is dropped.
    static QString toHtml(const QString &markdown);
    // Whether a link of the page may open: http, https and mailto only.
    static bool opensLink(const QUrl &url);

    // Fetches the text again (the page's pull and its first show).
    Q_INVOKABLE void reload();
    // Opens a link of the text in the desktop's handler when it may open.
    Q_INVOKABLE bool openLink(const QString &link);

Q_SIGNALS:
    void titleChanged();
    void progressChanged();
    void htmlChanged();
    void reloaded();

protected:
    void onReady() override;

private:
    ScreenTask fetch();
    void setProgress(double progress);

    int m_routeId = 0;
    QString m_title;
    QString m_url;
    double m_progress = 0;
    QString m_content;
    QString m_html;
};
