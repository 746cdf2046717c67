TEXTS = [
    ("form_inputError", "Please correct the highlighted fields", "请检查并修正输入内容"),
    ("form_invalidUrl", "Invalid URL", "网址格式不正确"),
    ("form_nameIsRequired", "Name is required", "名称不能为空"),
    ("form_urlIsRequired", "URL is required", "网址不能为空"),
    ("form_required", " is required", "不能为空"),
    ("form_invalid", " is invalid", "格式不正确"),
]
