#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class Reader3rdLogic;

// A search hit of the full-text search: the chapter's URL and the hit's offsets in the raw and
// the cleaned text.
struct FtsResult {
    QString url;
    std::optional<qsizetype> pos;
    std::optional<qsizetype> purePos;
    qsizetype offset() const { return purePos.value_or(0) >= 1 ? *purePos : pos.value_or(0); }
};

// The full-text search as the reader uses it: the keyword its pages mark and the jump to a hit.
class Read3rdSearch : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString ftsKeyword READ ftsKeyword WRITE setFtsKeyword NOTIFY ftsKeywordChanged FINAL)
public:
    explicit Read3rdSearch(Reader3rdLogic &reader);
    ~Read3rdSearch() override;

    QString ftsKeyword() const { return m_ftsKeyword; }
    void setFtsKeyword(const QString &keyword);
    // Opens the page holding a hit (its chapter is read and laid out first) and closes the panels.
    void toFts(FtsResult hit);

Q_SIGNALS:
    void ftsKeywordChanged();

private:
    QCoro::Task<void> jumpTo(FtsResult hit);

    Reader3rdLogic &m_reader;
    QString m_ftsKeyword;
};
