// A few rows of the translation tables, for builds without the generated tables.
#include <QString>

#include <utility>
#include <vector>

// Picks a table of key and text pairs by exact locale name: en_US, zh_CN and zh_HK have rows, and
// any other name, such as a bare "en", gets the empty table. The tables are local statics, built
// on the first call and kept from then on, so callers can hold the returned reference. The three
// filled tables carry the same ten keys, so a key added to one belongs in the others too. The
// marks @n and @m are not filled in here.
const std::vector<std::pair<const char *, const char *>> &translationTable(const QString &locale)
{
    using Table = std::vector<std::pair<const char *, const char *>>;
    static const Table en{{"home_shelf", "Shelf"},         {"home_discovery", "Discovery"},
                          {"home_mine", "My"},             {"home_source", "Source"},
                          {"common_prompt", "Attention"},  {"common_iSee", "I see"},
                          {"common_appName", "书帆"},       {"book_tocHead", "Table of Contents: @n chapters"},
                          {"group_count", "@m books"},     {"dio_cancel", "Network request cancelled"}};
    static const Table cn{{"home_shelf", "书架"},       {"home_discovery", "发现"},   {"home_mine", "我的"},
                          {"home_source", "书源"},      {"common_prompt", "提示"},    {"common_iSee", "我知道了"},
                          {"common_appName", "书帆"},   {"book_tocHead", "目录: 共@n章"}, {"group_count", "共@m本"},
                          {"dio_cancel", "网络请求取消"}};
    static const Table hk{{"home_shelf", "書架"},       {"home_discovery", "發現"},   {"home_mine", "我的"},
                          {"home_source", "書源"},      {"common_prompt", "提示"},    {"common_iSee", "我知道了"},
                          {"common_appName", "书帆"},   {"book_tocHead", "目錄: 共@n章"}, {"group_count", "共@m本"},
                          {"dio_cancel", "網絡請求取消"}};
    static const Table empty;
    if (locale == QLatin1String("en_US"))
        return en;
    if (locale == QLatin1String("zh_CN"))
        return cn;
    if (locale == QLatin1String("zh_HK"))
        return hk;
    return empty;
}
