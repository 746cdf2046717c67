TEXTS = [
    ("error_pageIsLost", "The page is lost~", "页面失联了~"),
    ("error_import", "No file was imported", "未导入任何文件"),
    ("error_repair", "Repair", "尝试修复"),
    ("error_repairTips", "Loading is taking unusually long. The shelf data may be damaged; try repairing it.", "加载时间过长，书架数据可能已损坏，可以尝试修复"),
]
