# zh_HK texts that differ from the s2hk conversion of the zh_CN text, with the reason.
FIXES = {
    # The app's name is written the same in every language.
    "common_appName": "书帆",
    # "切换发现": 发 here is 發 (discover), not 髮 (hair).
    "discovery_switchFail": "切換發現失敗",
    # "转台湾": 台 is the place name, not 枱 (table).
    "pref_opencc_s2tw": "簡體轉台灣正體",
    "pref_opencc_s2twp": "簡體轉台灣正體（含詞彙）",
    "pref_opencc_t2tw": "繁體轉台灣正體",
    # "控制台" is a console, not a table (枱).
    "tts_provider_form_appIdHint": "服務商控制台中的應用ID",
    "tts_provider_form_apiKeyHint": "服務商控制台中的API密鑰",
    "tts_provider_form_tips_common": "以上信息可在語音服務商的控制台中獲取",
    # A file is "檔案" in Hong Kong.
    "desktop_fileDialog_fileName": "檔案名",
    "desktop_fileDialog_filter": "檔案類型",
}
