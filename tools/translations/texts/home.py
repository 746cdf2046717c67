TEXTS = [
    ("home_discovery", "Discovery", "发现"),
    ("home_mine", "My", "我的"),
    ("home_shelf", "Shelf", "书架"),
    ("home_source", "Source", "书源"),
]
