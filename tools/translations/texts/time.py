TEXTS = [
    ("time_all", "All", "全部"),
    ("time_monthAgo", "Older than a month", "一个月以前"),
    ("time_today", "Today", "今天"),
    ("time_just", "Just now", "刚刚"),
    ("time_minutesAgo", " minutes ago", "分钟前"),
    ("time_hoursAgo", " hours ago", "小时前"),
    ("time_daysAgo", " days ago", "天前"),
    ("time_yearsAgo", " years ago", "年前"),
    ("time_remind30d", "Don't remind me for 30 days", "30天内不再提醒"),
]
