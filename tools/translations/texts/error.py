TEXTS = [
    ("error_pageIsLost", "The page is lost~", "页面失联了~"),
    ("error_import", "No file was imported", "未导入任何文件"),
    ("error_repair", "Repair", "尝试修复"),
    ("error_repairTips", "Loading is taking unusually long. The shelf data may be damaged; try repairing it.", "加载时间过长，书架数据可能已损坏，可以尝试修复"),
    ("error_databaseKeptTitle", "A data file cannot be opened", "无法打开数据文件"),
    ("error_databaseKept", "@name cannot be opened: it is damaged or was written by another version of the app. It was left as it is, and the app runs without its data for now. To get the data back, close the app and put a backup copy of the file in its place (or restore a backup); to start afresh, move the file somewhere else and start the app again.", "无法打开 @name：该文件已损坏，或由其他版本的应用写入。文件已原样保留，应用暂时在没有其中数据的情况下运行。要找回数据，请关闭应用，用该文件的备份替换它（或恢复备份）；要重新开始，请把该文件移到别处，再重新启动应用。"),
    ("error_writeImport", "The book cannot be imported: @name", "无法导入书籍：@name"),
    ("error_writePosition", "The reading position cannot be saved: @name", "无法保存阅读进度：@name"),
    ("error_writePrefs", "The settings cannot be saved: @name", "无法保存设置：@name"),
    ("error_writeReadRecord", "The reading record cannot be saved: @name", "无法保存阅读记录：@name"),
]
