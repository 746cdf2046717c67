TEXTS = [
    ("interceptor_regexLabel", "URL pattern", "网址规则"),
    ("interceptor_regexPlaceholder", "Regular expression matching the URLs to intercept", "匹配需拦截网址的正则表达式"),
]
