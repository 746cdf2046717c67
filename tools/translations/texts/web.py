TEXTS = [
    ("web_refresh", "Refresh", "刷新"),
    ("web_browse", "Open in browser", "在浏览器中打开"),
    ("web_transcode", "Read as book", "转码阅读"),
    ("web_download_title", "Download file", "下载文件"),
    ("web_download_confirm", "Download", "下载"),
    ("web_download_confirmImport", "Import", "导入"),
    ("web_download_txt", "This page links to a book file. Download it and add it to the shelf?", "该链接是一个书籍文件，是否下载并加入书架？"),
    ("web_download_json", "This page links to a JSON file, probably sources or rules. Import it?", "该链接是一个JSON文件，可能是书源或规则，是否导入？"),
]
