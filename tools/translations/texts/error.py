TEXTS = [
    ("error_pageIsLost", "The page is lost~", "页面失联了~"),
    ("error_import", "No file was imported", "未导入任何文件"),
    ("error_repair", "Repair", "尝试修复"),
    ("error_repairTips", "Loading is taking unusually long. The shelf data may be damaged; try repairing it.", "加载时间过长，书架数据可能已损坏，可以尝试修复"),
    ("error_databaseKeptTitle", "A data file cannot be opened", "无法打开数据文件"),
    ("error_databaseKept", "@name cannot be opened: it is damaged or was written by another version of the app. It was left as it is, and the app runs without its data for now. To get the data back, close the app and put a backup copy of the file in its place (or restore a backup); to start afresh, move the file somewhere else and start the app again.", "无法打开 @name：该文件已损坏，或由其他版本的应用写入。文件已原样保留，应用暂时在没有其中数据的情况下运行。要找回数据，请关闭应用，用该文件的备份替换它（或恢复备份）；要重新开始，请把该文件移到别处，再重新启动应用。"),
    ("error_localEmpty", "@name is empty: there is nothing to read.", "@name 是空文件，没有可读的内容。"),
    ("error_localTooLarge", "@name is too large to open.", "@name 太大，无法打开。"),
    ("error_localNotText", "@name is not a text file: it holds binary data.", "@name 不是文本文件：其中是二进制数据。"),
    ("error_localDamaged", "@name is damaged: it is not a readable EPUB (ZIP) archive.", "@name 已损坏：不是可读取的 EPUB（ZIP）压缩包。"),
    ("error_localNotEpub", "@name is not an EPUB book: its container or package document is missing.", "@name 不是 EPUB 电子书：缺少容器或包文档。"),
    ("error_localEntryTooLarge", "@name holds a part too large to open.", "@name 中有部分内容太大，无法打开。"),
    ("error_localUnreadable", "@name cannot be read.", "无法读取 @name。"),
    ("error_localRetryTips", "You can retry, or remove the book and import the file again.", "可以重试，或移除本书后重新导入该文件。"),
]

