TEXTS = [
    ("desktop_show", "Open", "打开窗口"),
    ("desktop_exit", "Exit", "退出应用"),
]
