TEXTS = [
    ("update_title", "New version available", "发现新版本"),
    ("update_force", "This version is no longer supported. Please update to @n.", "当前版本已停止支持，请更新至@n"),
    ("update_recommended", "Version @n is recommended", "推荐更新至@n"),
    ("update_latest", "Current version @m, latest version @n", "当前版本@m，最新版本@n"),
    ("update_noNeed", "Version @m is up to date", "当前版本@m已是最新"),
]
