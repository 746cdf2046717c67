# zh_HK texts that differ from the s2hk conversion of the zh_CN text, with the reason.
FIXES = {
    # The app's name is written the same in every language.
    "common_appName": "书帆",
}
