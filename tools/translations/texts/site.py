TEXTS = [
    ("site_iconLabel", "Icon", "图标"),
    ("site_iconPlaceholder", "Icon URL (optional)", "图标网址（可选）"),
    ("site_nameLabel", "Name", "名称"),
    ("site_namePlaceholder", "Site name", "网站名称"),
    ("site_urlLabel", "URL", "网址"),
    ("site_urlPlaceholder", "Site address, starting with http:// or https://", "网站地址，以http://或https://开头"),
]
