#pragma once

#include "business/dbm/ReplaceRuleDbm.h"
#include "business/dbm/RoleRuleDbm.h"
#include "business/dbm/RssSourceDbm.h"
#include "business/dbm/TxtTocRuleDbm.h"

#include <QByteArray>
#include <QDateTime>

#include <stdexcept>

// The exchange files of the rule lists: a JSON array of rule objects (a single object reads as
// a list of one). A damaged file stores nothing and fails with a RuleFileError.
namespace RuleFiles {

class RuleFileError : public std::runtime_error
{
public:
    explicit RuleFileError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
};

constexpr int maxDepth = 64;
constexpr qsizetype maxBytes = 32 * 1024 * 1024;

// The objects of a rule file, in file order. Throws RuleFileError for text that is empty, too
// large, too deeply nested or not JSON, for a value that is neither an array nor an object, and
// for an element that is not an object (naming its position).
std::vector<ojson> readObjects(const QByteArray &bytes);

// Compact JSON text of an array of the given objects.
QByteArray encode(const std::vector<ojson> &objects);
// "<kind>(<count>)-yyyyMMddHHmmss.json" in local time, such as "JingHuaGuiZe(3)-20240101120000.json".
QString fileName(const QString &kind, qsizetype count, const QDateTime &time = QDateTime::currentDateTime());

inline const QString replaceKind = QStringLiteral("JingHuaGuiZe");
inline const QString txtTocKind = QStringLiteral("MuLuGuiZe");
inline const QString rssKind = QStringLiteral("DingYueGuiZe");
inline const QString roleKind = QStringLiteral("JueSeGuiZe");

// Readers of each format: replace rules come disabled and TXT title rules with enable 0 (the
// file import's rule); the ids of both are never kept when stored. The imports store what the
// reader gives with the manager's addAll (role rules replace those of the same ids, so a file
// exported here imports again over its own rules) and answer the number of records.
std::vector<ReplaceRule> readReplaceRules(const QByteArray &bytes);
std::vector<TxtTocRule> readTxtTocRules(const QByteArray &bytes);
std::vector<RssSource> readRssSources(const QByteArray &bytes);
std::vector<RoleRule> readRoleRules(const QByteArray &bytes);

QCoro::Task<qint64> importReplaceRules(ReplaceRuleDbm &dbm, QByteArray bytes);
QCoro::Task<qint64> importTxtTocRules(TxtTocRuleDbm &dbm, QByteArray bytes);
QCoro::Task<qint64> importRssSources(RssSourceDbm &dbm, QByteArray bytes);
QCoro::Task<qint64> importRoleRules(RoleRuleDbm &dbm, QByteArray bytes);

template <typename R> QByteArray encodeRecords(const std::vector<R> &records)
{
    std::vector<ojson> objects;
    objects.reserve(records.size());
    for (const R &r : records)
        objects.push_back(r.toJson());
    return encode(objects);
}

} // namespace RuleFiles
